/*
 * Cuts quiet stretches out of a recording by measuring 20 ms frames against the recording's own
 * levels. process takes the 30th-percentile frame level as the noise floor and the 85th as the
 * foreground, then keeps each frame at or above the threshold together with 100 ms before and 240
 * ms after it. It returns the samples unchanged when the recording is under a second, has no
 * foreground clearly above the threshold, or cutting would keep 92% or more of the frames or under
 * 0.8 seconds of sound.
 */
#include "audio/AdaptiveForegroundAudioFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace parlino::AdaptiveForegroundAudioFilter {

namespace {

constexpr double kFrameSeconds = 0.02;
constexpr std::size_t kMinFrames = 3;
constexpr double kNoisePercentile = 0.30;
constexpr double kForegroundPercentile = 0.85;
constexpr float kThresholdFactor = 1.65f;
constexpr float kMinThreshold = 0.006f;
constexpr float kForegroundMargin = 1.15f;
constexpr std::ptrdiff_t kFramesBeforeVoice = 5; // 100 ms
constexpr std::ptrdiff_t kFramesAfterVoice = 12; // 240 ms
constexpr float kMaxRetainedFraction = 0.92f;    // applies only below this
constexpr double kMinOutputSeconds = 0.8;

// The RMS level of each consecutive frame; the last frame may be shorter and is measured over its
// own length.
std::vector<float> rmsLevels(const std::vector<float>& samples, std::size_t frameSize) {
    std::vector<float> levels;
    // Rounds up, so a shorter last frame gets its own level.
    levels.reserve((samples.size() + frameSize - 1) / frameSize);
    for (std::size_t start = 0; start < samples.size(); start += frameSize) {
        const std::size_t end = std::min(samples.size(), start + frameSize);
        double sum = 0;
        for (std::size_t i = start; i < end; ++i)
            sum += double(samples[i]) * double(samples[i]);
        levels.push_back(float(std::sqrt(sum / double(end - start))));
    }
    return levels;
}

// The element at index fraction × (count − 1), truncated and clamped, of an ascending array.
float percentile(const std::vector<float>& sorted, double fraction) {
    const auto last = std::ptrdiff_t(sorted.size()) - 1;
    // Example: with 10 levels, 0.30 × 9 = 2.7 picks index 2 and 0.85 × 9 = 7.65 picks index 7.
    const auto index = std::clamp(std::ptrdiff_t(fraction * double(last)), std::ptrdiff_t(0), last);
    return sorted[std::size_t(index)];
}

Result unchanged(std::vector<float> samples, float noiseFloor = 0, float threshold = 0) {
    return Result{std::move(samples), false, noiseFloor, threshold, 1};
}

} // namespace

Result process(std::vector<float> samples, int sampleRate) {
    // Fewer samples than one second's worth are returned as they are.
    if (std::ptrdiff_t(samples.size()) < sampleRate)
        return unchanged(std::move(samples));
    // Example: 16000 Hz gives 320 samples per frame; the floor of 1 keeps a tiny rate from giving
    // zero.
    const auto frameSize = std::size_t(std::max(1, int(double(sampleRate) * kFrameSeconds)));
    const std::vector<float> levels = rmsLevels(samples, frameSize);
    if (levels.size() < kMinFrames)
        return unchanged(std::move(samples));

    std::vector<float> sorted = levels;
    // NaN sorts last, so that a damaged sample cannot break the sort's ordering requirement.
    std::sort(sorted.begin(), sorted.end(),
              [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    const float noiseFloor = percentile(sorted, kNoisePercentile);
    const float foreground = percentile(sorted, kForegroundPercentile);
    // Example: a noise floor of 0.01 gives a threshold of 0.0165; a floor below about 0.0036 is
    // lifted to 0.006.
    const float threshold = std::max(noiseFloor * kThresholdFactor, kMinThreshold);
    // Example: with threshold 0.0165 the foreground must reach 0.018975, or nothing stands out
    // enough to cut.
    if (foreground < threshold * kForegroundMargin)
        return unchanged(std::move(samples), noiseFloor, threshold);

    const auto frameCount = std::ptrdiff_t(levels.size());
    std::vector<bool> kept(levels.size(), false);
    bool anyVoiced = false;
    for (std::ptrdiff_t frame = 0; frame < frameCount; ++frame) {
        // Written as a negated comparison so that a NaN level counts as not voiced.
        if (!(levels[std::size_t(frame)] >= threshold))
            continue;
        anyVoiced = true;
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, frame - kFramesBeforeVoice);
        const std::ptrdiff_t last = std::min(frameCount - 1, frame + kFramesAfterVoice);
        // Example: a voiced frame 3 keeps frames 0 to 15, the start clamped at 0 and the end at
        // the last frame.
        std::fill(kept.begin() + first, kept.begin() + last + 1, true);
    }
    if (!anyVoiced)
        return unchanged(std::move(samples), noiseFloor, threshold);

    const auto keptFrames = std::count(kept.begin(), kept.end(), true);
    const float retained = float(keptFrames) / float(frameCount);
    // Example: 93 kept frames of 100 give 0.93, too little to gain, so nothing is cut.
    if (retained >= kMaxRetainedFraction)
        return unchanged(std::move(samples), noiseFloor, threshold);

    const auto frameEnd = [&](std::size_t frame) {
        return std::min(samples.size(), (frame + 1) * frameSize);
    };
    std::size_t keptSamples = 0;
    for (std::size_t frame = 0; frame < kept.size(); ++frame) {
        if (kept[frame])
            keptSamples += frameEnd(frame) - frame * frameSize;
    }
    // Example: at 16000 Hz fewer than 12800 kept samples leave the recording whole.
    if (std::ptrdiff_t(keptSamples) < std::ptrdiff_t(double(sampleRate) * kMinOutputSeconds))
        return unchanged(std::move(samples), noiseFloor, threshold);

    // The kept frames are moved to the front of the recording's own array, in order (each lands
    // at or before where it was), so that a long recording is never held twice.
    std::size_t keptEnd = 0;
    for (std::size_t frame = 0; frame < kept.size(); ++frame) {
        if (!kept[frame])
            continue;
        const std::size_t begin = frame * frameSize;
        const std::size_t end = frameEnd(frame);
        // std::copy accepts this overlap because the destination begins before the source range.
        if (keptEnd != begin)
            std::copy(samples.begin() + std::ptrdiff_t(begin),
                      samples.begin() + std::ptrdiff_t(end),
                      samples.begin() + std::ptrdiff_t(keptEnd));
        keptEnd += end - begin;
    }
    samples.resize(keptEnd);
    // Returns the frames kept, in their original order, along with the noise floor, threshold and
    // fraction kept.
    return Result{std::move(samples), true, noiseFloor, threshold, retained};
}

} // namespace parlino::AdaptiveForegroundAudioFilter
