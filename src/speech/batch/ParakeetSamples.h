#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// What the batch path does to a recording before the transducer model sees it, and the language
// hint it passes along. Pure functions.
namespace parlino {

// 16 kHz mono float samples, as the recorder delivers them and the recognizer takes them.
inline constexpr int kParakeetSampleRate = 16000;
// A quiet recording's peak magnitude is raised to this...
inline constexpr float kParakeetGainTarget = 0.55f;
// ...with a gain never below 1 (loud recordings are left alone) and never above 6.
inline constexpr float kParakeetMinGain = 1.0f;
inline constexpr float kParakeetMaxGain = 6.0f;
// 0.2 s of silence appended to every recording.
inline constexpr std::size_t kParakeetEndPaddingSamples = 3200;
// The shortest padded recording that is transcribed (1 s; 0.8 s captured).
inline constexpr std::size_t kParakeetMinimumSamples = 16000;

struct PreparedParakeetSamples {
    // The input with the gain applied, clipped to -1...1, and the padding appended.
    std::vector<float> samples;
    // The largest magnitude of the input; 0 for no samples.
    float maxAmp = 0;
    // The gain that was applied, 1...6.
    float gain = 1;
};

// Raises a quiet recording towards kParakeetGainTarget (gain = target / peak within the limits;
// samples clipped to -1...1 when the gain is above 1, untouched when it is 1) and appends
// kParakeetEndPaddingSamples zeros, into a vector of its own allocated once.
PreparedParakeetSamples prepareParakeetSamples(std::span<const float> samples);
// The same in place: the recording's own array becomes the prepared one (a 20-minute recording is
// 77 MB: no second copy), moved only when it lacks room for the padding. The gain never clips:
// it brings the peak to at most the target, below 1.
PreparedParakeetSamples prepareParakeetSamples(std::vector<float>&& samples);

// The captured samples back from prepared ones: the padding removed and the gain divided out,
// in place. Exact for a gain of 1; otherwise each sample within a rounding step of the captured
// one.
std::vector<float> unprepareParakeetSamples(PreparedParakeetSamples&& prepared);

// The language hint for a preferred-language code: the code trimmed and lower-cased when it is one
// of TranscriptionLanguagePolicy::parakeetV3HintCodes(), else none (the model detects the
// language itself). The same rule for every model generation.
std::optional<QString> parakeetLanguageHint(const std::optional<QString>& preferredLanguage);

} // namespace parlino
