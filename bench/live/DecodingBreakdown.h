#pragma once

#include "speech/live/LiveWindowDecoder.h"
#include "speech/whispercpp/WhisperModel.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

// Where a live decoding's time goes: the production decoder on windows of the speech as long as
// the transcriber's windows grow, at each thread count, timed apart from any live run.
namespace parlino::bench {

struct WindowCost {
    double windowSeconds = 0;
    int audioContext = 0;
    int threadCount = 0;
    double decodeSeconds = 0; // median of three, after one to warm up
};

struct StepCost {
    int threadCount = 0;
    double stepMilliseconds = 0; // see decoderStepMilliseconds
};

// `speech`: 16 kHz samples at least as long as the longest window; `language`: a code, or
// nullopt to detect it in every decoding.
std::vector<WindowCost> windowCosts(const std::shared_ptr<const WhisperModel>& model,
                                    std::span<const float> speech,
                                    const std::vector<double>& windowSeconds,
                                    const std::vector<int>& threadCounts,
                                    const std::optional<QString>& language);

} // namespace parlino::bench
