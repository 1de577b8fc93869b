/*
 * Drives TranscriptionEngine through EngineTestFixture, which supplies a fake clock and fake
 * recorders and journals, and asserts on the shared call log, whose entries have the form
 * "object.action@milliseconds". The tests follow a recording journal through its life: it is
 * opened on start, appended to by periodic flushes, kept on unload, discarded on cancel or
 * restart, and left open when the engine is destroyed. They also check which recorder survives
 * each operation and that no clock sleeper outlives its task. ParlinoError's code-to-message
 * mapping is checked first.
 */
#include "EngineTestFixture.h"

#include "common/ParlinoError.h"

#include <numeric>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using State = FakeJournalContents::State;

// Returns 0, 1, 2, … count-1. Comparing the journal against this ramp shows the samples arrived in
// order, with none missing or repeated.
std::vector<float> ramp(int count) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), 0.0f);
    return values;
}

// For each code, the message must be the same through code(), describeError and what().
TEST(ParlinoError, EachCaseCarriesItsUserVisibleMessage) {
    const std::pair<ParlinoError::Code, const char*> cases[] = {
        {ParlinoError::Code::modelNotLoaded, "Transcription model is not loaded"},
        {ParlinoError::Code::tokenizerUnavailable,
         "Tokenizer unavailable — try re-downloading the model"},
        {ParlinoError::Code::microphoneUnavailable, "Microphone is not available"},
        {ParlinoError::Code::noMicrophoneHardware,
         "No microphone detected. Connect a microphone to use Parlino."},
    };
    for (const auto& [code, message] : cases) {
        const ParlinoError error(code);
        // Going through the std::exception base checks that what() is overridden and that
        // describeError also accepts a plain exception reference.
        const std::exception& thrown = error;
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(describeError(thrown), QString::fromUtf8(message));
        EXPECT_STREQ(thrown.what(), message);
    }
}

// The empty log and zero sleepers show that none of these operations touches a recorder or a
// journal, or starts a timed task, when no recording exists.
TEST_F(EngineTest, OperationsOnAnIdleEngineTouchNothing) {
    finish(engine->cancelParakeetRecording());
    finish(engine->invalidateAudioEngine());
    finish(engine->unloadCurrentEngine());
    EXPECT_THAT(calls->entries(), IsEmpty());
    EXPECT_EQ(clock.sleeperCount(), 0);
}

// In the log, journal1.discard comes before journal2.open, and the second start resumes recorder1
// rather than creating recorder2.
TEST_F(EngineTest, ASecondStartDeletesTheFirstJournalBeforeItOpensItsOwn) {
    finish(startRecording());
    finish(startRecording());
    EXPECT_THAT(calls->entries(),
                ElementsAre("journal1.open@0", "recorder1.start@0", "journal1.discard@200",
                            "journal2.open@200", "recorder1.resume@200"));
    EXPECT_EQ(journals.journal(2)->state(), State::open);
}

// Advancing 4800 ms covers flushes at 2000 and 4000, and each appends 32000 samples. Their total
// of 64000 must equal the ramp.
TEST_F(EngineTest, TheJournalHoldsWhatTheFlushesEveryTwoSecondsDrained) {
    finish(startRecording());
    advance(4800ms);
    finish(engine->unloadCurrentEngine());
    EXPECT_THAT(calls->entriesStartingWith("journal1"),
                ElementsAre("journal1.open@0", "journal1.append 32000@2000",
                            "journal1.append 32000@4000", "journal1.keep@5000"));
    // Contiguous: nothing lost or written twice between the flushes.
    EXPECT_EQ(journals.journal(1)->samples(), ramp(64000));
}

