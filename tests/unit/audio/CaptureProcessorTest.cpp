// The recorder's per-buffer processing, fed buffer by buffer as the capture thread feeds it.
#include "audio/CaptureProcessor.h"
#include "audio/BufferSlicer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace parlino;
using ::testing::ElementsAreArray;

namespace {

// Every tagged buffer has exactly this many samples, which bufferIds relies on to find the first
// sample of each buffer.
constexpr std::size_t kFrames = 4;

// Buffer number `id`, loud ('L', RMS well above the threshold) or silent ('S', RMS below it).
// Every sample carries the id, so that the buffers found in the output can be named.
std::vector<float> taggedBuffer(char kind, int id) {
    // Worked example: loud id 3 gives 0.503 and silent id 3 gives 0.00103. Silent values stay
    // under 0.5 for every id used here, which is how tagOf tells the two kinds apart.
    const float value = kind == 'L' ? 0.5f + float(id) * 1e-3f : 0.001f + float(id) * 1e-5f;
    return std::vector<float>(kFrames, value);
}

// Inverts taggedBuffer. 0.503 gives lround(0.003 × 1000) = 3, and 0.00103 gives lround(0.00003 ×
// 100000) = 3; lround absorbs float error in the scaled difference.
int tagOf(float value) {
    return value >= 0.5f ? int(std::lround((value - 0.5f) * 1e3f))
                         : int(std::lround((value - 0.001f) * 1e5f));
}

// Which buffers (by id) ended up in `samples`, in order.
std::vector<int> bufferIds(const std::vector<float>& samples) {
    std::vector<int> ids;
    // Steps by kFrames and reads one sample per buffer, so the output must hold whole buffers in
    // their original order.
    for (std::size_t i = 0; i < samples.size(); i += kFrames)
        ids.push_back(tagOf(samples[i]));
    return ids;
}

// Both ends are included: range(0, 5) is {0, 1, 2, 3, 4, 5}.
std::vector<int> range(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of the energy-gate table: the gate setting, the buffer kinds, the ids expected in the
// harvest and the expected speechFrameCount.
struct GateCase {
    const char* name;
    bool skipSilence;
    std::string buffers; // one 'L' or 'S' per buffer, fed in order after a start
    std::vector<int> keptIds;
    int speechFrames;
};

// Lets gtest name a failing case by its name and buffer pattern.
void PrintTo(const GateCase& param, std::ostream* os) {
    *os << param.name << " (" << param.buffers << ")";
}

class EnergyGate : public ::testing::TestWithParam<GateCase> {};

// Every buffer must be accepted during capture. totalFrameCount counts each fed buffer, whether or
// not the gate keeps it.
TEST_P(EnergyGate, KeepsTheExpectedBuffersInOrder) {
    const auto& param = GetParam();
    CaptureProcessor processor(param.skipSilence);
    processor.resetForStart();
    for (std::size_t i = 0; i < param.buffers.size(); ++i)
        ASSERT_TRUE(processor.process(taggedBuffer(param.buffers[i], int(i))));

    EXPECT_EQ(processor.totalFrameCount(), int(param.buffers.size()));
    EXPECT_EQ(processor.speechFrameCount(), param.speechFrames);
    EXPECT_THAT(bufferIds(processor.harvest().samples), ElementsAreArray(param.keptIds));
}

// Six silent buffers span the warmup, and every gated case expects all six kept, so gate behaviour
// only shows from id 6 on.
const std::string kWarmupSilence = "SSSSSS";

// Traces: with the gate off all 14 buffers are kept and no speech is counted. A loud id 2 keeps
// ids 0-15, because warmup ids 3-5 do not use up the ten hangover buffers (6-15). For pre-roll,
// ids 6-7 are dropped and 8-10 are replayed before the loud id 11. For hangover, 7-16 follow the
// loud id 6, 17-18 are dropped, and 19-21 precede the loud id 22. A loud id 12 restarts the count,
// keeping 13-22 and dropping 23.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnergyGate,
    ::testing::Values(GateCase{"GateOffKeepsEverything", false, "SSLSSSSSSSSSSS", range(0, 13), 0},
                      GateCase{"WarmupKeepsTheFirstSixBuffersThenSilenceIsDropped", true,
                               kWarmupSilence + "SS", range(0, 5), 0},
                      GateCase{"LoudBufferInWarmupOpensTheGateForTenSilentBuffers", true,
                               "SSLSSS" + std::string(11, 'S'), range(0, 15), 1},
                      GateCase{"PreRollKeepsOnlyTheLastThreeSilentBuffersBeforeSpeech", true,
                               kWarmupSilence + "SSSSSL", concat(range(0, 5), {8, 9, 10, 11}), 1},
                      GateCase{"HangoverKeepsTenSilentBuffersAndTheEleventhGoesToThePreRoll", true,
                               kWarmupSilence + "L" + std::string(10, 'S') + "SSSSS" + "L",
                               concat(range(0, 16), {19, 20, 21, 22}), 2},
                      GateCase{"SpeechRestartsTheHangoverCount", true,
                               kWarmupSilence + "L" + "SSSSS" + "L" + std::string(10, 'S') + "S",
                               range(0, 22), 2},
                      GateCase{"PreRollShorterThanThreeIsReplayedWhole", true,
                               kWarmupSilence + "SL", range(0, 7), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The kVadWarmupFrames zero buffers get the gate past its warmup. An RMS exactly at kVadThreshold
// is not speech, while one 0.1 % above it is.
TEST(EnergyGate, ThresholdIsStrictlyAboveTheRootMeanSquare) {
    CaptureProcessor processor(true);
    processor.resetForStart();
    for (int i = 0; i < CaptureProcessor::kVadWarmupFrames; ++i)
        processor.process(std::vector<float>(kFrames, 0.0f));
    processor.process(std::vector<float>(kFrames, CaptureProcessor::kVadThreshold));
    EXPECT_EQ(processor.speechFrameCount(), 0);
    processor.process(std::vector<float>(kFrames, CaptureProcessor::kVadThreshold * 1.001f));
    EXPECT_EQ(processor.speechFrameCount(), 1);
}

// The second resetForStart discards the first ten buffers. Its new warmup again keeps only the
// first six of eight silent buffers, ids 0-5.
TEST(EnergyGate, RestartGivesANewWarmup) {
    CaptureProcessor processor(true);
    processor.resetForStart();
    for (int i = 0; i < 10; ++i)
        processor.process(taggedBuffer('S', i));
    processor.resetForStart();
    for (int i = 0; i < 8; ++i)
        processor.process(taggedBuffer('S', i));
    EXPECT_THAT(bufferIds(processor.harvest().samples), ElementsAreArray(range(0, 5)));
}

struct MeterCase {
    std::vector<float> buffer;
    float expected;
};

void PrintTo(const MeterCase& param, std::ostream* os) {
    *os << ::testing::PrintToString(param.buffer) << " -> " << param.expected;
}

class LevelMeter : public ::testing::TestWithParam<MeterCase> {};

TEST_P(LevelMeter, IsThreeAndAHalfTimesTheSquareRootOfTheRmsCappedAtOne) {
    CaptureProcessor processor(false);
    processor.resetForStart();
    const auto levels = processor.process(GetParam().buffer);
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), 1u);
    EXPECT_NEAR(levels->back(), GetParam().expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelMeter,
    ::testing::Values(MeterCase{{0, 0, 0, 0}, 0.0f},
                      MeterCase{{0.01f, -0.01f, 0.01f, -0.01f}, 0.35f}, // rms 0.01
                      MeterCase{{0.04f, 0.04f, -0.04f, 0.04f}, 0.7f},   // rms 0.04
                      MeterCase{{0.003f, -0.003f, 0, 0}, 0.1612023f},   // ms 4.5e-6
                      MeterCase{{0.5f, -0.5f, 0.5f, -0.5f}, 1.0f}));    // capped

// Thirty-five rising buffers: energyLevels keeps all 35, but process returns only the newest 30,
// with the newest last. That newest value equals meterValue of the constant buffer's mean square,
// 0.0035².
TEST(LevelMeter, HandsOutAtMostTheThirtyNewestValuesNewestLast) {
    CaptureProcessor processor(false);
    processor.resetForStart();
    std::optional<std::vector<float>> levels;
    for (int i = 1; i <= 35; ++i)
        levels = processor.process(std::vector<float>(kFrames, float(i) * 1e-4f));
    const auto all = processor.energyLevels();
    ASSERT_EQ(all.size(), 35u);
    ASSERT_TRUE(levels);
    EXPECT_THAT(*levels, ElementsAreArray(all.end() - 30, all.end()));
    const float newest = 35.0f * 1e-4f;
    EXPECT_FLOAT_EQ(levels->back(), CaptureProcessor::meterValue(double(newest) * newest));
}

// A single non-zero sample in an otherwise silent 128-sample buffer, and whether
// hasReceivedNonZeroAudio should latch.
struct LatchCase {
    const char* name;
    std::size_t position; // where the one non-zero sample sits in a 128-sample buffer
    float value;
    bool live;
};

void PrintTo(const LatchCase& param, std::ostream* os) {
    *os << param.name;
}

class LiveLatch : public ::testing::TestWithParam<LatchCase> {};

// The cases show that a sample counts when its magnitude exceeds 1e-7 (1e-7 itself does not, −1e-6
// does) and only at positions 0-63.
TEST_P(LiveLatch, LooksAtTheFirstSixtyFourSamplesOnly) {
    CaptureProcessor processor(false);
    processor.resetForStart();
    std::vector<float> buffer(128, 0.0f);
    buffer[GetParam().position] = GetParam().value;
    processor.process(buffer);
    EXPECT_EQ(processor.hasReceivedNonZeroAudio(), GetParam().live);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveLatch,
                         ::testing::Values(LatchCase{"Zeros", 0, 0.0f, false},
                                           LatchCase{"AtTheLimit", 0, 1e-7f, false},
                                           LatchCase{"AboveTheLimit", 0, 2e-7f, true},
                                           LatchCase{"NegativeCounts", 10, -1e-6f, true},
                                           LatchCase{"LastProbedSample", 63, 0.5f, true},
                                           LatchCase{"BeyondTheProbe", 64, 0.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// clear and harvest leave the latch set; only resetForStart resets it.
TEST(LiveLatch, StartClearsItAndClearingKeepsIt) {
    CaptureProcessor processor(false);
    processor.resetForStart();
    processor.process(std::vector<float>(kFrames, 0.2f));
    processor.clear();
    EXPECT_TRUE(processor.hasReceivedNonZeroAudio());
    processor.harvest();
    EXPECT_TRUE(processor.hasReceivedNonZeroAudio());
    processor.resetForStart();
    EXPECT_FALSE(processor.hasReceivedNonZeroAudio());
}

// process rejects buffers before the first resetForStart and after clear, and rejects an empty
// span during capture. None of these counts a frame, adds a level, sets the latch or stores
// samples.
TEST(CaptureState, BuffersOutsideCaptureAndEmptyBuffersChangeNothing) {
    CaptureProcessor processor(false);
    EXPECT_FALSE(processor.process(std::vector<float>(kFrames, 0.2f)));
    processor.resetForStart();
    EXPECT_FALSE(processor.process(std::span<const float>()));
    processor.clear();
    EXPECT_FALSE(processor.process(std::vector<float>(kFrames, 0.2f)));
    EXPECT_EQ(processor.totalFrameCount(), 0);
    EXPECT_TRUE(processor.energyLevels().empty());
    EXPECT_FALSE(processor.hasReceivedNonZeroAudio());
    EXPECT_TRUE(processor.harvest().samples.empty());
}

TEST(JournalDrain, DrainsAddUpExactlyToTheHarvest) {
    // Buffers of an odd size cut from a continuous signal, drained at irregular moments.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> signal(50'000);
    for (auto& value : signal)
        value = sample(random);

    CaptureProcessor processor(false);
    processor.resetForStart();
    // Slices into 1365-frame buffers, the size the table below expects captureBufferFrames to give
    // for 48 kHz.
    BufferSlicer slicer(captureBufferFrames(48000.0));
    std::vector<float> drained;
    std::size_t offset = 0;
    // Chunk sizes follow chunk × 7 mod 1733 + 1 (1, 8, 57, 400, 1068, ...), so deliveries do not
    // line up with buffer boundaries. A drain follows only chunks divisible by three.
    for (std::size_t chunk = 1; offset < signal.size(); chunk = chunk * 7 % 1733 + 1) {
        const auto take = std::min(chunk, signal.size() - offset);
        slicer.push(std::span<const float>(signal).subspan(offset, take),
                    [&](std::span<const float> buffer) { processor.process(buffer); });
        offset += take;
        if (chunk % 3 == 0) {
            const auto part = processor.drainJournal();
            drained.insert(drained.end(), part.begin(), part.end());
        }
    }
    // The final drain collects what the periodic drains left. A further drain must then be empty,
    // as nothing new has arrived.
    const auto last = processor.drainJournal();
    drained.insert(drained.end(), last.begin(), last.end());
    EXPECT_TRUE(processor.drainJournal().empty());

    const auto harvest = processor.harvest();
    // The slicer is never flushed, so only whole buffers reach the processor: 50,000 / 1365 = 36
    // buffers, 49,140 samples, and the last 860 stay pending.
    const std::size_t whole = signal.size() / 1365 * 1365;
    EXPECT_EQ(harvest.totalFrames, int(signal.size() / 1365));
    ASSERT_EQ(harvest.samples.size(), whole);
    EXPECT_TRUE(std::equal(harvest.samples.begin(), harvest.samples.end(), signal.begin()));
    EXPECT_EQ(drained, harvest.samples);
}

TEST(JournalDrain, HandsOutEverythingAgainAfterTheSamplesWereCleared) {
    CaptureProcessor processor(false);
    processor.resetForStart();
    processor.process(std::vector<float>(8, 0.1f));
    EXPECT_EQ(processor.drainJournal().size(), 8u);
    processor.clear();
    EXPECT_TRUE(processor.drainJournal().empty()); // cursor back at 0 with no samples

    processor.resetForStart();
    for (int i = 0; i < 3; ++i)
        processor.process(std::vector<float>(8, 0.1f));
    // Three buffers since the restart: the journal gives back 3 × 8 = 24 samples.
    EXPECT_EQ(processor.drainJournal().size(), 24u);
    processor.resetForStart();
    processor.process(std::vector<float>(8, 0.2f));
    // A new recording's journal starts from its first sample.
    EXPECT_THAT(processor.drainJournal(), ElementsAreArray(std::vector<float>(8, 0.2f)));
}

// A source sample rate and the buffer length in frames expected from captureBufferFrames.
struct SliceCase {
    double sourceRate;
    std::size_t frames;
};

class CaptureBufferSize : public ::testing::TestWithParam<SliceCase> {};

TEST_P(CaptureBufferSize, IsTheTapBufferAtTheSourceRateConvertedTo16kHz) {
    EXPECT_EQ(captureBufferFrames(GetParam().sourceRate), GetParam().frames);
}

// Every row equals 4096 × 16000 / rate, rounded down: 48000 gives 1365.33 → 1365, 44100 gives
// 1486.07 → 1486, and 96000 gives 682.67 → 682.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureBufferSize,
                         ::testing::Values(SliceCase{48000, 1365}, SliceCase{44100, 1486},
                                           SliceCase{16000, 4096}, SliceCase{8000, 8192},
                                           SliceCase{96000, 682}));

// Whatever the delivery chunk, 10,000 samples make 7 whole 1365-frame buffers (9,555 samples) and
// leave 445 pending. flush hands those 445 out as an eighth, shorter buffer.
TEST(BufferSlicer, CutsAnyDeliveryIntoTheSameBuffersAndFlushesTheRest) {
    std::vector<float> signal(10'000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = float(i);
    for (const std::size_t chunk : {1u, 999u, 1365u, 4000u, 10'000u}) {
        BufferSlicer slicer(1365);
        std::vector<std::vector<float>> buffers;
        auto collect = [&](std::span<const float> buffer) {
            buffers.emplace_back(buffer.begin(), buffer.end());
        };
        for (std::size_t offset = 0; offset < signal.size(); offset += chunk)
            slicer.push(std::span<const float>(signal).subspan(
                            offset, std::min(chunk, signal.size() - offset)),
                        collect);
        ASSERT_EQ(buffers.size(), 7u) << "chunk " << chunk;
        EXPECT_EQ(slicer.pendingFrames(), 10'000u - 7 * 1365);
        slicer.flush(collect);
        ASSERT_EQ(buffers.size(), 8u);
        EXPECT_EQ(buffers.back().size(), 10'000u - 7 * 1365);
        std::vector<float> joined;
        for (const auto& buffer : buffers)
            joined.insert(joined.end(), buffer.begin(), buffer.end());
        EXPECT_EQ(joined, signal) << "chunk " << chunk;
    }
}

} // namespace
