#include "speech/batch/ParakeetSamples.h"

#include "speech/text/TranscriptionLanguagePolicy.h"

#include <algorithm>
#include <cmath>

namespace parlino {

PreparedParakeetSamples prepareParakeetSamples(std::span<const float> samples) {
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));

    float gain = 1;
    if (peak > 0)
        gain = std::clamp(kParakeetGainTarget / peak, kParakeetMinGain, kParakeetMaxGain);
    std::vector<float> prepared;
    prepared.reserve(samples.size() + kParakeetEndPaddingSamples);
    if (gain > 1) {
        for (const float sample : samples)
            prepared.push_back(std::clamp(sample * gain, -1.0f, 1.0f));
    } else {
        prepared.assign(samples.begin(), samples.end());
    }
    prepared.resize(samples.size() + kParakeetEndPaddingSamples, 0.0f);
    return {std::move(prepared), peak, gain};
}

std::optional<QString> parakeetLanguageHint(const std::optional<QString>& preferredLanguage) {
    if (!preferredLanguage)
        return std::nullopt;
    const QString code = preferredLanguage->trimmed().toLower();
    if (!TranscriptionLanguagePolicy::parakeetV3HintCodes().contains(code))
        return std::nullopt;
    return code;
}

} // namespace parlino
