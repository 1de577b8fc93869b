/*
 * Turns a block of samples into an RMS level in dBFS, rescales that level against a noise floor
 * into the range 0...1, and asks whether any value in a run of such energies lies above a silence
 * threshold.
 */
#include "speech/live/VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace parlino::voiceactivity {

float levelDb(std::span<const float> block) {
    if (block.empty())
        return kMinimumLevelDb;
    double sumOfSquares = 0;
    for (const float sample : block)
        sumOfSquares += double(sample) * double(sample);
    const double rms = std::sqrt(sumOfSquares / double(block.size()));
    if (rms <= 0)
        return kMinimumLevelDb;
    return std::max(kMinimumLevelDb, float(20.0 * std::log10(rms)));
}

float relativeEnergy(float levelDb, float noiseFloorDb) {
    if (noiseFloorDb >= 0)
        return 0;
    // For example, a level of -40 dB over a floor of -60 dB gives 20 / 60 ≈ 0.33, and a level
    // below the floor clamps to 0.
    return std::clamp((levelDb - noiseFloorDb) / -noiseFloorDb, 0.0f, 1.0f);
}

bool containsVoice(std::span<const float> relativeEnergies, float silenceThreshold) {
    return std::any_of(relativeEnergies.begin(), relativeEnergies.end(),
                       [silenceThreshold](float energy) { return energy > silenceThreshold; });
}

} // namespace parlino::voiceactivity
