// AI Polish in the controller on fakes and the fake clock: a dictation's stop with the clean-up
// service answering in time, late, failing or rejecting, the allowance figures and marker,
// switching polish on and off, skips (Return, Force Stop) and overlapping polishes.

#include "unit/control/ControllerFixture.h"

#include "cloud/CloudCleanupError.h"
#include "common/SettingsFile.h"
#include "control/DeviceIdentity.h"
#include "control/VirtualKey.h"
#include "support/LogCapture.h"

#include <QSettings>

#include <deque>
#include <variant>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using Kind = AppStatus::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every polishing controller is given this key, and requests are checked to carry it.
const QString accountKey = QStringLiteral("acct-7f3c-secret");
// Exact user-facing texts. The tests compare whole strings, so any wording change must be made
// here as well.
const QString fallbackLine = QStringLiteral("AI polish unavailable — local text pasted.");
const QString switchedToLocal = QStringLiteral("Quota reached. Switched to Local.");
const QString refusal = QStringLiteral("Quota reached. AI Polish will be available next month.");

// The allowance defaults to 5.0; passing std::nullopt leaves it out of the answer.
CloudCleanupResult answer(const QString& text, double remaining,
                          std::optional<double> allowance = 5.0) {
    return {.text = text, .remainingUSD = remaining, .monthlyAllowanceUSD = allowance};
}

// Every rejection carries the message "Request refused", which is what the failure log line ends
// with.
std::exception_ptr rejected(std::optional<QString> code) {
    return std::make_exception_ptr(
        CloudCleanupError::rejected(std::move(code), QStringLiteral("Request refused")));
}

// The clean-up service: each call takes the next scripted answer, which settles `after` on the
// fake clock with a result or a failure. Records what each call was given.
class FakeCleanupService {
public:
    struct Scripted {
        std::chrono::milliseconds after;
        std::variant<CloudCleanupResult, std::exception_ptr> outcome;
    };
    struct Request {
        QString text, key, deviceID;
    };

    // Answers only settle when this clock is advanced, so tests control exactly when the service
    // replies.
    explicit FakeCleanupService(FakeClock& clock)
        : m_clock(clock) {}

    // The lambda captures this, so the service must outlive any controller holding the call. The
    // fixture owns both for the whole test.
    AppState::CloudCleanupCall call() {
        return [this](QString text, QString key, QString deviceID) {
            return respond(std::move(text), std::move(key), std::move(deviceID));
        };
    }

    // The request is recorded before anything else, so even a call with no scripted answer appears
    // in requests.
    QCoro::Task<CloudCleanupResult> respond(QString text, QString key, QString deviceID) {
        requests.push_back({text, key, deviceID});
        // With nothing scripted, a call fails as unavailable. Tests that expect no call at all
        // check requests instead of relying on this.
        if (script.empty())
            throw CloudCleanupError::unavailable();
        // Copied before pop_front, so answers are used strictly in the order they were pushed.
        const Scripted next = script.front();
        script.pop_front();
        // The outcome settles only after `after` of fake time, which lets tests place it before or
        // after the controller's deadline.
        co_await m_clock.sleep(next.after, {});
        if (const auto* failure = std::get_if<std::exception_ptr>(&next.outcome))
            std::rethrow_exception(*failure);
        co_return std::get<CloudCleanupResult>(next.outcome);
    }

    std::deque<Scripted> script;
    std::vector<Request> requests;

private:
    FakeClock& m_clock;
};

// Fixture for the AI Polish tests. It wires the scripted service into the controller and drives
// dictations on the fake clock.
class Polish : public ControllerOnFakes {
public:
    // Installed before any controller is built. Tests that clear cloudCleanup do so before
    // makePolishing, so the controller sees no service.
    Polish() { cloudCleanup = service.call(); }

    // A configured controller with AI Polish on and an account key.
    AppState& makePolishing() {
        // The setting is enabled before configure and the key is set after it, so polishing is
        // already on for the first dictation.
        makeSettings().setCloudCleanupEnabled(true);
        auto& controller = makeConfigured();
        controller.setAccountKey(accountKey);
        return controller;
    }

