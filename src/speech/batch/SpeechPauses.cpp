/*
 * Classifies each 20 ms block of a recording as quiet or not, once, at construction. The threshold
 * comes from the recording's own distribution of block levels. Later queries scan only these
 * verdicts for the longest quiet run inside a sample range, so cut points can be chosen repeatedly
 * without rescanning samples.
 */
#include "speech/batch/SpeechPauses.h"

#include "speech/live/VoiceActivity.h"

#include <algorithm>
#include <cstdlib>

namespace parlino {

namespace {

// The level below which `fraction` of `levels` lie.
float percentile(std::vector<float> levels, double fraction) {
    // The index rounds down: with 10 levels, 0.1 picks index 0 (the minimum) and 0.9 picks index
    // 8. `levels` is taken by value, so nth_element reorders a copy. It is only called with at
    // least one level.
    const auto at = std::size_t(fraction * double(levels.size() - 1));
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(at), levels.end());
    return levels[at];
}

} // namespace

SpeechPauses::SpeechPauses(std::span<const float> samples) {
    // Trailing samples short of a full block are ignored; fewer than 320 samples leave no
    // verdicts, so every query returns nullopt.
    const std::size_t blocks = samples.size() / std::size_t(kBlockSamples);
    if (blocks == 0)
        return;
    std::vector<float> levels(blocks);
    for (std::size_t block = 0; block < blocks; ++block) {
        levels[block] = voiceactivity::levelDb(
            samples.subspan(block * std::size_t(kBlockSamples), std::size_t(kBlockSamples)));
    }
    // Example: floor -60 dB and speech -20 dB give min(-48, -40) = -48. A steady tone at L gives
    // min(L+12, L-20) = L-20, which no block reaches.
    const float quietBelowDb =
        std::min(percentile(levels, 0.1) + kAboveFloorDb, percentile(levels, 0.9) - kBelowSpeechDb);
    m_quietBlocks.resize(blocks);
    for (std::size_t block = 0; block < blocks; ++block)
        m_quietBlocks[block] = levels[block] <= quietBelowDb;
}

std::optional<SampleRange> SpeechPauses::longestPause(SampleRange within,
                                                      std::int64_t minimumSamples,
                                                      std::int64_t preferredSample) const {
    // The blocks that lie wholly within `within`.
    const std::int64_t first =
        std::max<std::int64_t>(0, (within.start + kBlockSamples - 1) / kBlockSamples);
    // `first` rounds up and `last` rounds down, so blocks cut by the range's edges are excluded.
    // For [100, 1000), blocks 1 and 2 remain, covering samples 320 to 960.
    const std::int64_t last =
        std::min<std::int64_t>(std::int64_t(m_quietBlocks.size()), within.end / kBlockSamples);
    std::optional<SampleRange> best;
    const auto distance = [preferredSample](const SampleRange& range) {
        return std::llabs(range.start + range.length() / 2 - preferredSample);
    };
    for (std::int64_t block = first; block < last;) {
        if (!m_quietBlocks[std::size_t(block)]) {
            ++block;
            continue;
        }
        std::int64_t end = block;
        while (end < last && m_quietBlocks[std::size_t(end)])
            ++end;
        const SampleRange run{block * kBlockSamples, end * kBlockSamples};
        // Only a strictly longer run, or an equal one strictly nearer the preferred sample,
        // replaces the best, so among equally near runs the earliest stays.
        if (run.length() >= minimumSamples &&
            (!best || run.length() > best->length() ||
             (run.length() == best->length() && distance(run) < distance(*best))))
            best = run;
        block = end;
    }
    return best;
}

} // namespace parlino