// After unload, recorder(1) is already null, so the recorder was shut down and dropped
// immediately.
TEST_F(EngineTest, UnloadDuringARecordingKeepsTheJournalAndReleasesTheRecorderAtOnce) {
    finish(startRecording());
    advance(1000ms);
    finish(engine->unloadCurrentEngine());
    EXPECT_THAT(calls->entries(), ElementsAre("journal1.open@0", "recorder1.start@0",
                                              "journal1.keep@1200", "recorder1.shutdown@1200"));
    EXPECT_EQ(recorders.recorder(1), nullptr);

    // The journal task has ended, and no recorder is kept for the next recording.
    advance(4000ms);
    // The new start opens journal2 and starts recorder2, and no further journal1 entries appear
    // after 4000 ms, so the first journal task had ended.
    finish(startRecording());
    EXPECT_THAT(calls->entries(), ElementsAre("journal1.open@0", "recorder1.start@0",
                                              "journal1.keep@1200", "recorder1.shutdown@1200",
                                              "journal2.open@5200", "recorder2.start@5200"));
}

// The flush at 2000 drains and appends before the cancel. After that, journal1 is discarded, and
// 6000 ms more brings no appends. recorder1 is paused, not shut down, and is still held.
TEST_F(EngineTest, CancelDeletesTheJournalStopsItsFlushesAndKeepsTheRecorder) {
    finish(startRecording());
    advance(2000ms);
    finish(engine->cancelParakeetRecording());
    advance(6000ms);
    EXPECT_THAT(calls->entries(), ElementsAre("journal1.open@0", "recorder1.start@0",
                                              "recorder1.drain@2000", "journal1.append 32000@2000",
                                              "journal1.discard@2200", "recorder1.pause@2200"));
    EXPECT_NE(recorders.recorder(1), nullptr);
}

// setFailure makes opening a journal fail. The recording still runs with recorder entries only,
// and the failure is logged once under the audio category.
TEST_F(EngineTest, ARecordingWhoseJournalCannotBeOpenedRunsWithoutOne) {
    journals.setFailure(QStringLiteral("No space left on device"));
    finish(startRecording());
    advance(4800ms);
    finish(engine->cancelParakeetRecording());
    EXPECT_THAT(calls->entries(), ElementsAre("recorder1.start@0", "recorder1.pause@5000"));
    EXPECT_EQ(journals.openedCount(), 0);
    EXPECT_THAT(logs.lines(audioCategory),
                Contains("error: Could not open recording journal: No space left on device"));
}

// Cancel pauses recorder1 and invalidate shuts it down, so the next start creates recorder2.
TEST_F(EngineTest, InvalidateDropsTheKeptRecorderSoTheNextStartMakesAFreshOne) {
    finish(startRecording());
    finish(engine->cancelParakeetRecording());
    finish(engine->invalidateAudioEngine());
    EXPECT_EQ(recorders.recorder(1), nullptr);
    finish(startRecording());
    EXPECT_THAT(calls->entriesStartingWith("recorder"),
                ElementsAre("recorder1.start@0", "recorder1.pause@200", "recorder1.shutdown@200",
                            "recorder2.start@200"));
    // Invalidating leaves the journal of a recording alone.
    finish(engine->invalidateAudioEngine());
    // A second invalidate during the new recording does not discard or close journal2.
    EXPECT_EQ(journals.journal(2)->state(), State::open);
}

// Resetting the only strong pointer expires the weak one at once, so the journal task holds no
// strong reference to the engine.
TEST_F(EngineTest, TheJournalTaskDoesNotKeepADestroyedEngineAlive) {
    finish(startRecording());
    std::weak_ptr<TranscriptionEngine> watched = engine;
    engine.reset();
    EXPECT_TRUE(watched.expired());
    advance(4000ms);
    // No sleepers remain, and the journal is releasedOpen rather than discarded, leaving the file
    // in place.
    EXPECT_EQ(clock.sleeperCount(), 0);
    // The open journal is dropped, not deleted: it stays for recovery.
    EXPECT_THAT(calls->entries(),
                ElementsAre("journal1.open@0", "recorder1.start@0", "journal1.releasedOpen@200"));
    EXPECT_EQ(recorders.recorder(1), nullptr);
}

} // namespace