    // Records `spoken` and stops; returns once the stop waits for the service (or is done).
    void dictate(const QString& spoken) {
        recognizer().queueText(spoken);
        // Two seconds of recording follow, so every dictate call moves fake time forward by 2 s
        // before the stop.
        startRecording();
        advance(2s);
        calls->restart();
        spawn(state->stopRecordingAndPaste());
        // Stops when the service has received the text, or at once when no polish is sent (polish
        // off, no key, quota reached).
        runUntil([&] { return !service.requests.empty() || idle(); }, 1min);
        settle();
    }

    // Lets `duration` of fake time pass in deadline order.
    void pass(std::chrono::milliseconds duration) { advance(duration); }

    // The settings file the controller keeps the allowance marker in.
    std::unique_ptr<QSettings> settingsStore() const { return settingsfile::open(); }

    // Shares the fixture's clock, so pass() and advance() settle its answers in deadline order
    // together with the controller's timers.
    FakeCleanupService service{clock};
};

TEST_F(Polish, AnAnswerInTimeIsPastedAfterTheLocalTextWithBothInTheHistory) {
    auto& state = makePolishing();
    service.script.push_back({1s, answer(QStringLiteral("Hello, world."), 4.5)});
    dictate(QStringLiteral("hello world"));

    // Waiting: the status, both flags and the overlay belong to the polish.
    EXPECT_EQ(state.status(), plain(Kind::refining));
    EXPECT_TRUE(state.isCloudCleanupRunning());
    EXPECT_TRUE(shortcut->isProcessing());
    EXPECT_TRUE(overlay->isShown());
    // The local text is already on the clipboard while the controller waits for the polish.
    EXPECT_EQ(delivery->clipboardText(), QStringLiteral("hello world"));
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].text, QStringLiteral("hello world"));
    EXPECT_EQ(service.requests[0].key, accountKey);
    EXPECT_EQ(service.requests[0].deviceID, DeviceIdentity::deviceID());

    // Exactly the scripted second, so the answer arrives before the deadline.
    pass(1s);
    runUntil([&] { return idle(); });
    advance(2s); // the delivery's own waits
    // Newest first: the polished text is followed by the local text it replaced.
    EXPECT_EQ(state.transcriptionHistory(),
              (QStringList{QStringLiteral("Hello, world."), QStringLiteral("hello world")}));
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("Hello, world."));
    // The clipboard is written twice but only one paste is sent, after the polished text.
    EXPECT_EQ(callsOf({"clipboard", "paste"}),
              (std::vector<std::string>{"clipboard:hello world", "clipboard:Hello, world.",
                                        "paste:Ctrl+V"}));
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_FALSE(state.isCloudCleanupRunning());
    EXPECT_FALSE(shortcut->isProcessing());
    EXPECT_FALSE(overlay->isShown());
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), 4.5);
    EXPECT_EQ(state.cloudCleanupAllowanceUSD(), 5.0);
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
}

TEST_F(Polish, AnAnswerIdenticalToTheLocalTextAddsOneHistoryEntry) {
    auto& state = makePolishing();
    service.script.push_back({200ms, answer(QStringLiteral("hello world"), 4.5)});
    dictate(QStringLiteral("hello world"));
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("hello world")});
}

// The deadline is three seconds after the request. The answer takes five, so the local text is
// delivered alone.
TEST_F(Polish, ALateAnswerLeavesTheLocalTextAtThreeSecondsAndOnlyUpdatesTheFigures) {
    auto& state = makePolishing();
    service.script.push_back({5s, answer(QStringLiteral("Hello, world."), 3.25, 10.0)});
    dictate(QStringLiteral("hello world"));

    // One millisecond short of the deadline, the controller is still refining.
    pass(2999ms);
    EXPECT_EQ(state.status(), plain(Kind::refining));
    pass(1ms);
    settle();
    EXPECT_TRUE(idle());
    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("hello world")});
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("hello world"));
    EXPECT_FALSE(shortcut->isProcessing());
    // No figures are shown until the late answer actually arrives.
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), std::nullopt);

    pass(2s); // the answer arrives
    settle();
    // At five seconds the late answer sets the figures but changes neither the history nor the
    // paste.
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), 3.25);
    EXPECT_EQ(state.cloudCleanupAllowanceUSD(), 10.0);
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("hello world")});
    EXPECT_EQ(callsOf({"paste"}), std::vector<std::string>{"paste:Ctrl+V"});
}

