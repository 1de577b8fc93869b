/*
 * Tests starting a batch recording at two levels. First, recorderHasHealthyInputFlow is run alone
 * on a fake recorder and fake clock: each row sets how buffers arrive, how long input flowed
 * beforehand and optional poll and frame limits, and expects a verdict, the fake time it took and
 * the Audio log lines. Then the engine's start runs through EngineTest: rows set the devices, an
 * optional kept recorder, a preferred device and queued fresh-recorder behaviours. They expect the
 * timed recorder calls, the logs, success or microphoneUnavailable, the journal state and which
 * recorder survives. A final test follows the level callback and settings.
 */
#include "EngineTestFixture.h"

#include "common/ParlinoError.h"
#include "speech/batch/RecorderHealthCheck.h"

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Behaviour = FakeBatchRecorder::Behaviour;

namespace {

// --- The health check on its own ----------------------------------------------------------------

struct HealthCase {
    const char* name;
    // How the fake recorder delivers buffers on each poll, for the whole check.
    Behaviour input;
    std::chrono::milliseconds capturedBefore; // input flowing before the check begins
    // Unset leaves the check's own limit. With 0, the check decides without sleeping, as in
    // ZeroPollsFailAtOnce.
    std::optional<int> maxSteps;
    // Unset leaves the check's own minimum. With 1, a single grown buffer passes at 100 ms. With
    // 5, growth alone is not enough and the verdict waits until 500 ms.
    std::optional<int> minFrames;
    bool healthy;
    // Fake time from the start of the check, not counting capturedBefore. In the rows, failing
    // with default limits always takes 800 ms, which matches finalFrames=8 for one buffer per
    // poll.
    std::chrono::milliseconds decidedAfter;
    // Expected Audio log lines; healthy rows expect none.
    std::vector<std::string> log;
};

// Prints only the row name when gtest reports a failing parameter.
void PrintTo(const HealthCase& param, std::ostream* out) {
    *out << param.name;
}

class HealthCheck : public ::testing::TestWithParam<HealthCase> {};

// Measures when the check reaches its verdict by stepping the fake clock one pending delay at a
// time.
TEST_P(HealthCheck, DecidesAtTheRightPoll) {
    const auto& param = GetParam();
    FakeClock clock;
    LogCapture logs;
    // No engine is involved here, so the recorder gets its own CallLog on the same fake clock.
    auto recorder = std::make_shared<FakeBatchRecorder>("recorder", param.input, clock,
                                                        std::make_shared<CallLog>(clock));
    recorder->start();
    // Input flows before the check starts. At one buffer per 100 ms, 500 ms gives initialFrames=5
    // in the logged failures.
    clock.advance(param.capturedBefore);
    // decidedAfter is measured from this point, so the time before the check is excluded.
    const auto begin = clock.now();

    std::optional<bool> healthy;
    auto body = [&]() -> QCoro::Task<> {
        healthy =
            co_await recorderHasHealthyInputFlow(recorder, clock, param.maxSteps, param.minFrames);
    };
    auto task = body();
    // Runs the coroutine until its first sleep. When maxSteps is 0, the verdict is already set
    // here and the loop below never runs, giving 0 ms.
    clock.settle();
    // Jumps straight to the earliest pending delay instead of a fixed step, so the measured time
    // lands exactly on the poll that decides. The loop also stops if nothing is sleeping, so a
    // hung check fails the ASSERT below instead of looping forever.
    while (!healthy && clock.sleeperCount() > 0)
        clock.advance(clock.remainingDelays().front());

    ASSERT_TRUE(healthy.has_value());
    EXPECT_EQ(*healthy, param.healthy);
    EXPECT_EQ(clock.now() - begin, param.decidedAfter);
    EXPECT_EQ(logs.lines(audioCategory), param.log);
}

// The default behaviour: one buffer per poll, which in these rows is 100 ms of fake time each.
const Behaviour kOneBufferPerPoll{};
const Behaviour kTwoBuffersPerPoll{.buffersPerPoll = 2};
const Behaviour kNoBuffers{.buffersPerPoll = 0};
const Behaviour kZeroFilled{.zeroFilled = true};
// Buffers stop after five. With 500 ms captured beforehand, the check sees no growth even though
// audioLive is still latched true from the earlier buffers.
const Behaviour kStalledAfterFive{.stallAfterBuffers = 5};

INSTANTIATE_TEST_SUITE_P(
    Cases, HealthCheck,
    ::testing::Values(
        HealthCase{"ZeroPollsFailAtOnce",
                   kOneBufferPerPoll,
                   0ms,
                   0,
                   {},
                   false,
                   0ms,
                   {"error: Recorder health check failed: initialFrames=0, finalFrames=0, "
                    "growthEvents=0, audioLive=false"}},
        HealthCase{"ZeroPollsStillReportTheLiveLatch",
                   kOneBufferPerPoll,
                   500ms,
                   0,
                   {},
                   false,
                   0ms,
                   {"error: Recorder health check failed: initialFrames=5, finalFrames=5, "
                    "growthEvents=0, audioLive=true"}},
        HealthCase{"OneBufferPerPollIsHealthyOnceItGrewTwice",
                   kOneBufferPerPoll,
                   0ms,
                   {},
                   {},
                   true,
                   200ms,
                   {}},
        HealthCase{"AKeptRecorderNeedsOneBuffer", kOneBufferPerPoll, 0ms, 3, 1, true, 100ms, {}},
        HealthCase{
            "TwoBuffersAtTheFirstPollAreEnough", kTwoBuffersPerPoll, 0ms, {}, {}, true, 100ms, {}},
        HealthCase{
            "GrowthAloneDoesNotBeatTheMinimum", kOneBufferPerPoll, 0ms, {}, 5, true, 500ms, {}},
        HealthCase{"ZeroFilledBuffersAreNotLive",
                   kZeroFilled,
                   0ms,
                   {},
                   {},
                   false,
                   800ms,
                   {"error: Recorder health check failed: initialFrames=0, finalFrames=8, "
                    "growthEvents=8, audioLive=false"}},
        HealthCase{"NoBuffersAtAll",
                   kNoBuffers,
                   0ms,
                   {},
                   {},
                   false,
                   800ms,
                   {"error: Recorder health check failed: initialFrames=0, finalFrames=0, "
                    "growthEvents=0, audioLive=false"}},
        HealthCase{"EarlierBuffersDoNotHideAStall",
                   kStalledAfterFive,
                   500ms,
                   {},
                   {},
                   false,
                   800ms,
                   {"error: Recorder health check failed: initialFrames=5, finalFrames=5, "
                    "growthEvents=0, audioLive=true"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The start: reuse, fresh attempts, Bluetooth ------------------------------------------------

const QString kBuiltIn = QStringLiteral("builtin");
// Failure logs name a preferred device by its UID, such as usb-mic, and the system default as
// "default".
const QString kUsbMic = QStringLiteral("usb-mic");
const QString kHeadset = QStringLiteral("bt-headset");

struct StartCase {
    const char* name;
    // The input devices the fake reports, together with the system default below.
    std::vector<FakeInputDevices::Device> devices;
    QString defaultDevice;
    // Set: a first recording leaves a kept recorder, which then behaves like this.
    std::optional<Behaviour> keptRecorder;
    // Unset and an empty QString both leave the default as the only candidate; the empty case is
    // checked by AnEmptyPreferredDeviceIsTheDefaultAlone.
    std::optional<QString> preferredDeviceUID;
    // Used by freshly created recorders in creation order. Once the queue is empty, every further
    // recorder gets kNoBuffers.
    std::vector<Behaviour> freshRecorders;
    // Recorder calls, in fake milliseconds since this start began.
    std::vector<std::string> recorderCalls;
    std::vector<std::string> log;
    bool succeeds;
    // The recorder the engine keeps afterwards (1-based creation order), 0 for none.
    int keptAfterwards;
    // The device UID each recorder was created for (kept recorder included), when checked.
    std::vector<std::optional<QString>> createdFor = {};
};

void PrintTo(const StartCase& param, std::ostream* out) {
    *out << param.name;
}

class BatchStart : public EngineTest, public ::testing::WithParamInterface<StartCase> {};

// Runs a single start and checks its whole trace: the recorder calls with their times, the logs,
// the outcome, the journal, the surviving recorder and the device each recorder was created for.
TEST_P(BatchStart, FollowsTheAttemptSequence) {
    const auto& param = GetParam();
    devices->setDevices(param.devices, param.defaultDevice);
    if (param.keptRecorder) {
        // A first start followed by a cancel leaves recorder 1 kept. Its behaviour is then
        // swapped, so the start under test finds it in the state the row describes.
        finish(startRecording());
        finish(engine->cancelParakeetRecording());
        recorders.recorder(1)->setBehaviour(*param.keptRecorder);
    }
    for (const auto& behaviour : param.freshRecorders)
        recorders.queue(behaviour);
    recorders.setDefaultBehaviour(kNoBuffers);
    // Only this start's calls and logs are compared, with call times counted from here, because
    // the setup start above also logged and made calls.
    calls->restart();
    logs.clear();
    // Counting the journals opened so far makes journalsBefore + 1 the one opened by this start,
    // even when the setup already opened one.
    const int journalsBefore = journals.openedCount();

    std::optional<ParlinoError::Code> failure;
    // The error is caught and its code kept, so a failed start is checked as an outcome instead of
    // aborting the test.
    try {
        finish(startRecording(param.preferredDeviceUID));
    } catch (const ParlinoError& error) {
        failure = error.code();
    }

    EXPECT_EQ(calls->entriesStartingWith("recorder"), param.recorderCalls);
    EXPECT_EQ(logs.lines(audioCategory), param.log);
    // A successful start leaves its journal open; a failed one must have discarded it.
    if (param.succeeds) {
        EXPECT_FALSE(failure.has_value());
        EXPECT_EQ(journals.journal(journalsBefore + 1)->state(), FakeJournalContents::State::open);
    } else {
        EXPECT_EQ(failure, ParlinoError::Code::microphoneUnavailable);
        EXPECT_EQ(journals.journal(journalsBefore + 1)->state(),
                  FakeJournalContents::State::discarded);
    }
    const auto creations = recorders.creations();
    // Only the recorder numbered keptAfterwards may still be reachable. When keptAfterwards is 0,
    // every recorder created must be gone.
    for (int n = 1; n <= static_cast<int>(creations.size()); ++n)
        EXPECT_EQ(recorders.recorder(n) != nullptr, n == param.keptAfterwards) << "recorder" << n;
    // createdFor is compared only for rows that list it; the other rows skip this check.
    if (!param.createdFor.empty()) {
        std::vector<std::optional<QString>> createdFor;
        for (const auto& creation : creations)
            createdFor.push_back(creation.preferredDeviceUID);
        EXPECT_EQ(createdFor, param.createdFor);
    }
}

// The second field is true only on the headset, and every row that accepts zero-filled buffers
// accepts them on that device.
const std::vector<FakeInputDevices::Device> kBuiltInOnly{{kBuiltIn, false}};
const std::vector<FakeInputDevices::Device> kBuiltInAndUsb{{kBuiltIn, false}, {kUsbMic, false}};
const std::vector<FakeInputDevices::Device> kHeadsetOnly{{kHeadset, true}};
const std::vector<FakeInputDevices::Device> kBuiltInAndHeadset{{kBuiltIn, false}, {kHeadset, true}};
const std::vector<FakeInputDevices::Device> kUsbAndHeadset{{kUsbMic, false}, {kHeadset, true}};

const Behaviour kNoHardware{.startError = ParlinoError::Code::noMicrophoneHardware};
// Silent until the engine restarts the recorder, after which one buffer arrives per poll.
const Behaviour kSilentUntilRestart{.buffersPerPoll = 0, .buffersPerPollAfterRestart = 1};
const Behaviour kStale{.configStale = true};

// The log line for a full failed check that saw no buffers.
const char* const kNothingForEightPolls = "error: Recorder health check failed: initialFrames=0, "
                                          "finalFrames=0, growthEvents=0, audioLive=false";
// The log line for a full failed check that saw eight buffers, all zero-filled.
const char* const kZerosForEightPolls = "error: Recorder health check failed: initialFrames=0, "
                                        "finalFrames=8, growthEvents=8, audioLive=false";

// Timings in the rows follow from an 800 ms failed check plus the waits. For example, a preferred
// device starts at 0, shuts down at 800, starts again at 2300 (800 + 1500), shuts down at 3100,
// starts again at 5600 (3100 + 2500) and shuts down at 6400. The default is then tried at once at
// 6400, with its attempt count starting again at 1. A kept recorder's check ends after 300 ms, and
// after a kept recorder is dropped, a fresh one starts 400 ms later.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchStart,
    ::testing::Values(
        StartCase{"AHealthyKeptRecorderIsReusedWithoutANewOne",
                  kBuiltInOnly,
                  kBuiltIn,
                  kOneBufferPerPoll,
                  std::nullopt,
                  {},
                  {"recorder1.resume@0"},
                  {"info: Reusing cached audio engine for recording"},
                  true,
                  1},
        StartCase{"AStaleKeptRecorderIsDroppedAndAFreshOneTried400msLater",
                  kBuiltInOnly,
                  kBuiltIn,
                  kStale,
                  std::nullopt,
                  {kOneBufferPerPoll},
                  {"recorder1.shutdown@0", "recorder2.start@400"},
                  {"info: Cached audio engine is stale, creating fresh engine"},
                  true,
                  2},
        StartCase{"AZeroFilledKeptRecorderOnBluetoothIsReused",
                  kHeadsetOnly,
                  kHeadset,
                  kZeroFilled,
                  std::nullopt,
                  {},
                  {"recorder1.resume@0"},
                  {"error: Recorder health check failed: initialFrames=0, finalFrames=3, "
                   "growthEvents=3, audioLive=false",
                   "info: Reusing cached BT engine despite zero-filled buffers — HFP still "
                   "negotiating"},
                  true,
                  1},
        StartCase{"AZeroFilledKeptRecorderOnABuiltInInputIsReplaced",
                  kBuiltInOnly,
                  kBuiltIn,
                  kZeroFilled,
                  std::nullopt,
                  {kOneBufferPerPoll},
                  {"recorder1.resume@0", "recorder1.shutdown@300", "recorder2.start@700"},
                  {"error: Recorder health check failed: initialFrames=0, finalFrames=3, "
                   "growthEvents=3, audioLive=false",
                   "error: Cached audio engine no longer healthy, creating fresh engine"},
                  true,
                  2},
        StartCase{"ThreeFailingStartsAt0And1500And4000msEndInMicrophoneUnavailable",
                  kBuiltInOnly,
                  kBuiltIn,
                  std::nullopt,
                  std::nullopt,
                  {kNoHardware, kNoHardware, kNoHardware},
                  {"recorder1.start@0", "recorder1.shutdown@0", "recorder2.start@1500",
                   "recorder2.shutdown@1500", "recorder3.start@4000", "recorder3.shutdown@4000"},
                  {"error: Recorder start failed for device default: No microphone detected. "
                   "Connect a microphone to use Parlino.",
                   "info: No live audio — retrying (attempt 2/3, waiting 1.5 seconds)…",
                   "error: Recorder start failed for device default: No microphone detected. "
                   "Connect a microphone to use Parlino.",
                   "info: No live audio — retrying (attempt 3/3, waiting 2.5 seconds)…",
                   "error: Recorder start failed for device default: No microphone detected. "
                   "Connect a microphone to use Parlino.",
                   "error: Recorder audio frames stalled for device default after 3 attempts"},
                  false,
                  0},
        StartCase{"ABluetoothInputWithoutBuffersRecoversThroughARestart",
                  kHeadsetOnly,
                  kHeadset,
                  std::nullopt,
                  std::nullopt,
                  {kSilentUntilRestart},
                  {"recorder1.start@0", "recorder1.restart@2800"},
                  {kNothingForEightPolls, "info: Microphone recovered via IO restart on attempt 1"},
                  true,
                  1},
        StartCase{"ASilentPreferredDeviceFallsBackToTheDefaultAfterThreeAttempts",
                  kBuiltInAndUsb,
                  kBuiltIn,
                  std::nullopt,
                  kUsbMic,
                  {kNoBuffers, kNoBuffers, kNoBuffers, kNoBuffers, kOneBufferPerPoll},
                  {"recorder1.start@0", "recorder1.shutdown@800", "recorder2.start@2300",
                   "recorder2.shutdown@3100", "recorder3.start@5600", "recorder3.shutdown@6400",
                   "recorder4.start@6400", "recorder4.shutdown@7200", "recorder5.start@8700"},
                  {kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 2/3, waiting 1.5 seconds)…",
                   kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 3/3, waiting 2.5 seconds)…",
                   kNothingForEightPolls,
                   "error: Recorder audio frames stalled for device usb-mic after 3 attempts",
                   kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 2/3, waiting 1.5 seconds)…",
                   "error: Using system default microphone after preferred device startup "
                   "failure",
                   "info: Microphone recovered on attempt 2"},
                  true,
                  5,
                  {kUsbMic, kUsbMic, kUsbMic, std::nullopt, std::nullopt}},
        StartCase{"AnEmptyPreferredDeviceIsTheDefaultAlone",
                  kBuiltInAndUsb,
                  kBuiltIn,
                  std::nullopt,
                  QString(),
                  {kNoBuffers, kOneBufferPerPoll},
                  {"recorder1.start@0", "recorder1.shutdown@800", "recorder2.start@2300"},
                  {kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 2/3, waiting 1.5 seconds)…",
                   "info: Microphone recovered on attempt 2"},
                  true,
                  2,
                  {std::nullopt, std::nullopt}},
        StartCase{"EveryAttemptOnEveryCandidateFails",
                  kBuiltInAndUsb,
                  kBuiltIn,
                  std::nullopt,
                  kUsbMic,
                  {},
                  {"recorder1.start@0", "recorder1.shutdown@800", "recorder2.start@2300",
                   "recorder2.shutdown@3100", "recorder3.start@5600", "recorder3.shutdown@6400",
                   "recorder4.start@6400", "recorder4.shutdown@7200", "recorder5.start@8700",
                   "recorder5.shutdown@9500", "recorder6.start@12000", "recorder6.shutdown@12800"},
                  {kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 2/3, waiting 1.5 seconds)…",
                   kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 3/3, waiting 2.5 seconds)…",
                   kNothingForEightPolls,
                   "error: Recorder audio frames stalled for device usb-mic after 3 attempts",
                   kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 2/3, waiting 1.5 seconds)…",
                   kNothingForEightPolls,
                   "info: No live audio — retrying (attempt 3/3, waiting 2.5 seconds)…",
                   kNothingForEightPolls,
                   "error: Recorder audio frames stalled for device default after 3 attempts"},
                  false,
                  0},
        // The Bluetooth allowances follow the device being tried, not the system default.
        StartCase{"ABluetoothPreferredDeviceIsAcceptedWithZeroFilledBuffers",
                  kBuiltInAndHeadset,
                  kBuiltIn,
                  std::nullopt,
                  kHeadset,
                  {kZeroFilled},
                  {"recorder1.start@0"},
                  {kZerosForEightPolls,
                   "info: Accepting BT engine with zero-filled buffers — HFP still negotiating "
                   "(attempt 1)"},
                  true,
                  1},
        StartCase{"AWiredPreferredDeviceGetsNoAllowanceFromABluetoothDefault",
                  kUsbAndHeadset,
                  kHeadset,
                  std::nullopt,
                  kUsbMic,
                  {kZeroFilled, kZeroFilled, kZeroFilled, kZeroFilled},
                  {"recorder1.start@0", "recorder1.shutdown@800", "recorder2.start@2300",
                   "recorder2.shutdown@3100", "recorder3.start@5600", "recorder3.shutdown@6400",
                   "recorder4.start@6400"},
                  {kZerosForEightPolls,
                   "info: No live audio — retrying (attempt 2/3, waiting 1.5 seconds)…",
                   kZerosForEightPolls,
                   "info: No live audio — retrying (attempt 3/3, waiting 2.5 seconds)…",
                   kZerosForEightPolls,
                   "error: Recorder audio frames stalled for device usb-mic after 3 attempts",
                   kZerosForEightPolls,
                   "info: Accepting BT engine with zero-filled buffers — HFP still negotiating "
                   "(attempt 1)"},
                  true,
                  4}),
    [](const auto& info) { return std::string(info.param.name); });

