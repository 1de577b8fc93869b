#pragma once

#include "common/ThreadContext.h"

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace parlino {

// A mutex for coroutines of one thread: `co_await mutex.lock()` suspends the awaiting coroutine
// until the mutex is free and yields a guard that unlocks it when destroyed. Waiters are served
// in the order they asked; each is resumed on a later turn of its thread's event loop, never
// inside the unlocking call. The state is shared with the guards, so a guard that outlives its
// mutex (a coroutine that resumes after its owner was destroyed) unlocks harmlessly.
//
// Not thread-safe: lock and unlock on one thread (the main thread, in practice).
class AsyncMutex {
    struct State {
        bool locked = false;
        std::deque<std::pair<std::coroutine_handle<>, QObject*>> waiters;

        void unlock() {
            if (waiters.empty()) {
                locked = false;
                return;
            }
            // Ownership passes straight to the next waiter: `locked` stays true.
            const std::coroutine_handle<> handle = waiters.front().first;
            QObject* context = waiters.front().second;
            waiters.pop_front();
            QMetaObject::invokeMethod(
                context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    };

public:
    class [[nodiscard]] Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state)
            : m_state(std::move(state)) {}
        Guard(Guard&& other) noexcept
            : m_state(std::exchange(other.m_state, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                unlock();
                m_state = std::exchange(other.m_state, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        // Unlocks early; the destructor then does nothing.
        void unlock() {
            if (auto state = std::exchange(m_state, nullptr))
                state->unlock();
        }

    private:
        std::shared_ptr<State> m_state;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(std::shared_ptr<State> state)
            : m_state(std::move(state)) {}
        bool await_ready() const noexcept {
            if (m_state->locked)
                return false;
            m_state->locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) const {
            m_state->waiters.emplace_back(handle, currentThreadContext());
        }
        Guard await_resume() const noexcept { return Guard(m_state); }

    private:
        std::shared_ptr<State> m_state;
    };

    LockAwaiter lock() { return LockAwaiter(m_state); }
    bool isLocked() const { return m_state->locked; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace parlino
