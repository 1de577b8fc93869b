/*
 * Works out a live run's figures from its log. Decodings called at or after the stop count toward
 * the stop's figures. Earlier ones that did not fail form the live set, sorted by call time, which
 * gives the medians and maxima of window, decode time and cost per step. The states then give the
 * lags: at each state before the stop, the audio captured minus the audio covered by the decodings
 * returned by then. The lag trend compares the last third of the speech with the first.
 */
#include "live/LiveFigures.h"

#include <algorithm>

namespace parlino::bench {

namespace {

// The audio covered by the text on show at `at`: up to the end of the newest window whose
// decoding had returned by then.
double coveredAt(const std::vector<DecodingRecord>& decodings, double at) {
    // -1 stands for no text yet; liveRunFigures skips every state where this is still -1.
    double covered = -1;
    for (const auto& decoding : decodings) {
        if (!decoding.failed && decoding.returnedAt <= at)
            covered = std::max(covered, decoding.windowEnd);
    }
    return covered;
}

} // namespace

double minimum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Takes the vector by value, so sorting leaves the caller's copy untouched; an even count averages
// the two middle values, so {1, 3, 5, 7} gives 4.
double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

LiveRunFigures liveRunFigures(const LiveRunLog& log, double stopAt, double finalAt) {
    LiveRunFigures figures;
    figures.speechSeconds = log.capturedSeconds();
    figures.stopToFinalSeconds = finalAt - stopAt;

    const auto decodings = log.decodings();
    std::vector<DecodingRecord> live;
    for (const auto& decoding : decodings) {
        if (decoding.detectedLanguage)
            ++figures.languageDetections;
        // Decodings called after the stop are counted here in number and time even when they
        // failed.
        if (decoding.calledAt >= stopAt) {
            ++figures.finalDecodings;
            figures.finalDecodeSeconds += decoding.returnedAt - decoding.calledAt;
            figures.finalWindowSeconds += decoding.windowSeconds;
        } else if (!decoding.failed) {
            live.push_back(decoding);
            // A decoding still running when stop() came also stays in the live figures.
            if (decoding.returnedAt > stopAt) {
                figures.runningAtStopWindowSeconds = decoding.windowSeconds;
                figures.runningAtStopRemainingSeconds = decoding.returnedAt - stopAt;
            }
        }
    }
    std::sort(live.begin(), live.end(),
              [](const auto& a, const auto& b) { return a.calledAt < b.calledAt; });

    std::vector<double> windows, contexts, durations, factors, perStep, lagsAtNewText;
    double characters = 0;
    double windowSeconds = 0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        const auto& decoding = live[i];
        const double duration = decoding.returnedAt - decoding.calledAt;
        windows.push_back(decoding.windowSeconds);
        contexts.push_back(decoding.audioContext);
        durations.push_back(duration);
        factors.push_back(duration / decoding.windowSeconds);
        // The step is how far the window end moved since the previous decoding in call order,
        // measured from 0 for the first. It is floored at 1 ms so that a repeated end does not
        // divide by zero: 0.6 s to decode a window ending at 4.0 s, after one ending at 3.5 s,
        // gives 1.2.
        const double previous = i == 0 ? 0.0 : live[i - 1].windowEnd;
        perStep.push_back(duration / std::max(decoding.windowEnd - previous, 1e-3));
        characters += decoding.characters;
        windowSeconds += decoding.windowSeconds;
    }
    figures.decodings = int(live.size());
    figures.medianWindowSeconds = median(windows);
    figures.maxWindowSeconds = maximum(windows);
    // The cast truncates, so a median of 1500.5 is reported as 1500.
    figures.medianAudioContext = int(median(contexts));
    figures.medianDecodeSeconds = median(durations);
    figures.maxDecodeSeconds = maximum(durations);
    figures.medianRealTimeFactor = median(factors);
    figures.maxRealTimeFactor = maximum(factors);
    figures.medianDecodePerStep = median(perStep);
    figures.maxDecodePerStep = maximum(perStep);
    figures.charactersPerWindowSecond = windowSeconds > 0 ? characters / windowSeconds : 0;

    const auto states = log.states();
    // Each decoding's text is on show from the first state after it returned.
    for (const auto& decoding : live) {
        // Takes the first state, in log order, stamped at or after the decoding returned.
        const auto shown = std::find_if(states.begin(), states.end(), [&](const auto& state) {
            return state.at >= decoding.returnedAt;
        });
        // Text first shown after the stop is left out.
        if (shown != states.end() && shown->at < stopAt)
            lagsAtNewText.push_back(shown->captured - decoding.windowEnd);
    }
    // The lag at every state while the speech came, once the first text was there.
    std::vector<double> lags;
    std::vector<double> lagTimes;
    for (const auto& state : states) {
        const double covered = coveredAt(live, state.at);
        if (state.at >= stopAt || covered < 0)
            continue;
        lags.push_back(state.captured - covered);
        lagTimes.push_back(state.captured);
    }
    figures.medianLag = median(lags);
    figures.maxLag = maximum(lags);
    figures.medianLagAtNewText = median(lagsAtNewText);
    figures.maxLagAtNewText = maximum(lagsAtNewText);

    std::vector<double> first, last;
    for (std::size_t i = 0; i < lags.size(); ++i) {
        // Thirds are measured in captured audio, not wall time, and the middle third is left out:
        // for 30 s of speech, the lags before 10 s and those from 20 s on.
        if (lagTimes[i] < figures.speechSeconds / 3)
            first.push_back(lags[i]);
        else if (lagTimes[i] >= figures.speechSeconds * 2 / 3)
            last.push_back(lags[i]);
    }
    // 0 when the first third has no lags or its median lag is 0.
    figures.lagTrend = median(first) > 0 ? median(last) / median(first) : 0;
    return figures;
}

} // namespace parlino::bench