// A start with the first argument true and kBuiltIn creates recorder 1. After a cancel, a second
// start with different arguments reuses that same recorder, and its energy callback must now reach
// the second listener.
TEST_F(EngineTest, TheLevelCallbackAndSettingsReachFreshAndKeptRecorders) {
    devices->setDevices(kBuiltInOnly, kBuiltIn);
    std::vector<std::string> heard;
    auto listener = [&heard](std::string name) {
        return [&heard, name](const std::vector<float>&) { heard.push_back(name); };
    };
    finish(engine->startParakeetRecording(true, kBuiltIn, listener("first")));
    // Invokes the recorder's stored level callback directly, as if it had measured a buffer, to
    // see which listener receives it.
    recorders.recorder(1)->energyCallback()({0.5f});
    finish(engine->cancelParakeetRecording());
    finish(engine->startParakeetRecording(false, std::nullopt, listener("second")));
    // Still recorder 1, because the cancel kept it. Hearing "second" here shows that the new start
    // replaced the callback on the kept recorder.
    recorders.recorder(1)->energyCallback()({0.5f});

    EXPECT_THAT(heard, ElementsAre("first", "second"));
    // A kept recorder keeps what it was created with.
    ASSERT_EQ(recorders.creations().size(), 1u);
    EXPECT_TRUE(recorders.creations()[0].skipSilence);
    EXPECT_EQ(recorders.creations()[0].preferredDeviceUID, kBuiltIn);
}

} // namespace
