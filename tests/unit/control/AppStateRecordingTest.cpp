// The dictation cycle of the controller on fakes and the fake clock: start checks, the two
// paths' starts and failures, stop outcomes, cancel, the time limit, and the races between a
// start and its end.

#include "unit/control/ControllerFixture.h"

#include "common/ParlinoError.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using Kind = AppStatus::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Each test configures a controller on the ControllerOnFakes fixture and drives it with
// startRecording, stopRecordingAndPaste and cancelRecording, the last two handed to spawn. It then
// moves the fake clock with advance, settle or runUntil, so timed statuses, retries and releases
// can be pinned to the millisecond. Three parameterised suites share one body each and vary only
// an arrange or script callback and the expected outcome. Assertions read the fakes' shared call
// log through callsOf, the recorder creations, the overlay and shortcut flags, and log lines filed
// under the category held here.
constexpr const char* appStateCategory = "com.parlino.app.AppState";

// Adds no members; the parameterised fixtures below derive from it, so every case runs on the same
// fixture as the plain TEST_F tests.
class Recording : public ControllerOnFakes {};

// --- Start checks --------------------------------------------------------------------------

struct PreflightCase {
    // Becomes the test-name suffix through the naming lambda of the instantiation, so it must be
    // unique in the suite and use only letters, digits and underscores.
    const char* name;
    // Runs after makeConfigured and before the press, so it changes the fakes of an already
    // configured controller.
    std::function<void(Recording&)> arrange;
    // Expected once the checks end, and still expected ten seconds later.
    AppStatus status;
    // Also sets the expected recorder count (1 or 0) and whether the overlay is shown.
    bool recording;
    std::vector<std::string> calls; // microphone requests and sound-settings starts
};

// Runs the single body below once for each PreflightCase value.
class Preflight : public Recording, public ::testing::WithParamInterface<PreflightCase> {};

TEST_P(Preflight, DecidesWhetherARecordingStarts) {
    // The controller must exist before arrange runs, because arrange changes the fakes it was
    // configured with.
    auto& state = makeConfigured();
    GetParam().arrange(*this);
    state.startRecording();
    // Waits until no start is pending, whether the checks fail at once or wait for a microphone
    // answer.
    runUntil([&] { return !starting(); });
    EXPECT_EQ(state.status(), GetParam().status);
    EXPECT_EQ(state.isRecording(), GetParam().recording);
    // The call log filtered to entries with these prefixes; the whole list is compared, order
    // included.
    EXPECT_EQ(callsOf({"microphone", "soundSettings"}), GetParam().calls);
    // A start that fails any check never creates a recorder.
    EXPECT_EQ(recorders.creations().size(), GetParam().recording ? 1u : 0u);
    EXPECT_EQ(overlay->isShown(), GetParam().recording);
    // A failed check leaves its status until the user acts.
    advance(10s);
    EXPECT_EQ(state.status(), GetParam().status);
}

