#pragma once

#include "speech/live/LiveWindowDecoder.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace parlino::testing {

// Test audio in which each word is a run of samples of the same magnitude, 0.1 + id / 1000 with
// alternating sign (about -20 dBFS, clearly voice), and silence is zeros. WordCodeDecoder
// "recognises" each run as the segment "w<id>" with the run's times, so a test can tell which
// audio a decoding heard. Asked to detect the language, it "detects" `detectedLanguage`.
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
    explicit WordCodeDecoder(QString detectedLanguage = QStringLiteral("de"))
        : m_detectedLanguage(std::move(detectedLanguage)) {}

    Result decode(std::span<const float> samples, int audioContext,
                  const std::optional<QString>& language, CancellationToken) override {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({samples.size(), audioContext, language});
        }
        Result result;
        result.language = language.value_or(m_detectedLanguage);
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

private:
    const QString m_detectedLanguage;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

} // namespace parlino::testing
