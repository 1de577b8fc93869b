/*
 * Tests the controller directly on EngineTest's fake clock, recorder and journal. The tests cover
 * which statuses allow a recording attempt, timed statuses and their overlapping waits, the
 * history kept in the INI settings file, property change signals, forceStop, and the shortcut's
 * callbacks. makeState registers a fake shortcut first, so the controller starts with the shortcut
 * either grabbed or taken. AppStateTestAccess then sets private state, such as status, live text
 * and recording flags, so that each rule is tested without running a real recording.
 */
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "unit/control/AppStateTestAccess.h"

#include "fakes/FakeDeliveryPlatform.h"
#include "fakes/FakeHotkeyBackend.h"
#include "support/LogCapture.h"
#include "unit/speech/EngineTestFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using parlino::AppState;
using parlino::AppStatus;
using parlino::HotkeyEvent;
using parlino::HotkeyGrabResult;
using parlino::HotkeyManager;
using parlino::testing::FakeHotkeyBackend;
using parlino::testing::LogCapture;
using Kind = parlino::AppStatus::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Access = parlino::AppStateTestAccess;

// Shared plain statuses used as parameters and expectations below.
const AppStatus cancelled = AppStatus::plain(Kind::cancelled);
const AppStatus recovered = AppStatus::plain(Kind::recovered);
const AppStatus recording = AppStatus::plain(Kind::recording);
const AppStatus noSpeech = AppStatus::plain(Kind::noSpeech);

// The tests expect the settings file at this path under the given config home.
QString settingsFileIn(const QString& configHome) {
    return configHome + QStringLiteral("/Parlino/Parlino.conf");
}

