#pragma once

#include "speech/live/LiveWindowDecoder.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace parlino::testing {

// Test audio in which each word is a run of samples of the same magnitude, 0.1 + id / 1000 with
// alternating sign (about -20 dBFS, clearly voice), and silence is zeros. WordCodeDecoder
// "recognises" each run as the segment "w<id>" with the run's times, so a test can tell which
// audio a decoding heard.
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
    std::vector<Segment> decode(std::span<const float> samples, int audioContext,
                                CancellationToken) override {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({samples.size(), audioContext});
        }
        std::vector<Segment> segments;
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
        return segments;
    }

    struct Call {
        std::size_t sampleCount;
        int audioContext;
    };
    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

} // namespace parlino::testing
