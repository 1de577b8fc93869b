// Recovery of recordings left in the journal: after the first transducer load from disk, into
// the history and onto the clipboard, announced for 6 s, never pasted.

#include "unit/control/ControllerFixture.h"

#include "audio/RecordingJournal.h"

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using Kind = AppStatus::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

constexpr const char* appStateCategory = "com.parlino.app.AppState";

class Recovery : public ControllerOnFakes {
protected:
    // Leaves a journal on disk as a crash would: two seconds of audio, started `ageSeconds` ago.
    static void leaveJournal(int ageSeconds) {
        RecordingJournal journal(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
        journal.append(std::vector<float>(32'000, 0.05f));
        journal.keep();
    }

    // Launches with one journal whose recognition is held until recognizer().release(); returns
    // once the recovery waits for it.
    AppState& launchWithRecoveryHeld() {
        leaveJournal(60);
        recognizer().queueText(QStringLiteral("recovered words"));
        recognizer().holdNextCall();
        auto& state = makeState();
        state.configure(makeSettings());
        EXPECT_TRUE(waitWhileHeld([this] { return !recognizer().calls().empty(); }, true));
        return state;
    }

    // Processes events until `done` holds, without waiting for the engine's workers (a held
    // recognition keeps one of them busy). When asked, moves the clock to the next deadline of a
    // short wait (a start's checks), never to the recording's limit.
    bool waitWhileHeld(const std::function<bool()>& done, bool moveClock = false) {
        return waitUntil([&] {
            if (done())
                return true;
            const auto delays = clock.remainingDelays();
            if (moveClock && !delays.empty() && delays.front() < std::chrono::minutes(1))
                clock.advance(delays.front());
            return done();
        });
    }

    AppState& launch() {
        auto& state = makeState();
        state.configure(makeSettings());
        runUntil([&] { return !state.modelName().isEmpty(); });
        return state;
    }
};

TEST_F(Recovery, TwoJournalsEnterTheHistoryAndOnlyTheNewerIsCopiedNeverPasted) {
    leaveJournal(120);
    leaveJournal(60);
    recognizer().queueText(QStringLiteral("  first  um recording "));
    recognizer().queueText(QStringLiteral("second recording"));
    auto& state = launch();
    runUntil([&] { return state.status() == AppStatus::plain(Kind::recovered); });

    EXPECT_THAT(state.transcriptionHistory(), ElementsAre("second recording", "first recording"));
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("second recording"));
    EXPECT_EQ(state.statusText(),
              QStringLiteral("Recovered your last recording — copied to clipboard"));
    EXPECT_THAT(logs.messages(appStateCategory),
                Contains(QStringLiteral("Found 2 interrupted recording(s) to recover")));
    EXPECT_TRUE(RecordingJournal::pendingRecoveries().empty());

    advance(5999ms);
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::recovered));
    advance(1ms);
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    advance(2s);
    EXPECT_THAT(callsOf({"clipboard", "paste", "begin typing"}),
                ElementsAre("clipboard:second recording"));
}

// Only a running recording keeps the clipboard and the status line from the recovered text: a
// start still in its checks (here: waiting for the microphone's answer) does not.
TEST_F(Recovery, ARecoveryEndingDuringTheChecksOfAStartIsCopiedAndAnnounced) {
    auto& state = launchWithRecoveryHeld();
    microphone->current = MicrophoneAuthorization::notDetermined;
    microphone->answerDelay = 10s;
    state.startRecording();
    ASSERT_TRUE(waitWhileHeld([&] { return !callsOf({"microphone.request"}).empty(); }));
    recognizer().release();
    runUntil([&] { return !state.transcriptionHistory().isEmpty(); }, 1ms);

    ASSERT_TRUE(starting());
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::recovered));
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("recovered words"));
    EXPECT_THAT(callsOf({"clipboard"}), ElementsAre("clipboard:recovered words"));
    // The start goes on from "recovered" once the microphone answers.
    runUntil([&] { return state.isRecording() && !starting(); });
    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
}

TEST_F(Recovery, ARecoveryEndingDuringARecordingEntersTheHistoryOnly) {
    auto& state = launchWithRecoveryHeld();
    state.startRecording();
    ASSERT_TRUE(waitWhileHeld([&] { return state.isRecording() && !starting(); }, true));
    recognizer().release();
    runUntil([&] { return !state.transcriptionHistory().isEmpty(); }, 1ms);

    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("recovered words")});
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::recording));
    EXPECT_EQ(state.lastTranscription(), QString());
    EXPECT_THAT(callsOf({"clipboard"}), IsEmpty());
    spawn(state.cancelRecording());
    runUntil([&] { return idle(); });
}

TEST_F(Recovery, AJournalWithoutSpeechChangesNeitherClipboardNorStatus) {
    leaveJournal(60);
    recognizer().queueText(QStringLiteral("<|en|> uh "));
    auto& state = launch();
    runUntil([&] { return RecordingJournal::pendingRecoveries().empty(); });
    advance(7s);
    EXPECT_THAT(state.transcriptionHistory(), IsEmpty());
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_THAT(callsOf({"clipboard", "paste"}), IsEmpty());
}

TEST_F(Recovery, WithoutJournalsNothingIsLogged) {
    auto& state = launch();
    advance(7s);
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    for (const QString& line : logs.messages(appStateCategory))
        EXPECT_FALSE(line.startsWith(QStringLiteral("Found"))) << line.toStdString();
}

TEST_F(Recovery, ALaunchLooksOnceEvenAfterALaterLoad) {
    auto& state = launch();
    advance(1s);
    leaveJournal(30); // as if left behind now
    spawn(state.loadModel());
    runUntil([&] { return state.status().kind() == Kind::ready && running.back().isReady(); });
    advance(7s);
    EXPECT_EQ(RecordingJournal::pendingRecoveries().size(), 1u);
    EXPECT_THAT(state.transcriptionHistory(), IsEmpty());
}

} // namespace