// --- Failures --------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::exception_ptr failure;
    // Must equal the exception's message, because the log assertion builds the expected line from
    // it.
    const char* logged; // the failure's description in the log line
};

class PolishFailure : public Polish, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PolishFailure, PastesTheLocalTextAndShowsTheFallbackForEightSeconds) {
    LogCapture log;
    auto& state = makePolishing();
    state.setCloudCleanupEnabled(true);
    service.script.push_back({500ms, GetParam().failure});
    dictate(QStringLiteral("hello world"));
    pass(500ms);
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("hello world")});
    EXPECT_EQ(state.cloudCleanupMessage(), fallbackLine);
    // An ordinary failure neither flags the quota nor switches polish off, and it sets no figures.
    EXPECT_FALSE(state.isCloudCleanupQuotaReached());
    EXPECT_TRUE(settings->cloudCleanupEnabled());
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), std::nullopt);
    EXPECT_THAT(log.lines("com.parlino.app.AppState"),
                Contains(std::string("error: Cloud cleanup failed; using local transcript: ") +
                         GetParam().logged));

    // The fallback line lasts eight seconds: it is still shown at 7999 ms and gone after 1 ms
    // more.
    pass(7999ms);
    EXPECT_EQ(state.cloudCleanupMessage(), fallbackLine);
    pass(1ms);
    settle();
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
}

// A rejection coded invalid_license is an ordinary failure here, unlike the
// monthly_allowance_reached code in the quota cases.
INSTANTIATE_TEST_SUITE_P(
    Failures, PolishFailure,
    ::testing::Values(
        FailureCase{"otherRejection", rejected(QStringLiteral("invalid_license")),
                    "Request refused"},
        FailureCase{"rejectionWithoutCode", rejected(std::nullopt), "Request refused"},
        FailureCase{"unavailable", std::make_exception_ptr(CloudCleanupError::unavailable()),
                    "Cloud cleanup is temporarily unavailable."},
        FailureCase{"transport",
                    std::make_exception_ptr(CloudTransportError(
                        CloudTransportError::Reason::network, QNetworkReply::ConnectionRefusedError,
                        QStringLiteral("Connection refused"))),
                    "Connection refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// dictate adds 2 s of recording, so the second failure lands about 5.1 s after the first. After a
// further 7 s the first line's eight seconds are over, and the second line's end one second later.
TEST_F(Polish, ASecondFailureWithinTheEightSecondsRestartsThem) {
    auto& state = makePolishing();
    service.script.push_back({100ms, rejected(std::nullopt)});
    service.script.push_back({100ms, rejected(std::nullopt)});
    dictate(QStringLiteral("first take"));
    pass(100ms);
    runUntil([&] { return idle(); });
    EXPECT_EQ(state.cloudCleanupMessage(), fallbackLine);

    pass(3s); // the first line has 5 s left
    dictate(QStringLiteral("second take"));
    pass(100ms);
    runUntil([&] { return idle(); });
    pass(7s); // past the first line's end, within the second's
    EXPECT_EQ(state.cloudCleanupMessage(), fallbackLine);
    pass(1s);
    settle();
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
}

// The rejection comes at 4 s, after the 3 s deadline has already delivered the local text, so no
// fallback line appears.
TEST_F(Polish, AFailureAfterTheDeadlineShowsNothing) {
    auto& state = makePolishing();
    service.script.push_back({4s, rejected(std::nullopt)});
    dictate(QStringLiteral("hello world"));
    runUntil([&] { return idle(); });
    pass(2s);
    settle();
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
}

// --- The allowance ---------------------------------------------------------------------------

struct QuotaCase {
    const char* name;
    std::variant<CloudCleanupResult, std::exception_ptr> outcome;
    double remainingShown;
    // std::nullopt when the rejection carried no allowance figure.
    std::optional<double> allowanceShown;
};

class QuotaReached : public Polish, public ::testing::WithParamInterface<QuotaCase> {};

// A zero or negative remainder, or a rejection coded monthly_allowance_reached, all flag the
// quota, turn the setting off and show the switched-to-Local line.
TEST_P(QuotaReached, SwitchesToLocalAndRefusesToSwitchBackUntilTheNextMonth) {
    auto& state = makePolishing();
    service.script.push_back({300ms, GetParam().outcome});
    dictate(QStringLiteral("hello world"));
    pass(300ms);
    runUntil([&] { return idle(); });
    EXPECT_TRUE(state.isCloudCleanupQuotaReached());
    EXPECT_FALSE(settings->cloudCleanupEnabled());
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), GetParam().remainingShown);
    EXPECT_EQ(state.cloudCleanupAllowanceUSD(), GetParam().allowanceShown);
    EXPECT_EQ(state.cloudCleanupMessage(), switchedToLocal);
    pass(20s); // the quota line has no timer
    EXPECT_EQ(state.cloudCleanupMessage(), switchedToLocal);

    // The marker outlives the controller: a new one with the same key knows it.
    state.setAccountKey({});
    EXPECT_FALSE(state.isCloudCleanupQuotaReached());
    state.setAccountKey(accountKey);
    EXPECT_TRUE(state.isCloudCleanupQuotaReached());

    // Later in the same UTC month: refused, stays off.
    wallClock = QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59), Qt::UTC);
    // Re-enabling within the same UTC month is refused: the setting stays off and the refusal line
    // replaces the quota line.
    state.setCloudCleanupEnabled(true);
    EXPECT_EQ(state.cloudCleanupMessage(), refusal);
    EXPECT_FALSE(settings->cloudCleanupEnabled());

    // No polish is attempted while the quota is reached, even with the setting forced on.
    settings->setCloudCleanupEnabled(true);
    dictate(QStringLiteral("another one"));
    runUntil([&] { return idle(); });
    // The count stays at one, from the first dictation only.
    EXPECT_EQ(service.requests.size(), 1u);
    // Put back to off so the final steps show that enabling works again.
    settings->setCloudCleanupEnabled(false);

    // The next month: the refresh clears the flag and the quota message.
    wallClock = QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC);
    // The flag only clears when the refresh reads the new month, not on its own.
    state.refreshCloudCleanupQuotaState();
    EXPECT_FALSE(state.isCloudCleanupQuotaReached());
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
    state.setCloudCleanupEnabled(true);
    EXPECT_TRUE(settings->cloudCleanupEnabled());
}

