#include "audio/AdaptiveForegroundAudioFilter.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace filter = parlino::AdaptiveForegroundAudioFilter;

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 320; // 20 ms at 16 kHz

struct Segment {
    int samples;
    float level; // RMS of each of its frames
};

Segment frames(int count, float level) {
    return {count * kFrame, level};
}

// Alternating signs at the given level, each sample slightly different from its neighbours so that
// a sample taken from the wrong place shows.
std::vector<float> signal(const std::vector<Segment>& segments) {
    std::vector<float> samples;
    for (const Segment& segment : segments) {
        for (int i = 0; i < segment.samples; ++i) {
            const auto index = samples.size();
            const float sign = index % 2 == 0 ? 1.0f : -1.0f;
            samples.push_back(sign * segment.level * (1.0f + 0.001f * float(index % 5)));
        }
    }
    return samples;
}

struct Range {
    int from; // samples, half-open
    int to;
};

struct FilterCase {
    const char* name;
    std::vector<Segment> segments;
    float noiseFloor;
    float threshold;
    // Kept sample ranges when the filter applies; empty: the input comes back unchanged.
    std::vector<Range> kept;
    float retainedFraction;
};

class ForegroundFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ForegroundFilter, KeepsForegroundFramesWithTheirMarginsOrLeavesTheAudioAlone) {
    const FilterCase& c = GetParam();
    const std::vector<float> input = signal(c.segments);

    const filter::Result result = filter::process(input, kRate);

    EXPECT_NEAR(result.noiseFloor, c.noiseFloor, c.noiseFloor * 0.01f + 1e-6f);
    EXPECT_NEAR(result.threshold, c.threshold, c.threshold * 0.01f + 1e-6f);
    if (c.kept.empty()) {
        EXPECT_FALSE(result.applied);
        EXPECT_EQ(result.retainedFraction, 1.0f);
        EXPECT_EQ(result.samples, input);
        return;
    }
    std::vector<float> expected;
    for (const Range& range : c.kept)
        expected.insert(expected.end(), input.begin() + range.from, input.begin() + range.to);
    EXPECT_TRUE(result.applied);
    EXPECT_FLOAT_EQ(result.retainedFraction, c.retainedFraction);
    EXPECT_EQ(result.samples, expected);
}

std::vector<Segment> alternatingSpeech() {
    std::vector<Segment> segments;
    for (int i = 0; i < 50; ++i) {
        segments.push_back(frames(1, 0.5f));
        segments.push_back(frames(1, 0.01f));
    }
    return segments;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForegroundFilter,
    ::testing::Values(
        FilterCase{"shorterThanOneSecond", {{15'999, 0.3f}}, 0, 0, {}, 1},
        // 50 frames of one level: the foreground equals the floor, below threshold × 1.15.
        FilterCase{"oneSecondAtOneLevel", {{16'000, 0.1f}}, 0.1f, 0.165f, {}, 1},
        FilterCase{"silence", {frames(100, 0)}, 0, 0.006f, {}, 1},
        // The foreground (0.18) reaches the threshold (0.165) but not threshold × 1.15.
        FilterCase{"noClearForeground",
                   {frames(50, 0.1f), frames(30, 0.18f), frames(20, 0.1f)},
                   0.1f,
                   0.165f,
                   {},
                   1},
        // Every quiet frame lies within a voiced frame's margins: everything would be kept.
        FilterCase{"speechThroughout", alternatingSpeech(), 0.01f, 0.0165f, {}, 1},
        // A 22-frame burst keeps 39 frames = 12,480 samples, below 0.8 s.
        FilterCase{"burstTooShortToKeep",
                   {frames(40, 0.01f), frames(22, 0.5f), frames(38, 0.01f)},
                   0.01f,
                   0.0165f,
                   {},
                   1},
        // A 23-frame burst keeps frames 35...74 = 12,800 samples; the floor × 1.65 is below 0.006.
        FilterCase{"burstJustLongEnough",
                   {frames(40, 0.001f), frames(23, 0.5f), frames(37, 0.001f)},
                   0.001f,
                   0.006f,
                   {{35 * kFrame, 75 * kFrame}},
                   0.40f},
        // Voiced from frame 2: the margin stops at the first frame; 45 of 50 frames kept (0.90).
        FilterCase{"voicedNearTheStart",
                   {frames(2, 0.01f), frames(31, 0.5f), frames(17, 0.01f)},
                   0.01f,
                   0.0165f,
                   {{0, 45 * kFrame}},
                   0.90f},
        // One voiced frame more: 46 of 50 frames (0.92) would be kept.
        FilterCase{"retainingNinetyTwoPercent",
                   {frames(2, 0.01f), frames(32, 0.5f), frames(16, 0.01f)},
                   0.01f,
                   0.0165f,
                   {},
                   1},
        // Voiced up to frame 97 of 100: the margin stops at the last frame.
        FilterCase{"voicedNearTheEnd",
                   {frames(55, 0.01f), frames(43, 0.5f), frames(2, 0.01f)},
                   0.01f,
                   0.0165f,
                   {{50 * kFrame, 100 * kFrame}},
                   0.50f},
        // The last frame has 100 samples at 0.05: voiced only when measured over its own length
        // (over 320 samples it would be 0.028, below the threshold 0.033).
        FilterCase{"shortLastFrame",
                   {frames(40, 0.02f), frames(23, 0.5f), frames(37, 0.02f), {100, 0.05f}},
                   0.02f,
                   0.033f,
                   {{35 * kFrame, 75 * kFrame}, {95 * kFrame, 100 * kFrame + 100}},
                   46.0f / 101.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
