/*
 * Tests the pure steps behind live transcription's sliding window: turning confirmed and
 * unconfirmed segment texts into the final text, advancing the window by confirming older
 * segments, finding pauses between voiced energy blocks, and splitting at the newest clean pause.
 * Voice-level measurement and the sample buffer are tested too. Each parameterised suite runs one
 * table of cases through a single call and compares the result. The advance and split tables state
 * the expected result as a count of leading decoded segments that become confirmed, with the rest
 * staying unconfirmed, plus where the next window starts.
 */
#include "speech/live/LiveWindow.h"
#include "speech/live/LiveFinalText.h"
#include "speech/live/LiveSampleBuffer.h"
#include "speech/live/VoiceActivity.h"

#include "fakes/WordCodeDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace parlino {
namespace {

using livewindow::Decoding;
using livewindow::Segment;

// --- the final text ---------------------------------------------------------------------------

struct FinalTextCase {
    QStringList confirmed;
    QStringList unconfirmed;
    QString expected;
};

class FinalTextTest : public ::testing::TestWithParam<FinalTextCase> {};

TEST_P(FinalTextTest, AssemblesConfirmedThenUnconfirmedText) {
    const auto& c = GetParam();
    // The third member of the input is left empty, so only the two lists shape the output. The
    // cases show special tokens in angle brackets dropped, the parts joined with single spaces,
    // double spaces merged in one pass, and the result trimmed, so whitespace alone gives "".
    EXPECT_EQ(assembleFinalText({c.confirmed, c.unconfirmed, {}}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinalTextTest,
    ::testing::Values(FinalTextCase{{"Hello world.", "How are"}, {}, "Hello world. How are"},
                      FinalTextCase{{}, {"testing"}, "testing"}, FinalTextCase{{}, {}, ""},
                      FinalTextCase{{"<|en|> Hello  there"}, {}, "Hello there"},
                      FinalTextCase{{"One."}, {"two", "three"}, "One. two three"},
                      // Tokens between segments leave spaces that are merged once, then trimmed.
                      FinalTextCase{{"<|0.00|>"}, {" so<|endoftext|>"}, "so"},
                      // One pass: four spaces become two.
                      FinalTextCase{{"a    b"}, {}, "a  b"}, FinalTextCase{{" "}, {"\n"}, ""}));

// --- how the window advances -----------------------------------------------------------------

struct AdvanceCase {
    const char* name;
    std::vector<Segment> decoded;
    std::int64_t windowStart;
    std::int64_t windowEnd;
    Decoding decoding;
    int confirmedCount;
    std::int64_t nextWindowStart;
};

class WindowAdvanceTest : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(WindowAdvanceTest, ConfirmsAndMovesOn) {
    const auto& c = GetParam();
    // The last argument is 2, and the open cases match keeping the two newest segments
    // unconfirmed. For example, with {a, b, c, d, e}, d and e stay, a to c are confirmed, and the
    // window moves to c's end, 130.
    const auto advance = livewindow::advance(c.decoded, c.windowStart, c.windowEnd, c.decoding, 2);
    // The expected split is always a prefix of the decoded segments, so each case needs only a
    // count rather than two lists.
    const std::vector<Segment> confirmed(c.decoded.begin(), c.decoded.begin() + c.confirmedCount);
    const std::vector<Segment> unconfirmed(c.decoded.begin() + c.confirmedCount, c.decoded.end());
    EXPECT_EQ(advance.confirmed, confirmed);
    EXPECT_EQ(advance.unconfirmed, unconfirmed);
    EXPECT_EQ(advance.nextWindowStart, c.nextWindowStart);
}

// Segments are text with start and end positions. These five are contiguous, ten samples each, and
// cover exactly the 100 to 150 window that every advance case uses.
const Segment a{"a", 100, 110}, b{"b", 110, 120}, c{"c", 120, 130}, d{"d", 130, 140},
    e{"e", 140, 150};

// In full decoding, two or more segments confirm all but the newest, as in open decoding with {a,
// b, c}. A single segment is confirmed and the window moves to its end, 135. With stuck timestamps
// or silence, the window jumps to windowEnd, 150. Final decoding confirms everything and also ends
// at 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowAdvanceTest,
    ::testing::Values(
        AdvanceCase{"TwoNewerConfirmOne", {a, b, c}, 100, 150, Decoding::open, 1, 110},
        AdvanceCase{"FiveKeepTheNewestTwo", {a, b, c, d, e}, 100, 150, Decoding::open, 3, 130},
        AdvanceCase{"TwoConfirmNothing", {a, b}, 100, 150, Decoding::open, 0, 100},
        AdvanceCase{"NothingRecognised", {}, 100, 150, Decoding::open, 0, 100},
        // Timestamps that would not move the window confirm nothing (no text twice).
        AdvanceCase{"StuckTimestamps",
                    {{"a", 100, 100}, {"b", 100, 100}, {"c", 100, 100}},
                    100,
                    150,
                    Decoding::open,
                    0,
                    100},
        AdvanceCase{"FullKeepsTheLast", {a, b}, 100, 150, Decoding::full, 1, 110},
        AdvanceCase{"FullWithTwoNewerAsOpen", {a, b, c}, 100, 150, Decoding::full, 1, 110},
        AdvanceCase{"FullSingleMovesPastIt", {{"a", 100, 135}}, 100, 150, Decoding::full, 1, 135},
        AdvanceCase{"FullStuckMovesToTheEnd",
                    {{"a", 100, 100}, {"b", 100, 100}},
                    100,
                    150,
                    Decoding::full,
                    2,
                    150},
        AdvanceCase{"FullSilentMovesToTheEnd", {}, 100, 150, Decoding::full, 0, 150},
        AdvanceCase{"FinalConfirmsAll", {a, b}, 100, 150, Decoding::final, 2, 150}),
    [](const auto& info) { return std::string(info.param.name); });

// --- pauses ----------------------------------------------------------------------------------

struct PauseCase {
    const char* name;
    std::vector<float> energies; // blocks of 10 samples from sample 100 on
    std::vector<livewindow::Pause> pauses;
};

class PausesBetweenVoiceTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PausesBetweenVoiceTest, FindsSilenceWithVoiceOnBothSides) {
    const auto& c = GetParam();
    // The arguments are: blocks start at sample 100, each block is 10 samples, 0.3 is the voice
    // threshold, and a pause needs at least 3 quiet blocks.
    EXPECT_EQ(livewindow::pausesBetweenVoice(c.energies, 100, 10, 0.3f, 3), c.pauses);
}

// In "OneBetweenWords", block 0 (100–110) is voiced. Blocks 1 to 3 are quiet, including 0.3, since
// a value must exceed the threshold. Block 4 is voiced again, giving the pause {110, 140}. In
// "Several", the single quiet block 5 is too short, while blocks 7 to 10 give {170, 210}.
INSTANTIATE_TEST_SUITE_P(
    Cases, PausesBetweenVoiceTest,
    ::testing::Values(
        PauseCase{"OneBetweenWords", {0.9f, 0.1f, 0.2f, 0.3f, 0.8f}, {{110, 140}}},
        PauseCase{"TooShort", {0.9f, 0.1f, 0.2f, 0.8f}, {}},
        // Silence before the first voice and after the last is no pause between voice.
        PauseCase{"LeadingAndTrailing", {0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f}, {}},
        PauseCase{"Several",
                  {0.9f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},
                  {{110, 140}, {170, 210}}},
        PauseCase{"NoVoice", {0.0f, 0.0f, 0.0f, 0.0f}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    std::vector<Segment> decoded;
    std::vector<livewindow::Pause> pauses;
    int confirmedCount; // -1: no split
    std::int64_t nextWindowStart;
};

class SplitAtPauseTest : public ::testing::TestWithParam<SplitCase> {};

// Tolerance 5 samples, 30 samples of silence kept before the next word.
TEST_P(SplitAtPauseTest, ConfirmsWhatWasSaidBeforeTheNewestCleanPause) {
    const auto& c = GetParam();
    // Each split keeps 30 samples of silence before the next word, but never starts before the
    // pause. For example, pause {100, 160} gives 160 − 30 = 130, while the short pause {100, 120}
    // would give 90 and so starts at 100.
    const auto split = livewindow::splitAtPause(c.decoded, c.pauses, 30, 5);
    // A count of −1 expects no split at all; otherwise a split must exist before its parts are
    // compared.
    if (c.confirmedCount < 0) {
        EXPECT_FALSE(split.has_value());
        return;
    }
    ASSERT_TRUE(split.has_value());
    const std::vector<Segment> confirmed(c.decoded.begin(), c.decoded.begin() + c.confirmedCount);
    const std::vector<Segment> unconfirmed(c.decoded.begin() + c.confirmedCount, c.decoded.end());
    EXPECT_EQ(split->confirmed, confirmed);
    EXPECT_EQ(split->unconfirmed, unconfirmed);
    EXPECT_EQ(split->nextWindowStart, c.nextWindowStart);
}

// These segments leave gaps at 100–160 and 240–300, the pauses the cases pass in.
const Segment one{"one", 0, 100}, two{"two", 160, 200}, three{"three", 200, 240},
    four{"four", 300, 340};

// In "EndWithinTolerance", an end of 164 is within 5 of the pause end 160, so it still counts as
// before the pause. In "OlderCleanPause", "two" covers 160–340 across the newer pause, so the
// split falls at {100, 160} instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAtPauseTest,
    ::testing::Values(
        SplitCase{"AtThePause", {one, two, three}, {{100, 160}}, 1, 130},
        // The newest pause that separates the segments wins.
        SplitCase{"NewestPause", {one, two, three, four}, {{100, 160}, {240, 300}}, 3, 270},
        // A short pause: the window starts at its beginning, not before it.
        SplitCase{"ShortPause", {one, two}, {{100, 120}}, 1, 100},
        // Timestamps a little inside the next word still count as before the pause.
        SplitCase{"EndWithinTolerance", {{"one", 0, 164}, two}, {{100, 160}}, 1, 130},
        // One segment's words on both sides of the pause: no split there; an older pause that
        // separates cleanly is taken instead.
        SplitCase{"SpanningSegment", {{"one", 0, 200}, three}, {{100, 160}}, -1, 0},
        SplitCase{"OlderCleanPause", {one, {"two", 160, 340}}, {{100, 160}, {240, 300}}, 1, 130},
        // Nothing said before the pause: nothing to confirm.
        SplitCase{"NothingBefore", {two, three}, {{100, 160}}, -1, 0},
        SplitCase{"NoPauses", {one, two}, {}, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- voice activity and the sample buffer ---------------------------------------------------

TEST(VoiceActivityTest, MeasuresLevelsAgainstTheNoiseFloor) {
    using namespace voiceactivity;
    // Pure silence is pinned at the minimum level rather than going to minus infinity.
    EXPECT_EQ(levelDb(testing::silence(1600)), kMinimumLevelDb);
    EXPECT_NEAR(levelDb(testing::wordAudio(0, 1600)), -20.0f, 0.01f);
    // −20 dB over a −80 dB floor is 60 of 80 dB, giving 0.75. A level below the floor, or a 0 dB
    // floor, gives 0.
    EXPECT_NEAR(relativeEnergy(-20.0f, -80.0f), 0.75f, 1e-6f);
    EXPECT_EQ(relativeEnergy(-90.0f, -80.0f), 0.0f);
    EXPECT_EQ(relativeEnergy(-20.0f, 0.0f), 0.0f);
    const std::vector<float> quiet{0.1f, 0.3f}, spoken{0.1f, 0.31f};
    // The threshold is strict: 0.3 is not voice, but 0.31 is.
    EXPECT_FALSE(containsVoice(quiet, 0.3f));
    EXPECT_TRUE(containsVoice(spoken, 0.3f));
}

// Positions are absolute sample counts. They keep counting across discarding and across storage
// growth.
TEST(LiveSampleBufferTest, KeepsPositionsAcrossGrowthAndDiscarding) {
    LiveSampleBuffer buffer;
    std::vector<float> ramp(100000);
    std::iota(ramp.begin(), ramp.end(), 0.0f);
    buffer.append(std::span(ramp).first(30000));
    buffer.discardBefore(20000);
    buffer.append(std::span(ramp).subspan(30000)); // grows past its first capacity
    EXPECT_EQ(buffer.endPosition(), 100000);

    // The requested start of 10000 lies before the oldest kept sample, so the copy begins at 20000
    // and holds 20000 to 89999. A ramp makes each value equal its position.
    const auto held = buffer.copy(10000, 90000);
    ASSERT_EQ(held.size(), 70000u); // discarded samples are gone
    EXPECT_EQ(held.front(), 20000.0f);
    EXPECT_EQ(held.back(), 89999.0f);
    EXPECT_TRUE(buffer.copy(95000, 95000).empty());
}

// Energies are kept per 1600-sample block, so 16000 + 3200 samples give 12 blocks, and the 3200
// spoken samples give 2.
TEST(LiveSampleBufferTest, SpeechStandsOutWhileSteadyNoiseFadesToSilence) {
    LiveSampleBuffer buffer;
    buffer.append(testing::silence(16000));
    buffer.append(testing::wordAudio(0, 3200));
    EXPECT_EQ(buffer.energyBlockCount(), 12);
    const auto spoken = buffer.energies(16000, 19200);
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_GT(spoken[0], 0.7f);
    EXPECT_FALSE(voiceactivity::containsVoice(buffer.energies(0, 16000), 0.3f));

    // A loud steady noise becomes the floor within the noise-floor memory.
    buffer.append(testing::wordAudio(0, 1600 * voiceactivity::kNoiseFloorBlocks));
    // After the noise-floor memory has filled with the same loud audio, that audio measures as 0
    // relative energy.
    EXPECT_EQ(buffer.energies().back(), 0.0f);

    // The newest samples, short of a full block, are measured too.
    buffer.append(testing::silence(1600));
    buffer.append(testing::wordAudio(900, 800));
    // The final 800 samples are less than one block, yet they still yield one energy value.
    const auto tail = buffer.energies(buffer.endPosition() - 800, buffer.endPosition());
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_GT(tail[0], 0.9f);
}

} // namespace
} // namespace parlino