// A remainder of 0.0 and one of -0.01 both count as reached. The coded rejection shows a remainder
// of 0.0 and no allowance.
INSTANTIATE_TEST_SUITE_P(
    Allowance, QuotaReached,
    ::testing::Values(
        QuotaCase{"remainderZero", answer(QStringLiteral("Hello."), 0.0, 5.0), 0.0, 5.0},
        QuotaCase{"remainderNegative", answer(QStringLiteral("Hello."), -0.01, 5.0), -0.01, 5.0},
        QuotaCase{"allowanceRejection", rejected(QStringLiteral("monthly_allowance_reached")), 0.0,
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Polish, ConfigureReadsAMarkerOfThisMonthForTheKey) {
    auto& settingsRef = makeSettings();
    settingsRef.setCloudCleanupEnabled(true);
    auto& controller = makeState();
    controller.setAccountKey(accountKey);
    // The marker is written after the key is set but before configure, and is only picked up when
    // configure runs.
    CloudCleanupQuotaStore(*settingsStore()).markReached(accountKey, wallClock);
    EXPECT_FALSE(controller.isCloudCleanupQuotaReached());
    controller.configure(settingsRef);
    EXPECT_TRUE(controller.isCloudCleanupQuotaReached());
    EXPECT_FALSE(AppStateTestAccess::isCloudPolishEnabled(controller));
}

TEST_F(Polish, ASuccessWithARemainderClearsTheMarkerOfTheKey) {
    auto& state = makePolishing();
    // Polish is turned off first, so that turning it back on below goes through the marker check.
    state.setCloudCleanupEnabled(false);
    // A marker of last month for this key does not count, and a success removes it.
    CloudCleanupQuotaStore(*settingsStore()).markReached(accountKey, wallClock.addMonths(-1));
    state.setCloudCleanupEnabled(true);
    service.script.push_back({100ms, answer(QStringLiteral("Fine."), 1.0)});
    dictate(QStringLiteral("fine"));
    pass(100ms);
    runUntil([&] { return idle(); });
    // A successful answer with money left removes the stored marker entry altogether.
    EXPECT_FALSE(settingsStore()->contains(CloudCleanupQuotaStore::fingerprintKey));
}

// --- Switching and skipping ------------------------------------------------------------------

TEST_F(Polish, SwitchingOffDuringAPolishPastesTheLocalTextAtOnceAndTheLateAnswerShowsNothing) {
    auto& state = makePolishing();
    service.script.push_back({2s, rejected(std::nullopt)});
    dictate(QStringLiteral("hello world"));
    // Switching off while waiting delivers the local text at once, without waiting for the
    // deadline.
    state.setCloudCleanupEnabled(false);
    settle();
    EXPECT_TRUE(idle());
    EXPECT_FALSE(shortcut->isProcessing());
    EXPECT_FALSE(state.isCloudCleanupRunning());
    EXPECT_EQ(state.lastTranscription(), QStringLiteral("hello world"));
    // The rejection still arrives after 2 s, but a polish that was switched off shows no fallback
    // line.
    pass(2s);
    settle();
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
}

TEST_F(Polish, SwitchingOffDuringAPolishStillCountsItsFigures) {
    auto& state = makePolishing();
    service.script.push_back({2s, answer(QStringLiteral("Hello, world."), 2.0)});
    dictate(QStringLiteral("hello world"));
    // Switching off drops the polished text, yet the answer still updates the remaining figure
    // when it comes.
    state.setCloudCleanupEnabled(false);
    settle();
    EXPECT_TRUE(idle());
    pass(2s);
    settle();
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), 2.0);
    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("hello world")});
}

