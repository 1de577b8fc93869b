#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace parlino {

namespace detail {
struct CancellationState;
}

// A read-only view of a cancellation request. A default-constructed token is never cancelled.
// Thread-safe: tokens may be copied to and queried from any thread.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;

    // Runs `callback` once when cancellation is requested, on the thread that requests it, or at
    // once on this thread when it already was. Returns an id for removeCallback (0 when the
    // callback already ran or the token can never be cancelled).
    std::uint64_t onCancel(std::function<void()> callback) const;
    // Forgets the callback. A cancel() racing on another thread may already have taken it and
    // still run it, so callbacks must only touch state that outlives them (shared ownership).
    void removeCallback(std::uint64_t id) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);
    std::shared_ptr<detail::CancellationState> m_state;
};

// The owner's side: hands out tokens and requests cancellation. Thread-safe.
class CancellationSource {
public:
    CancellationSource();

    CancellationToken token() const;
    // Marks the tokens cancelled and runs their callbacks on this thread; repeated calls are
    // no-ops.
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

} // namespace parlino
