/*
 * Every token a CancellationSource hands out shares one CancellationState with it through
 * shared_ptr, so a token stays usable after its source is gone. The mutex guards the flag, the id
 * counter and the callback map. cancel() sets the flag once and runs the callbacks it took outside
 * the lock.
 */
#include "common/Cancellation.h"

#include <map>
#include <mutex>
#include <vector>

namespace parlino {

namespace detail {
struct CancellationState {
    std::mutex mutex;
    bool cancelled = false;
    // Ids start at 1 because 0 means "nothing to remove" to removeCallback.
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};
} // namespace detail

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state)) {}

bool CancellationToken::isCancelled() const {
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

std::uint64_t CancellationToken::onCancel(std::function<void()> callback) const {
    if (!m_state)
        return 0;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const auto id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    // Already cancelled, so the callback runs right away, outside the lock, because it may call
    // back into this token.
    callback();
    return 0;
}

void CancellationToken::removeCallback(std::uint64_t id) const {
    if (!m_state || id == 0)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>()) {}

CancellationToken CancellationSource::token() const {
    return CancellationToken(m_state);
}

void CancellationSource::cancel() {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        // Swapping empties the map, so a later removeCallback finds nothing and each callback runs
        // at most once.
        callbacks.swap(m_state->callbacks);
    }
    // Outside the lock: a callback may query or register on this very token.
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancellationSource::isCancelled() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

} // namespace parlino
