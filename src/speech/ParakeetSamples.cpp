/*
 * Prepares samples for Parakeet by raising quiet recordings toward a target peak and appending
 * silence, and maps a preferred language to a hint the model accepts.
 */
#include "speech/ParakeetSamples.h"

#include "speech/TranscriptionLanguagePolicy.h"

#include <algorithm>
#include <cmath>

namespace parlino {

PreparedParakeetSamples prepareParakeetSamples(std::vector<float> samples) {
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));

    float gain = 1;
    // Silence (peak 0) keeps gain 1; otherwise a peak of 0.25 against a target of 0.5 gives 2
    // before the clamp.
    if (peak > 0)
        gain = std::clamp(kParakeetGainTarget / peak, kParakeetMinGain, kParakeetMaxGain);
    // A gain of 1 or less leaves the samples untouched, though the clamped gain is still returned.
    if (gain > 1) {
        for (float& sample : samples)
            sample = std::clamp(sample * gain, -1.0f, 1.0f);
    }
    samples.resize(samples.size() + kParakeetEndPaddingSamples, 0.0f);
    return {std::move(samples), peak, gain};
}

std::optional<QString> parakeetLanguageHint(const std::optional<QString>& preferredLanguage) {
    if (!preferredLanguage)
        return std::nullopt;
    // " EN " becomes "en" before the lookup.
    const QString code = preferredLanguage->trimmed().toLower();
    if (!TranscriptionLanguagePolicy::parakeetV3HintCodes().contains(code))
        return std::nullopt;
    return code;
}

} // namespace parlino
