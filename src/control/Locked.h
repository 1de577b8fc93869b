#pragma once

#include <mutex>
#include <utility>

namespace parlino {

// A value in its own lock. Each access takes the lock for that one access only, so two cells are
// never held at once by a caller that reads them one after the other.
template <typename T>
class Locked {
public:
    explicit Locked(T initial)
        : m_value(std::move(initial)) {}

    T load() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void store(T value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Runs `fn(value&)` under the lock: a read-modify-write such as a test-and-set.
    template <typename Fn>
    auto withLock(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return std::forward<Fn>(fn)(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

} // namespace parlino
