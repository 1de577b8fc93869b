#pragma once

#include "speech/live/WhisperRecognizer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace parlino::testing {

// The states a live transcription reported, with the threads it reported them on. Thread-safe.
class LiveStateLog {
public:
    void add(const WhisperStreamingState& state) {
        std::lock_guard lock(m_mutex);
        m_states.push_back(state);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }
    // A callback that adds each state here; the log must outlive the transcription.
    WhisperRecognizer::StateCallback callback() {
        return [this](const WhisperStreamingState& state) { add(state); };
    }
    // Waits for a state that satisfies `accept`; false when none comes within a generous bound
    // (the transcriber reacts to each delivery at once; the bound only ends a broken test).
    bool waitFor(const std::function<bool(const WhisperStreamingState&)>& accept) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::any_of(m_states.begin(), m_states.end(), accept);
        });
    }
    WhisperStreamingState last() const {
        std::lock_guard lock(m_mutex);
        return m_states.empty() ? WhisperStreamingState{} : m_states.back();
    }
    std::vector<WhisperStreamingState> states() const {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WhisperStreamingState> m_states;
    std::vector<std::thread::id> m_threads;
};

} // namespace parlino::testing
