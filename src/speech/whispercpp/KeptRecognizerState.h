#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace parlino {

// The whisper.cpp state of a model (its compute buffers, sized by the first calls) kept from one
// call to the next: allocating a state anew costs a noticeable share of a short call. A call takes
// the kept state, or a new one while another call has it, and gives it back once it completed
// (or was cut short, where the library leaves such a state fit for use); the caller clears the
// decoder's memory at the start of each call (the libraries' no_context). `Deleter` frees a state.
// Thread-safe.
template <typename State, typename Deleter>
class KeptRecognizerState {
public:
    using Pointer = std::unique_ptr<State, Deleter>;

    // The kept state, or `make()`'s (null when it failed).
    Pointer take(const std::function<State*()>& make) {
        {
            std::lock_guard lock(m_mutex);
            if (m_kept)
                return std::move(m_kept);
        }
        return Pointer(make());
    }

    // Keeps `state` for the next call unless one is kept already.
    void giveBack(Pointer state) {
        std::lock_guard lock(m_mutex);
        if (!m_kept)
            m_kept = std::move(state);
    }

    // Frees the kept state (before the model it belongs to).
    void clear() {
        std::lock_guard lock(m_mutex);
        m_kept.reset();
    }

private:
    std::mutex m_mutex;
    Pointer m_kept;
};

} // namespace parlino