// Creates the missing parent folders and truncates any older file. The ASSERT only ends this
// helper, not the test.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// On failure the expectation records the path, and an empty array is returned.
QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Keeps only the permission bits. A regular file with mode 0100600, for example, gives 0600.
mode_t permissionsOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// A controller on the fake clock, with its engine on a fake recorder and journal, its shortcut on
// the recording keyboard backend, and its settings file in a private XDG_CONFIG_HOME. QSettings
// caches files per path within the process, so every fixture uses a folder of its own.
class AppStateTest : public parlino::testing::EngineTest {
protected:
    // Points the settings at the private folder before any controller is made, since makeState
    // reads that file at creation.
    void SetUp() override {
        ASSERT_TRUE(m_configHome.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    }

    // The backend's grab result decides whether registerHotkey succeeds. That happens before the
    // manager is moved into the controller, so the controller is created with the shortcut's state
    // already settled. The raw pointers are taken before the moves and stay valid while m_state
    // owns them. A second call replaces the controller along with both pointers.
    AppState& makeState(bool shortcutRegistered = true) {
        auto backend = std::make_unique<FakeHotkeyBackend>();
        backend->grabResult =
            shortcutRegistered ? HotkeyGrabResult::grabbed : HotkeyGrabResult::taken;
        m_keyboard = backend.get();
        auto manager = std::make_unique<HotkeyManager>(std::move(backend));
        manager->registerHotkey();
        m_shortcut = manager.get();
        m_state = std::make_unique<AppState>(AppState::Components{
            .transcriptionEngine = engine,
            .hotkeyManager = std::move(manager),
            .deliveryPlatform = std::make_unique<parlino::testing::FakeDeliveryPlatform>(calls),
            .clock = &clock});
        return *m_state;
    }

    QString settingsFile() const { return settingsFileIn(m_configHome.path()); }

    // Private config home, removed with the fixture.
    QTemporaryDir m_configHome;
    // Non-owning; owned through the controller's hotkey manager.
    FakeHotkeyBackend* m_keyboard = nullptr;
    // Non-owning; the manager given to the controller.
    HotkeyManager* m_shortcut = nullptr;
    std::unique_ptr<AppState> m_state;
};

// --- Status rules --------------------------------------------------------------------------

struct AttemptCase {
    // Status set directly before canAttempt is read.
    AppStatus status;
    // Expected canAttempt for that status.
    bool canAttempt;
};

class CanAttempt : public AppStateTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(CanAttempt, FollowsTheStatus) {
    auto& state = makeState();
    Access::setStatus(state, GetParam().status);
    EXPECT_EQ(state.canAttempt(), GetParam().canAttempt);
}

// Attempts are allowed in ready, error, noInputDevice, cancelled, noSpeech and recovered. They are
// refused while loading, downloading, lacking access, in the default status, or while a recording
// is running, finishing or refining. Each case is named after its status kind.
INSTANTIATE_TEST_SUITE_P(
    EveryCase, CanAttempt,
    ::testing::Values(
        AttemptCase{AppStatus::needsModelDownload(QStringLiteral("m")), false},
        AttemptCase{AppStatus::loadingModel(QStringLiteral("m")), false},
        AttemptCase{AppStatus::downloading(QStringLiteral("m"), 0.5), false},
        AttemptCase{AppStatus::ready(QStringLiteral("m")), true},
        AttemptCase{AppStatus::error(QStringLiteral("x")), true}, AttemptCase{AppStatus(), false},
        AttemptCase{AppStatus::plain(Kind::needsAccessibility), false},
        AttemptCase{AppStatus::plain(Kind::needsMicrophone), false},
        AttemptCase{AppStatus::plain(Kind::noInputDevice), true}, AttemptCase{recording, false},
        AttemptCase{AppStatus::plain(Kind::finishing), false},
        AttemptCase{AppStatus::plain(Kind::refining), false}, AttemptCase{cancelled, true},
        AttemptCase{noSpeech, true}, AttemptCase{recovered, true}),
    [](const auto& info) { return AppStatus::kindName(info.param.status.kind()).toStdString(); });

TEST_F(AppStateTest, StartsInStartingAndIdlesByTheShortcutRegistration) {
    auto& state = makeState();
    // A new controller starts in the default status, not in ready.
    EXPECT_EQ(state.status(), AppStatus());
    // readyStatus follows the shortcut's registration: ready with an empty model name while
    // registered, needsAccessibility once it is lost.
    EXPECT_EQ(state.readyStatus(), AppStatus::ready({}));
    m_shortcut->unregister();
    EXPECT_EQ(state.readyStatus(), AppStatus::plain(Kind::needsAccessibility));
}

// --- Transient statuses on the fake clock --------------------------------------------------

struct TransientCase {
    AppStatus status;
    std::chrono::milliseconds wait;
    bool shortcutRegistered;
};

class TransientStatus : public AppStateTest, public ::testing::WithParamInterface<TransientCase> {};

// The status shows at once. It still shows 1 ms before its wait ends, with the task unfinished. At
// the wait's end it becomes readyStatus and the task finishes.
TEST_P(TransientStatus, ReturnsToTheReadyStatusAfterItsWaitAndOnlyThenFinishes) {
    auto& state = makeState(GetParam().shortcutRegistered);
    auto task = Access::showTransientStatus(state, GetParam().status, GetParam().wait);
    EXPECT_EQ(state.status(), GetParam().status);

    clock.advance(GetParam().wait - 1ms);
    EXPECT_EQ(state.status(), GetParam().status);
    EXPECT_FALSE(task.isReady());

    clock.advance(1ms);
    EXPECT_EQ(state.status(), state.readyStatus());
    EXPECT_EQ(state.status().kind(),
              GetParam().shortcutRegistered ? Kind::ready : Kind::needsAccessibility);
    EXPECT_TRUE(task.isReady());
}

INSTANTIATE_TEST_SUITE_P(
    TheControllersWaits, TransientStatus,
    ::testing::Values(TransientCase{AppStatus::plain(Kind::noInputDevice), 1s, true},
                      TransientCase{cancelled, 1s, true}, TransientCase{noSpeech, 2s, true},
                      TransientCase{AppStatus::error(QStringLiteral("failed")), 3s, true},
                      TransientCase{recovered, 6s, true}, TransientCase{cancelled, 1s, false}));

TEST_F(AppStateTest, AnOverlappingTransientOwnsTheReturnAndTheOlderWaitLeavesLaterStatusesAlone) {
    auto& state = makeState();
    // Timeline: recovered at 0 s for 6 s, recording at 1 s, cancelled at 2 s for 1 s.
    auto recoveredShown = Access::showTransientStatus(state, recovered, 6s);
    clock.advance(1s);
    Access::setStatus(state, recording); // a recording starts during "recovered"
    clock.advance(1s);
    auto cancelShown = Access::showTransientStatus(state, cancelled, 1s);

    clock.advance(1s); // 3 s: the cancel's wait ends
    EXPECT_TRUE(cancelShown.isReady());
    // The cancel's wait, the newest, returns the status to ready.
    EXPECT_EQ(state.status(), AppStatus::ready({}));

    clock.advance(1s);
    Access::setStatus(state, recording); // the next recording
    // Recovered's wait ends at 6 s but leaves the later recording status alone.
    clock.advance(2s);                   // 6 s: the recovered wait ends
    EXPECT_TRUE(recoveredShown.isReady());
    EXPECT_EQ(state.status(), recording);
}

// recovered is shown at 0 s, recording is set at 2 s, and recovered's wait ends at 6 s without
// overwriting recording.
TEST_F(AppStateTest, ATransientNeverOverwritesAStatusSetDuringItsWait) {
    auto& state = makeState();
    auto shown = Access::showTransientStatus(state, recovered, 6s);
    clock.advance(2s);
    Access::setStatus(state, recording);
    clock.advance(4s);
    EXPECT_TRUE(shown.isReady());
    EXPECT_EQ(state.status(), recording);
}

// noSpeech is shown at 0 s and again at 1 s. At 2 s the first wait ends but noSpeech stays. At 3 s
// the second wait returns to ready.
TEST_F(AppStateTest, TheSameTransientShownAgainRestartsItsWait) {
    auto& state = makeState();
    auto first = Access::showTransientStatus(state, noSpeech, 2s);
    clock.advance(1s);
    auto second = Access::showTransientStatus(state, noSpeech, 2s);
    clock.advance(1s); // the first wait ends
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(state.status(), noSpeech);
    clock.advance(1s);
    EXPECT_EQ(state.status(), AppStatus::ready({}));
}

// --- History -------------------------------------------------------------------------------

struct StoredHistoryCase {
    // Suffix of the instantiated test's name.
    const char* label;
    // Settings file contents written before the controller is made.
    QByteArray ini;
    // History expected from that file.
    QStringList history;
};

class StoredHistory : public AppStateTest,
                      public ::testing::WithParamInterface<StoredHistoryCase> {};

// The file is written before makeState, so the history comes from the file read at creation.
TEST_P(StoredHistory, IsLoadedAtCreation) {
    writeFile(settingsFile(), GetParam().ini);
    auto& state = makeState();
    EXPECT_EQ(state.transcriptionHistory(), GetParam().history);
}

INSTANTIATE_TEST_SUITE_P(
    IniForms, StoredHistory,
    ::testing::Values(
        StoredHistoryCase{"absent", "[General]\nhotkeyKeyCode=49\n", {}},
        StoredHistoryCase{
            "oneEntryReadsBackAsAString", "[General]\ntranscriptionHistory=hello\n", {"hello"}},
        StoredHistoryCase{"threeEntries",
                          "[General]\ntranscriptionHistory=newest, middle, oldest\n",
                          {"newest", "middle", "oldest"}},
        StoredHistoryCase{"quotedCommas",
                          "[General]\ntranscriptionHistory=\"yes, please\", no\n",
                          {"yes, please", "no"}},
        StoredHistoryCase{"emptyList", "[General]\ntranscriptionHistory=@Invalid()\n", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Four stored entries plus three additions make seven, trimmed to five, newest first: five, five,
// tricky, four, three. The duplicate "five" is kept, and "two" and "one" fall off.
TEST_F(AppStateTest, HistoryKeepsTheFiveNewestWithDuplicatesAndSurvivesARestart) {
    writeFile(settingsFile(),
              "[General]\ntranscriptionHistory=four, three, two, one\nhotkeyKeyCode=49\n");
    auto& state = makeState();
    QSignalSpy changed(&state, &AppState::transcriptionHistoryChanged);
    // The entry holds quotes, a comma, an @, a newline, non-ASCII letters and edge spaces, and
    // must read back unchanged.
    const QString tricky = QStringLiteral(" \"quoted\", with comma @at\nnew line — ünï ");
    state.addToHistory(tricky);
    state.addToHistory(QStringLiteral("five"));
    state.addToHistory(QStringLiteral("five"));
    // Each addition emits one change signal.
    EXPECT_EQ(changed.count(), 3);
    const QStringList expected = state.transcriptionHistory();
    EXPECT_THAT(expected, ElementsAre("five", "five", tricky, "four", "three"));

    // The file is readable only by its owner, and so is its folder.
    EXPECT_EQ(permissionsOf(settingsFile()), 0600u);
    EXPECT_EQ(permissionsOf(QFileInfo(settingsFile()).absolutePath()), 0700u);
    // What is on disk, read by a new process's view of a copy of the file; other keys stay.
    QTemporaryDir nextLaunch;
    // The file is copied to a new config home, so that the reload does not go through the per-path
    // cache QSettings keeps within the process.
    writeFile(settingsFileIn(nextLaunch.path()), readFile(settingsFile()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(nextLaunch.path()));
    // This makeState replaces the first controller and reads the copied file.
    EXPECT_EQ(makeState().transcriptionHistory(), expected);
    // settingsFile still names the first folder, whose other keys the history writes left in
    // place.
    EXPECT_THAT(readFile(settingsFile()).toStdString(), ::testing::HasSubstr("hotkeyKeyCode=49"));
}

// A single entry holding a comma must come back as one entry, not be split into "one" and "two".
TEST_F(AppStateTest, AOneEntryHistoryWithACommaStaysOneEntry) {
    auto& state = makeState();
    state.addToHistory(QStringLiteral("one, two"));
    QTemporaryDir nextLaunch;
    writeFile(settingsFileIn(nextLaunch.path()), readFile(settingsFile()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(nextLaunch.path()));
    EXPECT_THAT(makeState().transcriptionHistory(), ElementsAre("one, two"));
}

TEST_F(AppStateTest, ClearedHistoryIsGoneFromTheFileAndTheNextLaunch) {
    writeFile(settingsFile(), "[General]\ntranscriptionHistory=a, b\nhotkeyKeyCode=49\n");
    auto& state = makeState();
    QSignalSpy changed(&state, &AppState::transcriptionHistoryChanged);
    // The second clear finds nothing to remove and emits no signal.
    state.clearHistory();
    state.clearHistory();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_THAT(state.transcriptionHistory(), IsEmpty());
    const QByteArray onDisk = readFile(settingsFile());
    // The history key is removed from the file while the other key stays.
    EXPECT_THAT(onDisk.toStdString(), ::testing::Not(::testing::HasSubstr("transcriptionHistory")));
    EXPECT_THAT(onDisk.toStdString(), ::testing::HasSubstr("hotkeyKeyCode=49"));
}

// --- Views' operations and change signals ---------------------------------------------------

TEST_F(AppStateTest, PropertiesNotifyOnlyRealChanges) {
    auto& state = makeState();
    QSignalSpy status(&state, &AppState::statusChanged);
    QSignalSpy liveText(&state, &AppState::liveTextChanged);
    // The second identical status emits nothing, and a progress change alone emits again, giving
    // 2. The same holds for live text, giving 1.
    Access::setStatus(state, AppStatus::downloading(QStringLiteral("m"), 0.1));
    Access::setStatus(state, AppStatus::downloading(QStringLiteral("m"), 0.1));
    Access::setStatus(state, AppStatus::downloading(QStringLiteral("m"), 0.2));
    Access::setLiveText(state, QStringLiteral("hello"));
    Access::setLiveText(state, QStringLiteral("hello"));
    EXPECT_EQ(status.count(), 2);
    EXPECT_EQ(liveText.count(), 1);

    // Views read the status through the meta-object.
    EXPECT_EQ(state.property("statusText").toString(), QStringLiteral("Downloading m... 20%"));
    EXPECT_EQ(state.property("statusKind").value<AppStatus::Kind>(), Kind::downloading);
    EXPECT_EQ(state.property("statusName").toString(), QStringLiteral("m"));
    EXPECT_DOUBLE_EQ(state.property("statusProgress").toDouble(), 0.2);
    EXPECT_TRUE(state.property("cloudCleanupMessage").isNull());
    EXPECT_TRUE(state.property("cloudCleanupRemainingUSD").isNull());
    EXPECT_EQ(state.property("availableMicrophones").toList(), QVariantList());
}

TEST_F(AppStateTest, DismissingTheFeedbackLineStopsItsTimerAndClearsIt) {
    auto& state = makeState();
    QSignalSpy message(&state, &AppState::cloudCleanupMessageChanged);
    state.dismissCloudCleanupMessage(); // nothing shown: no change
    EXPECT_EQ(message.count(), 0);

    // Showing the line and dismissing it each emit once, giving the 2 below.
    Access::showCloudCleanupMessage(state, QStringLiteral("line"));
    EXPECT_EQ(state.property("cloudCleanupMessage").toString(), QStringLiteral("line"));
    state.dismissCloudCleanupMessage();
    EXPECT_EQ(message.count(), 2);
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
    ASSERT_TRUE(Access::feedbackTask(state).has_value()); // the field keeps the cancelled task
    EXPECT_TRUE(Access::feedbackTask(state)->isCancelled());
}

TEST_F(AppStateTest, ForceStopWhileIdleDoesNothing) {
    auto& state = makeState();
    Access::setStatus(state, AppStatus::ready({}));
    // Idle: the task is finished at once, and no wait was started on the clock.
    auto task = state.forceStop();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(state.status(), AppStatus::ready({}));
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(AppStateTest, ForceStopDuringARecordingCancelsItAndFinishesAfterTheCancelledStatus) {
    auto& state = makeState();
    finish(startRecording()); // the engine records with journal1 and recorder1
    // The recording's state is set directly to match the running engine.
    Access::setStatus(state, recording);
    Access::setRecording(state, true, false);
    Access::setLiveText(state, QStringLiteral("partial"));
    // Only the calls made by forceStop are kept.
    calls->restart();

    auto task = state.forceStop();
    settle();
    // The engine deleted the recording's journal and paused capture.
    EXPECT_THAT(calls->entries(), ElementsAre("journal1.discard@0", "recorder1.pause@0"));
    EXPECT_EQ(state.status(), cancelled);
    EXPECT_TRUE(state.liveText().isEmpty());
    EXPECT_TRUE(state.isRecording()); // until the final clean-up after the wait
    EXPECT_TRUE(m_shortcut->isRecording());

    // After cancelled's 1 s wait, the clean-up ends the recording in both the controller and the
    // shortcut manager, and the transition is over.
    advance(1s);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(state.status(), AppStatus::ready({}));
    EXPECT_FALSE(state.isRecording());
    EXPECT_FALSE(m_shortcut->isRecording());
    EXPECT_FALSE(Access::isTransitioning(state));
}

TEST_F(AppStateTest, ForceStopDuringAStopLeavesTheStopRunning) {
    auto& state = makeState();
    // A stop is running: finishing, with the recording and transitioning flags set.
    const auto finishing = AppStatus::plain(Kind::finishing);
    Access::setStatus(state, finishing);
    Access::setRecording(state, true, true);
    // forceStop finishes at once and touches neither the status nor the flags.
    auto task = state.forceStop();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(state.status(), finishing);
    EXPECT_TRUE(state.isRecording());
    EXPECT_TRUE(Access::isTransitioning(state));
}

// --- Shortcut wiring -----------------------------------------------------------------------

TEST_F(AppStateTest, ShortcutActionsOnlyScheduleTheControllersOperations) {
    auto& state = makeState();
    // The callbacks have to be set up before the shortcut's keys reach the controller.
    state.setupHotkeyCallbacks();
    Access::setStatus(state, recording);
    Access::setRecording(state, true, false);

    // Escape while recording, as the keyboard delivers it.
    EXPECT_TRUE(m_keyboard->deliver({HotkeyEvent::Type::keyDown, 53, 0, false, false}));
    EXPECT_EQ(state.status(), recording); // nothing ran on the keyboard's side
    // The scheduled cancel runs only when events are processed.
    settle();
    EXPECT_EQ(state.status(), cancelled);
    // Cancelled's 1 s wait ends the recording.
    advance(1s);
    EXPECT_FALSE(state.isRecording());
}

// The logging category of the controller.
constexpr const char* appStateCategory = "com.parlino.app.AppState";

TEST_F(AppStateTest, AShortcutPressReachesStartRecordingWhichHoldsItsGuard) {
    auto& state = makeState();
    state.setupHotkeyCallbacks();
    LogCapture log;
    // Option+Space, the default shortcut, while the first model load has not decided yet.
    EXPECT_TRUE(m_keyboard->deliver({HotkeyEvent::Type::keyDown, 49, 0x80000, false, false}));
    // Runs the scheduled startRecording without moving the clock.
    clock.settle();
    EXPECT_THAT(
        log.messages(appStateCategory),
        ::testing::Contains(QStringLiteral(
            "startRecording blocked: canAttempt=false, isRecording=false, starting=false")));
    // The guard refuses the start: the status stays the default one and only the log line records
    // the attempt.
    EXPECT_EQ(state.status(), AppStatus());
}

} // namespace