struct SkipCase {
    const char* name;
    std::function<void(Polish&)> skip;
};

class SkipDuringPolish : public Polish, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipDuringPolish, DeliversTheLocalTextAtOnceAndTheLaterAnswerOnlyCounts) {
    auto& state = makePolishing();
    service.script.push_back({2s, answer(QStringLiteral("Hello, world."), 1.5)});
    dictate(QStringLiteral("hello world"));
    // Ensures each skip acts on a polish that is really in progress.
    ASSERT_TRUE(shortcut->isProcessing());
    GetParam().skip(*this);
    settle();
    EXPECT_TRUE(idle());
    // One second for the delivery, still a second before the answer is due.
    advance(1s); // the delivery's own waits, still before the answer
    EXPECT_EQ(callsOf({"paste"}), std::vector<std::string>{"paste:Ctrl+V"});
    EXPECT_EQ(delivery->clipboardText(), QStringLiteral("hello world"));
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_FALSE(shortcut->isProcessing());
    // Skipping a single polish leaves the setting on.
    EXPECT_TRUE(settings->cloudCleanupEnabled());
    // Two seconds after the request the answer arrives. It updates the figures but neither the
    // history nor the paste.
    pass(1s);
    settle();
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), 1.5);
    EXPECT_EQ(state.cloudCleanupMessage(), std::nullopt);
    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("hello world")});
}

