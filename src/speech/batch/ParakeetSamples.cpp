/*
 * Turns a captured recording into what the transducer model is given, and back again. Both prepare
 * overloads measure the peak, derive one gain from it and append zero padding. Unprepare strips
 * exactly that padding and divides that same gain out, so the caller can hand the recording on
 * after transcription. The language hint is filtered against the policy's code list.
 */
#include "speech/batch/ParakeetSamples.h"

#include "speech/text/TranscriptionLanguagePolicy.h"

#include <algorithm>
#include <cmath>

namespace parlino {

namespace {

float peakOf(std::span<const float> samples) {
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

// Worked values: peak 0.1 gives 0.55 / 0.1 = 5.5; peak 0.05 gives 11, clamped to 6; peak 0.8 gives
// 0.69, clamped to 1. A zero peak (silence or no samples) takes 1 and never divides by zero.
float gainFor(float peak) {
    return peak > 0 ? std::clamp(kParakeetGainTarget / peak, kParakeetMinGain, kParakeetMaxGain)
                    : 1.0f;
}

} // namespace

PreparedParakeetSamples prepareParakeetSamples(std::span<const float> samples) {
    const float peak = peakOf(samples);
    const float gain = gainFor(peak);
    std::vector<float> prepared;
    // Reserving the padded size up front means the final resize fills zeros without reallocating.
    prepared.reserve(samples.size() + kParakeetEndPaddingSamples);
    // At a gain of exactly 1 the samples are copied unchanged, bit for bit.
    if (gain > 1) {
        for (const float sample : samples)
            prepared.push_back(std::clamp(sample * gain, -1.0f, 1.0f));
    } else {
        prepared.assign(samples.begin(), samples.end());
    }
    prepared.resize(samples.size() + kParakeetEndPaddingSamples, 0.0f);
    return {std::move(prepared), peak, gain};
}

PreparedParakeetSamples prepareParakeetSamples(std::vector<float>&& samples) {
    std::vector<float> prepared = std::move(samples);
    const float peak = peakOf(prepared);
    const float gain = gainFor(peak);
    if (gain > 1) {
        for (float& sample : prepared)
            sample = std::clamp(sample * gain, -1.0f, 1.0f);
    }
    // This resize may reallocate and move the array when the moved-in vector's capacity has no
    // room for the padding.
    prepared.resize(prepared.size() + kParakeetEndPaddingSamples, 0.0f);
    return {std::move(prepared), peak, gain};
}

std::vector<float> unprepareParakeetSamples(PreparedParakeetSamples&& prepared) {
    std::vector<float> samples = std::move(prepared.samples);
    // The min keeps a vector shorter than the padding from underflowing the size; such a vector
    // comes back empty.
    samples.resize(samples.size() - std::min(samples.size(), kParakeetEndPaddingSamples));
    // Only a gain above 1 was applied, so this matches the prepare step.
    if (prepared.gain > 1) {
        for (float& sample : samples)
            sample /= prepared.gain;
    }
    return samples;
}

std::optional<QString> parakeetLanguageHint(const std::optional<QString>& preferredLanguage) {
    if (!preferredLanguage)
        return std::nullopt;
    // For example, " EN " becomes "en" and is kept only if that code is in the list.
    const QString code = preferredLanguage->trimmed().toLower();
    if (!TranscriptionLanguagePolicy::parakeetV3HintCodes().contains(code))
        return std::nullopt;
    return code;
}

} // namespace parlino
