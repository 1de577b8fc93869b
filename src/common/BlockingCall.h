#pragma once

#include "common/ThreadContext.h"

#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>

namespace parlino {

namespace detail {

template <typename Result>
struct BlockingCallState {
    std::optional<Result> value;
    std::exception_ptr error;
};
template <>
struct BlockingCallState<void> {
    std::exception_ptr error;
};

template <typename Fn>
class BlockingCallAwaiter {
public:
    using Result = std::invoke_result_t<Fn>;

    BlockingCallAwaiter(Fn fn, QThreadPool* pool)
        : m_fn(std::move(fn))
        , m_pool(pool) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        QObject* caller = currentThreadContext();
        m_pool->start([this, handle, caller] {
            try {
                if constexpr (std::is_void_v<Result>)
                    m_fn();
                else
                    m_state.value.emplace(m_fn());
            } catch (...) {
                m_state.error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                caller, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }

    Result await_resume() {
        if (m_state.error)
            std::rethrow_exception(m_state.error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*m_state.value);
    }

private:
    Fn m_fn;
    QThreadPool* m_pool;
    BlockingCallState<Result> m_state;
};

} // namespace detail

// Runs a blocking function (model load, recognition, file I/O) on a worker thread and resumes the
// awaiting coroutine on the thread it awaited from, which stays free meanwhile. The result or the
// exception of `fn` is handed back. The awaiting coroutine must not be destroyed before the call
// returns (it owns the awaiter the worker writes into).
template <typename Fn>
auto runBlocking(Fn fn, QThreadPool* pool = QThreadPool::globalInstance()) {
    return detail::BlockingCallAwaiter<Fn>(std::move(fn), pool);
}

} // namespace parlino
