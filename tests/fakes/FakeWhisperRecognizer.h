#pragma once

#include "common/Error.h"
#include "speech/live/WhisperRecognizer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parlino::testing {

// A Whisper recognizer whose live transcribers only record what is done with them. A test emits
// states through the callback the engine handed over (as the transcriber's thread would, even
// after the transcriber is gone), and may script the start's error and the states the stop
// reports.
class FakeWhisperRecognizer final : public WhisperRecognizer {
public:
    struct Transcription {
        std::optional<QString> language;
        std::uint32_t inputDeviceID = 0;
        StateCallback onStateChange;
    };

    bool tokenizer = true;
    std::optional<QString> startError;
    std::vector<WhisperStreamingState> statesAtStop;

    bool hasTokenizer() const override { return tokenizer; }

    std::unique_ptr<WhisperStreamTranscriber>
    makeStreamTranscriber(const std::optional<QString>& languageCode, std::uint32_t inputDeviceID,
                          StateCallback onStateChange) override {
        std::lock_guard lock(m_mutex);
        m_made.push_back({languageCode, inputDeviceID, onStateChange});
        return std::make_unique<Transcriber>(*this, int(m_made.size()), onStateChange);
    }

    std::vector<Transcription> made() const {
        std::lock_guard lock(m_mutex);
        return m_made;
    }
    // "start 1", "stop 1", … in the order they happened.
    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    class Transcriber final : public WhisperStreamTranscriber {
    public:
        Transcriber(FakeWhisperRecognizer& owner, int number, StateCallback onStateChange)
            : m_owner(owner)
            , m_number(number)
            , m_onStateChange(std::move(onStateChange)) {}
        void start() override {
            m_owner.record("start", m_number);
            if (m_owner.startError)
                throw Error(*m_owner.startError);
        }
        void stop() override {
            m_owner.record("stop", m_number);
            for (const auto& state : m_owner.statesAtStop)
                m_onStateChange(state);
        }

    private:
        FakeWhisperRecognizer& m_owner;
        const int m_number;
        const StateCallback m_onStateChange;
    };

    void record(const char* call, int number) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::string(call) + " " + std::to_string(number));
    }

    mutable std::mutex m_mutex;
    std::vector<Transcription> m_made;
    std::vector<std::string> m_calls;
};

} // namespace parlino::testing
