#pragma once

#include "speech/live/LiveWindowDecoder.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace parlino::testing {

// Test audio in which each word is a run of samples of the same magnitude, 0.1 + id / 1000 with
// alternating sign (about -20 dBFS, clearly voice), and silence is zeros. WordCodeDecoder
// "recognises" each run as the segment "w<id>" with the run's times, so a test can tell which
// audio a decoding heard. Asked to detect the language, it "detects" `detectedLanguage`, with the
// probability and the text the test scripted for that detection (certain, with the words, once
// the script has run out); asked for a language, it is certain of it.
inline std::vector<float> wordAudio(int id, int samples = 6400) {
    std::vector<float> audio(std::size_t(samples), 0.0f);
    const float magnitude = 0.1f + float(id) / 1000.0f;
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = (i % 2 == 0) ? magnitude : -magnitude;
    return audio;
}
inline std::vector<float> silence(int samples) {
    return std::vector<float>(std::size_t(samples), 0.0f);
}
inline void appendAudio(std::vector<float>& to, const std::vector<float>& audio) {
    to.insert(to.end(), audio.begin(), audio.end());
}

class WordCodeDecoder final : public LiveWindowDecoder {
public:
    // One detection of the language: how sure it is, whether it yields the words it heard, and
    // the language (empty: `detectedLanguage`).
    struct Detection {
        float probability = 1.0f;
        bool withText = true;
        QString language;
    };

    explicit WordCodeDecoder(QString detectedLanguage = QStringLiteral("de"),
                             std::vector<Detection> detections = {})
        : m_detectedLanguage(std::move(detectedLanguage))
        , m_detections(std::move(detections)) {}

    Result decode(std::span<const float> samples, int audioContext,
                  const std::optional<QString>& language, CancellationToken) override {
        Detection detection;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({samples.size(), audioContext, language});
            if (!language && m_detectionsMade < m_detections.size())
                detection = m_detections[m_detectionsMade];
            if (!language)
                ++m_detectionsMade;
            m_called.notify_all();
        }
        Result result;
        result.language = language.value_or(detection.language.isEmpty() ? m_detectedLanguage
                                                                         : detection.language);
        result.languageProbability = detection.probability;
        if (!detection.withText)
            return result;
        std::vector<Segment>& segments = result.segments;
        std::size_t i = 0;
        while (i < samples.size()) {
            const float magnitude = std::fabs(samples[i]);
            if (magnitude == 0.0f) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < samples.size() && std::fabs(samples[end]) == magnitude)
                ++end;
            const int id = int(std::lround((magnitude - 0.1f) * 1000.0f));
            segments.push_back({QStringLiteral(" w%1").arg(id), qint64(i / 16), qint64(end / 16)});
            i = end;
        }
        return result;
    }

    struct Call {
        std::size_t sampleCount;
        int audioContext;
        std::optional<QString> language;
    };
    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // False when fewer than `count` decodings began within 30 s.
    bool waitForCalls(std::size_t count) const {
        std::unique_lock lock(m_mutex);
        return m_called.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return m_calls.size() >= count; });
    }

private:
    const QString m_detectedLanguage;
    const std::vector<Detection> m_detections;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_called;
    std::vector<Call> m_calls;
    std::size_t m_detectionsMade = 0;
};

} // namespace parlino::testing
