/*
 * Measures decoding time per window length and thread count. One decoder per thread count is
 * reused for every window. Each window is the start of speech, decoded four times, and the median
 * wall time of the last three is kept with the window's actual length and audio context. Results
 * are ordered by thread count, then by window.
 */
#include "live/DecodingBreakdown.h"

#include "live/LiveFigures.h"
#include "speech/live/LiveStreamTranscriber.h"
#include "speech/whispercpp/WhisperWindowDecoder.h"

#include <QElapsedTimer>

#include <algorithm>

namespace parlino::bench {

std::vector<WindowCost> windowCosts(const std::shared_ptr<const WhisperModel>& model,
                                    std::span<const float> speech,
                                    const std::vector<double>& windowSeconds,
                                    const std::vector<int>& threadCounts,
                                    const std::optional<QString>& language) {
    std::vector<WindowCost> costs;
    for (const int threads : threadCounts) {
        WhisperWindowDecoder decoder(model, threads);
        for (const double seconds : windowSeconds) {
            // Windows longer than the speech are clamped to it: a 15 s window over 10 s of speech
            // decodes and reports 10.0 s.
            const auto window = speech.first(std::min(speech.size(), std::size_t(seconds * 16000)));
            const int audioContext = liveAudioContext(window.size());
            std::vector<double> durations;
            for (int run = 0; run < 4; ++run) {
                QElapsedTimer timer;
                timer.start();
                decoder.decode(window, audioContext, language, {});
                if (run > 0)
                    durations.push_back(double(timer.nsecsElapsed()) * 1e-9);
            }
            costs.push_back(
                {double(window.size()) / 16000.0, audioContext, threads, median(durations)});
        }
    }
    return costs;
}

} // namespace parlino::bench
