#pragma once

#include "speech/batch/SampleRange.h"

#include <optional>
#include <span>
#include <vector>

namespace parlino {

// The quiet stretches of a recording, where it can be cut without cutting a word. The recording
// is measured in blocks of 20 ms; a block is quiet when its level lies near the recording's noise
// floor (its 10th percentile block level) and far below its speech (the 90th percentile), so
// that steady background noise reads as quiet whatever its level, and a recording without
// dynamics (a steady tone, continuous noise) has no quiet stretch at all.
class SpeechPauses {
public:
    static constexpr std::int64_t kBlockSamples = 320; // 20 ms at 16 kHz
    // A quiet block lies at most this far above the noise floor...
    static constexpr float kAboveFloorDb = 12.0f;
    // ... and at least this far below the speech level.
    static constexpr float kBelowSpeechDb = 20.0f;

    // Measures `samples` (16 kHz mono); keeps only the blocks' verdicts, not the samples.
    explicit SpeechPauses(std::span<const float> samples);

    // The longest run of quiet blocks within `within` that lasts at least `minimumSamples`, as
    // the range of samples it covers; among runs of the same length the one whose middle lies
    // nearest `preferredSample`. nullopt when there is none.
    std::optional<SampleRange> longestPause(SampleRange within, std::int64_t minimumSamples,
                                            std::int64_t preferredSample) const;

private:
    std::vector<bool> m_quietBlocks;
};

} // namespace parlino