// Return and keypad Enter are consumed as skips (deliver returns true), alongside Force Stop and
// the explicit use-local call.
INSTANTIATE_TEST_SUITE_P(
    Skips, SkipDuringPolish,
    ::testing::Values(SkipCase{"returnKey",
                               [](Polish& t) {
                                   EXPECT_TRUE(
                                       t.keyboard->deliver({HotkeyEvent::Type::keyDown,
                                                            VirtualKey::Return, 0, false, false}));
                               }},
                      SkipCase{"keypadEnter",
                               [](Polish& t) {
                                   EXPECT_TRUE(t.keyboard->deliver({HotkeyEvent::Type::keyDown,
                                                                    VirtualKey::ANSI_KeypadEnter, 0,
                                                                    false, false}));
                               }},
                      SkipCase{"forceStop", [](Polish& t) { t.spawn(t.state->forceStop()); }},
                      SkipCase{"useLocal", [](Polish& t) { t.state->skipCurrentCloudPolish(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Availability ----------------------------------------------------------------------------

TEST_F(Polish, WithoutAnAccountKeyOrAServiceNothingIsSentAndTheReasonIsPublished) {
    auto& state = makePolishing();
    state.setAccountKey({});
    // With no key, a reason is published and nothing is sent, even though the setting is on.
    EXPECT_EQ(state.cloudPolishUnavailableReason(), QStringLiteral("No account key is stored."));
    EXPECT_FALSE(AppStateTestAccess::isCloudPolishEnabled(state));
    dictate(QStringLiteral("hello world"));
    runUntil([&] { return idle(); });
    EXPECT_THAT(service.requests, IsEmpty());
    EXPECT_EQ(state.transcriptionHistory(), QStringList{QStringLiteral("hello world")});

    state.setAccountKey(accountKey);
    // Once a key is stored, the reason is empty and polish is enabled again.
    EXPECT_EQ(state.cloudPolishUnavailableReason(), QString());
    EXPECT_TRUE(AppStateTestAccess::isCloudPolishEnabled(state));
}

TEST_F(Polish, WithoutAServiceTheBuildReasonIsPublished) {
    // Cleared before makePolishing, so the controller is built without a service and publishes the
    // fixture's reason.
    cloudCleanup = nullptr;
    auto& state = makePolishing();
    EXPECT_EQ(state.cloudPolishUnavailableReason(), cloudServiceUnavailableReason);
    EXPECT_FALSE(AppStateTestAccess::isCloudPolishEnabled(state));
}

TEST_F(Polish, WithoutAServiceOrAReasonAReasonIsStillPublished) {
    cloudCleanup = nullptr;
    // With both the service and its reason missing, the controller falls back to its own wording.
    cloudServiceUnavailableReason.clear();
    auto& state = makePolishing();
    EXPECT_EQ(state.cloudPolishUnavailableReason(),
              QStringLiteral("No AI Polish service is configured."));
}

// --- Overlapping polishes --------------------------------------------------------------------

TEST_F(Polish, ASupersededPolishLeavesTheNewerPolishsFlagsRaised) {
    auto& state = makePolishing();
    // The first answer takes longer than the second, so the older request settles last.
    service.script.push_back({2s, answer(QStringLiteral("First."), 4.0)});
    service.script.push_back({1s, answer(QStringLiteral("Second."), 3.0)});
    auto first = AppStateTestAccess::polish(state, QStringLiteral("first"), true);
    settle();
    auto second = AppStateTestAccess::polish(state, QStringLiteral("second"), true);
    settle();
    // Superseded by the second call, the first polish returns its own input at once.
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(first.result(), QStringLiteral("first"));
    // The flags now belong to the second polish and must stay raised.
    EXPECT_TRUE(state.isCloudCleanupRunning());
    EXPECT_TRUE(shortcut->isProcessing());
    // The second answer arrives and both flags drop.
    pass(1s);
    settle();
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(second.result(), QStringLiteral("Second."));
    EXPECT_FALSE(state.isCloudCleanupRunning());
    EXPECT_FALSE(shortcut->isProcessing());
    // The older request's later answer no longer sets the figures.
    pass(1s);
    settle();
    // The first request's answer of 4.0 arrives later but leaves the figure at 3.0.
    EXPECT_EQ(state.cloudCleanupRemainingUSD(), 3.0);
}

TEST_F(Polish, ARecoveredTextPolishedDuringARecordingLeavesTheRecordingsStateAlone) {
    auto& state = makePolishing();
    startRecording();
    const AppStatus recordingStatus = state.status();
    service.script.push_back({1s, answer(QStringLiteral("Recovered."), 4.0)});
    // With false as the last argument, the polish raises neither the running flag nor the
    // processing state, and the recording's status is left as it was.
    auto recovered = AppStateTestAccess::polish(state, QStringLiteral("recovered"), false);
    settle();
    EXPECT_EQ(state.status(), recordingStatus);
    EXPECT_FALSE(state.isCloudCleanupRunning());
    EXPECT_FALSE(shortcut->isProcessing());
    EXPECT_TRUE(shortcut->isRecording());
    pass(1s);
    settle();
    ASSERT_TRUE(recovered.isReady());
    // The recovered text is still polished, while the recording runs on untouched.
    EXPECT_EQ(recovered.result(), QStringLiteral("Recovered."));
    EXPECT_EQ(state.status(), recordingStatus);
    EXPECT_TRUE(state.isRecording());
}

} // namespace