// Cases: shortcutTaken fails to register the shortcut again and ends in needsAccessibility, while
// a lost shortcut alone is registered again and recording goes on. denied opens the sound
// settings; notDetermined asks for the microphone once; a missing default input gives
// noInputDevice.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Preflight,
    ::testing::Values(
        PreflightCase{"allGood", [](Recording&) {}, plain(Kind::recording), true, {}},
        PreflightCase{"shortcutTaken",
                      [](Recording& t) {
                          // The shortcut is unregistered and the grab reports taken, so the
                          // start's attempt to register it again fails.
                          t.keyboard->grabResult = HotkeyGrabResult::taken;
                          t.shortcut->unregister();
                      },
                      plain(Kind::needsAccessibility),
                      false,
                      {}},
        PreflightCase{"shortcutLostButRegistersAgain",
                      [](Recording& t) { t.shortcut->unregister(); },
                      plain(Kind::recording),
                      true,
                      {}},
        PreflightCase{"soundServerRefused",
                      [](Recording& t) { t.microphone->current = MicrophoneAuthorization::denied; },
                      plain(Kind::needsMicrophone),
                      false,
                      {"soundSettings.open"}},
        PreflightCase{"restrictedWithoutSoundSettings",
                      [](Recording& t) {
                          // Unlike the denied case, no "soundSettings.open" is expected because
                          // the fake reports the settings as unavailable.
                          t.microphone->current = MicrophoneAuthorization::restricted;
                          t.soundSettings->available = false;
                      },
                      plain(Kind::needsMicrophone),
                      false,
                      {}},
        PreflightCase{
            "askedAndGranted",
            [](Recording& t) { t.microphone->current = MicrophoneAuthorization::notDetermined; },
            plain(Kind::recording),
            true,
            {"microphone.request"}},
        PreflightCase{"askedAndRefused",
                      [](Recording& t) {
                          // The request is still made once, and the fake's answer refuses it.
                          t.microphone->current = MicrophoneAuthorization::notDetermined;
                          t.microphone->grant = false;
                      },
                      plain(Kind::needsMicrophone),
                      false,
                      {"microphone.request"}},
        PreflightCase{"noUsableInput",
                      [](Recording& t) { t.inputDevices->defaultDevice.reset(); },
                      plain(Kind::noInputDevice),
                      false,
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A second press made while the first start waits for the microphone answer is logged with its
// flags and ignored.
TEST_F(Recording, APressDuringTheChecksIsIgnoredAndTheFirstStartProceeds) {
    auto& state = makeConfigured();
    microphone->current = MicrophoneAuthorization::notDetermined;
    // Keeps the microphone request open for five seconds, so the second press lands while the
    // checks are still running.
    microphone->answerDelay = 5s;
    state.startRecording();
    // Lets the first start reach the pending microphone request before the second press.
    settle();
    state.startRecording();
    EXPECT_THAT(logs.messages(appStateCategory),
                Contains(QStringLiteral(
                    "startRecording blocked: canAttempt=true, isRecording=false, starting=true")));
    runUntil([&] { return state.isRecording() && !starting(); });
    // One recorder and one request, although there were two presses.
    EXPECT_EQ(recorders.creations().size(), 1u);
    EXPECT_EQ(callsOf({"microphone"}), std::vector<std::string>{"microphone.request"});
}

TEST_F(Recording, APressDuringATransientOfAFinishedStopDoesNotStart) {
    auto& state = makeConfigured();
    startRecording();
    spawn(state.stopRecordingAndPaste()); // nothing recognised: "noSpeech" for 2 s
    // The press below lands while the noSpeech status still shows.
    runUntil([&] { return state.status() == plain(Kind::noSpeech); });
    state.startRecording();
    settle();
    // The transient status keeps the dictation counted as running, so the press starts nothing and
    // no second recorder appears.
    EXPECT_FALSE(starting());
    EXPECT_EQ(recorders.creations().size(), 1u);
}

// --- The buffered path ----------------------------------------------------------------------

TEST_F(Recording, TheBufferedPathSetsUpCaptureWithThePickerAndSkipSilenceThenPausesMedia) {
    // Set before makeConfigured, so the controller is configured with them.
    auto& settingsRef = makeSettings();
    settingsRef.setPreferredMicrophoneUID(QStringLiteral("mic-a"));
    settingsRef.setSkipSilence(true);
    auto& state = makeConfigured();
    // The fake media reports that its pause succeeded.
    media->pauseResult = true;
    startRecording();

    EXPECT_EQ(state.status(), plain(Kind::recording));
    EXPECT_TRUE(shortcut->isRecording());
    EXPECT_FALSE(shortcut->isProcessing());
    ASSERT_EQ(recorders.creations().size(), 1u);
    // Each creation records the options its recorder was built with.
    EXPECT_TRUE(recorders.creations()[0].skipSilence);
    EXPECT_EQ(recorders.creations()[0].preferredDeviceUID, QStringLiteral("mic-a"));
    // Media is paused once capture runs.
    EXPECT_THAT(callsOf({"overlay", "recorder1.start", "media"}),
                ElementsAre("overlay.show", "recorder1.start", "media.pause"));
    // The level meter follows the capture's levels (handed over on the main thread).
    recorders.recorder(1)->energyCallback()({0.25f, 0.5f});
    // The levels reach the controller on the main thread, so they are read only after the loop has
    // run.
    settle();
    EXPECT_EQ(state.audioLevels(), QList<float>({0.25f, 0.5f}));
}

TEST_F(Recording, ABufferedStartFailureShowsNoInputDeviceForOneSecondAndUndoesTheSetUp) {
    auto& state = makeConfigured();
    // Every recorder made from now on fails to start with microphoneUnavailable.
    recorders.setDefaultBehaviour({.startError = ParlinoError::Code::microphoneUnavailable});
    state.startRecording();
    runUntil([&] { return state.status() == plain(Kind::noInputDevice); });
    EXPECT_FALSE(state.isRecording());
    EXPECT_FALSE(shortcut->isRecording());
    EXPECT_FALSE(overlay->isShown());
    EXPECT_THAT(logs.lines(appStateCategory),
                Contains("error: Failed to start recording: Microphone is not available"));
    // 999 ms followed by 1 ms pins the noInputDevice status to exactly 1000 ms.
    advance(999ms);
    EXPECT_EQ(state.status(), plain(Kind::noInputDevice));
    advance(1ms);
    // Once the transient ends, the ready status names the loaded model again.
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_TRUE(idle());
    // Media is untouched because capture never ran.
    EXPECT_THAT(callsOf({"media"}), IsEmpty()); // nothing was paused before capture ran
}

// --- Stop outcomes -------------------------------------------------------------------------

struct StopCase {
    // Becomes the test-name suffix and must be unique in the suite.
    const char* name;
    // Queues the recognizer's answer for the stop.
    std::function<void(FakeParakeetRecognizer&)> script;
    // Applied through the settings before the controller is configured.
    bool removeFillers;
    AppStatus shown;                    // right after the stop's transcription
    std::chrono::milliseconds shownFor; // 0: the ready status at once
    // The expected transcription history, empty when nothing was recognised.
    QStringList history;
    std::vector<std::string> delivery; // clipboard and paste calls
};

// Runs the single body below once for each StopCase value.
class StopOutcome : public Recording, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopOutcome, CopiesRecordsAndDeliversOnlyARecognisedText) {
    makeSettings().setRemoveFillerWords(GetParam().removeFillers);
    auto& state = makeConfigured();
    GetParam().script(recognizer());
    // The fake media reports a successful pause, so the controller later resumes it.
    media->pauseResult = true;
    startRecording();
    advance(2s);
    // Clears the call log, so the start's media.pause is gone and only the stop's calls are
    // compared below.
    calls->restart();

    spawn(state.stopRecordingAndPaste());
    // Waits until the status leaves finishing, that is, until the stop's transcription has ended.
    runUntil([&] { return state.status().kind() != Kind::finishing; });
    EXPECT_EQ(state.status(), GetParam().shown);
    EXPECT_EQ(state.transcriptionHistory(), GetParam().history);
    EXPECT_FALSE(overlay->isShown());
    EXPECT_FALSE(shortcut->isRecording());
    // A nonzero shownFor means a transient status; the dictation counts as running until it ends.
    if (GetParam().shownFor > 0ms) {
        EXPECT_TRUE(state.isRecording()); // until the transient status ends
        advance(GetParam().shownFor);
    }
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    advance(2s); // the delivery's own waits
    EXPECT_EQ(callsOf({"clipboard", "paste"}), GetParam().delivery);
    // Media comes back at the very end.
    EXPECT_EQ(callsOf({"media"}), std::vector<std::string>{"media.resume"});
    EXPECT_FALSE(shortcut->isProcessing());
}

// In " um  hello  world ", trimming, space collapsing and filler removal give "hello world"; with
// fillers kept it is "um hello". "<|en|> uh " leaves nothing once the token and the filler go,
// giving noSpeech for 2 s. An error shows its message for 3 s. Only recognised text is written to
// the clipboard twice and then pasted with Ctrl+V.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, StopOutcome,
    ::testing::Values(
        StopCase{
            "text",
            [](FakeParakeetRecognizer& r) { r.queueText(QStringLiteral(" um  hello  world ")); },
            true,
            AppStatus::ready(parakeetV3Name),
            0ms,
            {"hello world"},
            {"clipboard:hello world", "clipboard:hello world", "paste:Ctrl+V"}},
        StopCase{"textWithFillersKept",
                 [](FakeParakeetRecognizer& r) { r.queueText(QStringLiteral(" um  hello ")); },
                 false,
                 AppStatus::ready(parakeetV3Name),
                 0ms,
                 {"um hello"},
                 {"clipboard:um hello", "clipboard:um hello", "paste:Ctrl+V"}},
        StopCase{"onlyTokensAndFillers",
                 [](FakeParakeetRecognizer& r) { r.queueText(QStringLiteral("<|en|> uh ")); },
                 true,
                 plain(Kind::noSpeech),
                 2s,
                 {},
                 {}},
        StopCase{"recognitionFailed",
                 [](FakeParakeetRecognizer& r) { r.queueError(QStringLiteral("decoder broke")); },
                 true,
                 AppStatus::error(QStringLiteral("decoder broke")),
                 3s,
                 {},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The recognition fails twice, so the failure is logged and the recording's journal is never
// discarded.
TEST_F(Recording, AFailedTranscriptionKeepsTheJournalAndSaysWhy) {
    auto& state = makeConfigured();
    recognizer().queueError(QStringLiteral("decoder broke"));
    // Both answers fail, so the foreground retry sees an error too.
    recognizer().queueError(QStringLiteral("decoder broke")); // the foreground retry
    startRecording();
    advance(2s);
    spawn(state.stopRecordingAndPaste());
    runUntil([&] { return idle(); });
    EXPECT_THAT(logs.lines(appStateCategory),
                Contains("error: Transcription failed: decoder broke"));
    EXPECT_THAT(callsOf({"journal1.discard"}), IsEmpty());
}

// --- Cancel --------------------------------------------------------------------------------

TEST_F(Recording, CancelDiscardsTheRecordingAndResumesMediaAfterTheOneSecondStatus) {
    auto& state = makeConfigured();
    media->pauseResult = true;
    startRecording();
    advance(3s);
    // Clears the log, so the timestamps below count milliseconds from the cancel.
    calls->restart();

    spawn(state.cancelRecording());
    settle();
    EXPECT_EQ(state.status(), plain(Kind::cancelled));
    EXPECT_FALSE(overlay->isShown());
    // The dictation counts as running until the one-second cancelled status ends.
    EXPECT_TRUE(state.isRecording());
    advance(1s);
    EXPECT_TRUE(idle());
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    // The journal is discarded at once, at 0 ms; media resumes only when the cancelled status
    // ends, at 1000 ms.
    EXPECT_THAT(calls->entriesStartingWith("journal1.discard"), ElementsAre("journal1.discard@0"));
    EXPECT_THAT(calls->entriesStartingWith("media"), ElementsAre("media.resume@1000"));
    // A cancel never transcribes or delivers anything.
    EXPECT_THAT(callsOf({"clipboard", "paste", "recognizer"}), IsEmpty());
}

// --- Memory held after a dictation ----------------------------------------------------------

TEST_F(Recording, FreedMemoryGoesBackOnceReadyLastedTheDelayAndNeverDuringADictation) {
    auto& state = makeConfigured(); // the load's end is the first idle period
    // Stops one millisecond short of the delay, so the press below comes while ready still shows
    // and no release has happened.
    advance(AppState::idleMemoryReleaseDelay - 1ms);
    state.startRecording(); // pressed before the delay ended: the status is still ready
    runUntil([&] { return state.isRecording() && !starting(); });
    advance(10s);
    // No release while a dictation runs, even ten seconds into it.
    EXPECT_THAT(callsOf({"memory"}), IsEmpty());

    recognizer().queueText(QStringLiteral("hello"));
    spawn(state.stopRecordingAndPaste());
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    // The delay is counted from the return of the ready status, so one millisecond short of it
    // nothing has been released yet.
    advance(AppState::idleMemoryReleaseDelay - 1ms);
    EXPECT_THAT(callsOf({"memory"}), IsEmpty());
    advance(1ms);
    EXPECT_THAT(callsOf({"memory"}), ElementsAre("memory.release"));
    // Idle on: nothing more was freed, nothing more is released.
    advance(10min);
    EXPECT_THAT(callsOf({"memory"}), ElementsAre("memory.release"));
}

TEST_F(Recording, AStatusShownAfterTheStopDelaysTheReleaseUntilReadyIsBack) {
    auto& state = makeConfigured();
    recognizer().queueText(QStringLiteral("<|en|> uh ")); // no speech: shown for 2 s
    startRecording();
    advance(2s);
    spawn(state.stopRecordingAndPaste());
    runUntil([&] { return state.status() == plain(Kind::noSpeech); });
    // A full delay while noSpeech shows releases nothing, because the wait only starts once ready
    // is back.
    advance(AppState::idleMemoryReleaseDelay);
    EXPECT_THAT(callsOf({"memory"}), IsEmpty());
    runUntil([&] { return idle(); });
    // Measured from the return to ready, the same delay now gives exactly one release.
    advance(AppState::idleMemoryReleaseDelay);
    EXPECT_THAT(callsOf({"memory"}), ElementsAre("memory.release"));
}

// --- The time limit ------------------------------------------------------------------------

TEST_F(Recording, ARecordingThatReachesTwentyMinutesIsStoppedAndItsTextDelivered) {
    auto& state = makeConfigured();
    recognizer().queueText(QStringLiteral("a very long dictation"));
    startRecording();
    // 1199 s and then 1 s pins the limit at exactly 1200 s, the 20 minutes named in the log.
    advance(1199s);
    EXPECT_EQ(state.status(), plain(Kind::recording));
    advance(1s);
    runUntil([&] { return idle(); });
    EXPECT_THAT(logs.messages(appStateCategory),
                Contains(QStringLiteral("Max recording duration reached (20 min), auto-stopping")));
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("a very long dictation"));
    advance(2s);
    // The paste comes after the delivery's own waits, as on a manual stop.
    EXPECT_THAT(callsOf({"paste"}), ElementsAre("paste:Ctrl+V"));
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
}

TEST_F(Recording, TheLimitOfAnEndedRecordingNeverStopsTheNextOne) {
    auto& state = makeConfigured();
    startRecording();
    // The first recording ends at 600 s, well before its own 1200 s limit would fire.
    advance(600s);
    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
    startRecording();
    // The second starts after 600 s, so 1190 s later is past 1200 s from the first start but short
    // of 1200 s from the second.
    advance(1190s); // past the first recording's limit, short of the second's
    EXPECT_TRUE(state.isRecording());
    EXPECT_EQ(state.status(), plain(Kind::recording));
}

// --- A start and its end overlapping --------------------------------------------------------

TEST_F(Recording, AStopWhileCaptureIsStartingWaitsForItAndTranscribes) {
    auto& state = makeConfigured();
    // The fake recorder delivers three buffers per poll, so the stop below has audio to recognise.
    recorders.setDefaultBehaviour({.buffersPerPoll = 3}); // enough audio for a recognition
    recognizer().queueText(QStringLiteral("quick one"));
    state.startRecording();
    settle(); // capture is being started: the recorder reports no audio yet
    ASSERT_TRUE(state.isRecording());
    // The stop below arrives while capture is still starting.
    ASSERT_TRUE(starting());
    spawn(state.stopRecordingAndPaste());
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_EQ(state.transcriptionHistory(), QStringList{"quick one"});
    const auto order = callsOf({"recorder1.start", "recorder1.harvest"});
    // The stop harvests the audio only after the capture start it waited for.
    EXPECT_THAT(order, ElementsAre("recorder1.start", "recorder1.harvest"));
}

// A cancel during capture start discards the journal once capture has started, and only then
// pauses the recorder.
TEST_F(Recording, ACancelWhileCaptureIsStartingReleasesTheMicrophoneOnceItStarted) {
    auto& state = makeConfigured();
    state.startRecording();
    settle();
    ASSERT_TRUE(starting());
    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_THAT(callsOf({"recorder1", "journal1.discard"}),
                ElementsAre("recorder1.start", "journal1.discard", "recorder1.pause"));
    EXPECT_THAT(callsOf({"recognizer"}), IsEmpty());
}

// A cancel while the microphone answer is pending abandons the start before any recorder is
// created.
TEST_F(Recording, ACancelDuringTheChecksAbandonsTheStart) {
    auto& state = makeConfigured();
    microphone->current = MicrophoneAuthorization::notDetermined;
    // Keeps the microphone answer pending for three seconds, so the cancel arrives during the
    // checks.
    microphone->answerDelay = 3s;
    state.startRecording();
    settle();
    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
    EXPECT_TRUE(recorders.creations().empty());
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_FALSE(overlay->isShown());
}

// A capture start that fails while a cancel waits ends as cancelled, not as noInputDevice.
TEST_F(Recording, AStartFailureWhileACancelWaitsEndsAsACancel) {
    auto& state = makeConfigured();
    recorders.setDefaultBehaviour({.startError = ParlinoError::Code::microphoneUnavailable});
    state.startRecording();
    settle();
    spawn(state.cancelRecording());
    // The cancelled status has to show before the controller returns to ready.
    runUntil([&] { return state.status() == plain(Kind::cancelled); });
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_FALSE(overlay->isShown());
}

TEST_F(Recording, AModelPickedDuringARecordingLoadsAfterItAndTheStopKeepsItsPath) {
    auto& settingsRef = makeSettings();
    settingsRef.setCachedPath(whisperTurbo, whisperFolder(whisperTurbo));
    auto& state = makeConfigured();
    recognizer().queueText(QStringLiteral("said on parakeet"));
    startRecording();
    advance(2s);
    // The selection changes mid-recording; the load below is held back until the dictation ends.
    settingsRef.setSelectedModel(whisperTurbo);
    spawn(state.loadModel());
    settle();
    // The loaded model stays in place, so the recording and its later transcription go on
    // unchanged.
    EXPECT_EQ(state.status(), plain(Kind::recording)); // nothing was unloaded
    EXPECT_THAT(callsOf({"whisper.load"}), IsEmpty());

    spawn(state.stopRecordingAndPaste());
    // Waits for both the end of the dictation and the deferred load of the new model.
    runUntil([&] { return idle() && state.status() == AppStatus::ready(whisperTurboName); });
    EXPECT_EQ(state.transcriptionHistory(), QStringList{"said on parakeet"});
    // The text comes from the recognizer used while recording, and whisper loads only after it.
    EXPECT_THAT(callsOf({"recognizer.transcribe", "whisper.load"}),
                ElementsAre(::testing::StartsWith("recognizer.transcribe"),
                            "whisper.load " + whisperTurbo.toStdString()));
}

// --- The live path -------------------------------------------------------------------------

WhisperStreamingState liveState(QStringList confirmed, QStringList unconfirmed,
                                std::vector<float> energy) {
    // The aggregate takes confirmed, unconfirmed and energy in that order.
    return {std::move(confirmed), std::move(unconfirmed), std::move(energy)};
}

TEST_F(Recording, TheLivePathShowsTheCleanedRunningTextAndDeliversTheFinalText) {
    auto& settingsRef = makeSettings();
    settingsRef.setPreferredLanguage(QStringLiteral("de"));
    settingsRef.setPreferredMicrophoneUID(QStringLiteral("mic-a"));
    auto& state = makeConfigured(whisperTurbo);
    media->pauseResult = true;
    // Clears the log so that only the start's media and overlay calls are compared.
    calls->restart();
    startRecording();
    // Media is paused before capture on this path.
    EXPECT_THAT(callsOf({"media", "overlay"}), ElementsAre("media.pause", "overlay.show"));
    ASSERT_EQ(whisper->made().size(), 1u);
    // The preferred language set beforehand is passed to the live transcriber.
    EXPECT_EQ(whisper->made()[0].language, QStringLiteral("de"));

    // Forty levels rising from 0/40 to 39/40, one step of 1/40 each.
    std::vector<float> energy(40);
    for (std::size_t i = 0; i < energy.size(); ++i)
        energy[i] = float(i) / 40.0f;
    // The filler "Äh," and the language token go, spaces collapse, and the confirmed and
    // unconfirmed parts are joined with a space.
    whisper->made()[0].onStateChange(liveState({"Äh, Hallo  Welt"}, {"wie <|de|> geht's"}, energy));
    settle();
    EXPECT_EQ(state.liveText(), QStringLiteral("Hallo Welt wie geht's"));
    // Only the last 30 of the 40 levels are kept, so the first kept value is 10/40, that is 0.25.
    ASSERT_EQ(state.audioLevels().size(), 30);
    EXPECT_FLOAT_EQ(state.audioLevels().front(), 10.0f / 40.0f);

    // At the stop the transcriber reports a final confirmed text with punctuation, and that text
    // is delivered.
    whisper->statesAtStop = {liveState({"Hallo Welt, wie geht's?"}, {}, {})};
    spawn(state.stopRecordingAndPaste());
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.transcriptionHistory(), QStringList{"Hallo Welt, wie geht's?"});
    EXPECT_TRUE(state.liveText().isEmpty());
    // One transcriber is started and stopped once, with no retries.
    EXPECT_THAT(whisper->calls(), ElementsAre("start 1", "stop 1"));
    EXPECT_THAT(callsOf({"media"}), ElementsAre("media.pause", "media.resume"));
}

struct LiveFailureCase {
    // Becomes the test-name suffix and must be unique in the suite.
    const char* name;
    // Runs after makeConfigured, so it changes the fakes of the configured live model.
    std::function<void(Recording&)> arrange;
    // Expected after the last attempt, and still expected ten seconds later.
    AppStatus status;
};

// Runs the single body below once for each LiveFailureCase value.
class LiveStartFailure : public Recording, public ::testing::WithParamInterface<LiveFailureCase> {};

TEST_P(LiveStartFailure, ThreeAttemptsThenAStatusThatStays) {
    auto& state = makeConfigured(whisperTurbo);
    GetParam().arrange(*this);
    media->pauseResult = true;
    const auto startedAt = clock.now();
    state.startRecording();
    runUntil([&] { return !starting(); });
    EXPECT_EQ(state.status(), GetParam().status);
    EXPECT_FALSE(state.isRecording());
    EXPECT_FALSE(shortcut->isRecording());
    EXPECT_FALSE(overlay->isShown());
    // Attempts at 0 s, 1.5 s and 4 s.
    EXPECT_EQ(clock.now() - startedAt, std::chrono::steady_clock::duration(4000ms));
    // Media is paused before the first attempt and resumed once the attempts are given up.
    EXPECT_THAT(callsOf({"media"}), ElementsAre("media.pause", "media.resume"));
    advance(10s);
    EXPECT_EQ(state.status(), GetParam().status);
    // A failed start leaves its status in place but does not block the next press.
    state.startRecording(); // the next press may start again
    settle();
    EXPECT_TRUE(starting() || state.isRecording());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LiveStartFailure,
    ::testing::Values(LiveFailureCase{"noMicrophone",
                                      [](Recording& t) {
                                          // No input devices and no default device.
                                          t.engineDevices().setDevices({}, std::nullopt);
                                      },
                                      plain(Kind::noInputDevice)},
                      LiveFailureCase{"transcriberError",
                                      [](Recording& t) {
                                          // Every transcriber start fails with this message.
                                          t.whisper->startError =
                                              QStringLiteral("stream went away");
                                      },
                                      AppStatus::error(QStringLiteral("stream went away"))}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancel made 500 ms into the 1.5 s wait before the second attempt stops any further attempt.
TEST_F(Recording, ACancelBetweenLiveAttemptsStopsTheAttempts) {
    auto& state = makeConfigured(whisperTurbo);
    whisper->startError = QStringLiteral("stream went away");
    state.startRecording();
    runUntil([&] { return whisper->made().size() == 1u; });
    advance(500ms); // waiting for the second attempt
    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
    // Only the first transcriber was ever made, so the wait for the second attempt ended with the
    // cancel.
    EXPECT_EQ(whisper->made().size(), 1u);
    EXPECT_EQ(state.status(), AppStatus::ready(whisperTurboName));
}

} // namespace
