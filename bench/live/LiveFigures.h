#pragma once

#include "live/LiveRunLog.h"

#include <vector>

// The figures of one live run, worked out from its log. Lags are seconds of audio: how much had
// been captured beyond the audio that the text on show had been decoded from.
namespace parlino::bench {

struct LiveRunFigures {
    double speechSeconds = 0;

    // Decodings while the speech was coming (one that failed or that the stop cut short left
    // out).
    int decodings = 0;
    double medianWindowSeconds = 0;
    double maxWindowSeconds = 0;
    int medianAudioContext = 0;
    double medianDecodeSeconds = 0;
    double maxDecodeSeconds = 0;
    // Decoding time / window length.
    double medianRealTimeFactor = 0;
    double maxRealTimeFactor = 0;
    // Decoding time / how far the text's coverage moved on since the previous decoding (the step
    // length): above 1, audio comes faster than it is decoded.
    double medianDecodePerStep = 0;
    double maxDecodePerStep = 0;
    // Characters a decoding returned per second of window: random weights say far more than
    // speech would (a speaker produces about 15).
    double charactersPerWindowSecond = 0;

    // Lag when a decoding's text is reported, and at every state (ten a second: the energy
    // values change every 100 ms), from the first text on.
    double medianLagAtNewText = 0;
    double maxLagAtNewText = 0;
    double medianLag = 0;
    double maxLag = 0;
    // Median lag over the last third of the speech / over the first third: about 1 when the
    // text keeps up, rising when it falls further and further behind.
    double lagTrend = 0;

    // Decodings that detected the language (each a decoder step more), the stop's included.
    int languageDetections = 0;

    // The stop: decodings it ran, their time, and stop() called to the final state reported.
    int finalDecodings = 0;
    double finalDecodeSeconds = 0;
    double finalWindowSeconds = 0;
    // The decoding that was running when stop() was called (0 when none or when it failed, for
    // instance cut short by the stop): its window, and how long after the stop it returned.
    double runningAtStopWindowSeconds = 0;
    double runningAtStopRemainingSeconds = 0;
    double stopToFinalSeconds = 0;
};

double median(std::vector<double> values);
double minimum(const std::vector<double>& values);
double maximum(const std::vector<double>& values);

// `stopAt`: when stop() was called; `finalAt`: when it returned (the final state reported).
LiveRunFigures liveRunFigures(const LiveRunLog& log, double stopAt, double finalAt);

} // namespace parlino::bench
