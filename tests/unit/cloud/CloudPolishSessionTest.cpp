// The polish session's outcomes and invariants, step by step on the fake clock.
#include "cloud/CloudPolishSession.h"
#include "cloud/CloudCleanupError.h"
#include "common/MainThread.h"
#include "fakes/FakeClock.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

#include <coroutine>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace parlino;
using parlino::testing::FakeClock;
using Delivery = CloudPolishSession::Delivery;

namespace {

// Gives the text used in the recorded event strings; "?" covers a value outside the four
// enumerators.
const char* nameOf(Delivery delivery) {
    switch (delivery) {
    case Delivery::delivered:
        return "delivered";
    case Delivery::skipped:
        return "skipped";
    case Delivery::timedOut:
        return "timedOut";
    case Delivery::superseded:
        return "superseded";
    }
    return "?";
}

// An operation the test settles by hand. Its coroutine continues on a later turn of the main
// loop, as one resumed by a network reply would.
struct ManualOperation {
    // Stays empty until settle(); afterwards it holds either the result or the exception to
    // rethrow.
    std::optional<std::variant<CloudCleanupResult, std::exception_ptr>> outcome;
    // Set only if the coroutine suspended before the operation was settled.
    std::coroutine_handle<> waiter;

    // The outcome is stored before the resume is posted, so the resumed coroutine finds it. If
    // nobody waits yet, await_ready sees the outcome later and there is nothing to resume.
    void settle(std::variant<CloudCleanupResult, std::exception_ptr> value) {
        outcome = std::move(value);
        if (waiter)
            postToMainThread([handle = waiter] { handle.resume(); });
    }

    struct Awaiter {
        ManualOperation* operation;
        // An operation that is already settled does not suspend at all.
        bool await_ready() const noexcept { return operation->outcome.has_value(); }
        // Keeps a single handle, the one settle() will resume.
        void await_suspend(std::coroutine_handle<> handle) { operation->waiter = handle; }
        void await_resume() const noexcept {}
    };

    // Takes the shared pointer by value, so the coroutine frame keeps the operation alive
    // alongside the harness's map.
    static QCoro::Task<CloudCleanupResult> run(std::shared_ptr<ManualOperation> operation) {
        co_await Awaiter{operation.get()};
        // A failure is rethrown, so it leaves the task as an exception, as a failed network call
        // would.
        if (const auto* error = std::get_if<std::exception_ptr>(&*operation->outcome))
            std::rethrow_exception(*error);
        co_return std::get<CloudCleanupResult>(*operation->outcome);
    }
};

class PolishHarness {
public:
    // Starts polish call `n` with the raw text "raw<n>" and a 3 s deadline.
    void start(int n) {
        // Stored under n so that succeed(n) and fail(n) can find it later; the task stays in
        // m_tasks for the harness's lifetime.
        auto operation = std::make_shared<ManualOperation>();
        m_operations[n] = operation;
        m_tasks.push_back(call(n, operation));
    }
    void succeed(int n, const QString& text) {
        // Only the text varies; the duration is always 1.5 and the optional fields are always
        // empty.
        m_operations.at(n)->settle(CloudCleanupResult{text, 1.5, std::nullopt, std::nullopt});
    }
    void fail(int n) {
        // at() throws if call n was never started.
        m_operations.at(n)->settle(std::make_exception_ptr(CloudCleanupError::unavailable()));
    }
    void skip() {
        // Records whether resolveCurrent found an active request to resolve.
        m_events.push_back(m_session->resolveCurrent(Delivery::skipped) ? "skip:true"
                                                                        : "skip:false");
    }
    void advance(std::chrono::milliseconds delta) { m_clock.advance(delta); }
    // Lets everything queued run, without moving time.
    void drain() {
        // Several rounds, because a resumed coroutine or a woken sleeper can queue more work that
        // must run in the same drain.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::sendPostedEvents();
            m_clock.settle();
        }
    }

    const std::vector<std::string>& events() const { return m_events; }
    CloudPolishSession& session() { return *m_session; }
    FakeClock& clock() { return m_clock; }
    // The session as the last owner: the test drops it while operations run.
    void dropSession() { m_session.reset(); }

private:
    // The caller side of one polish request. The factory lambda starts the manual operation, and
    // the completion callback records how and when the operation settled.
    QCoro::Task<> call(int n, std::shared_ptr<ManualOperation> operation) {
        const std::string id = std::to_string(n);
        // Resumes with the text the caller receives: the polished text, or the raw text when the
        // request failed, timed out, was skipped or was superseded.
        const QString text = co_await m_session->polish(
            QStringLiteral("raw%1").arg(n), 3s,
            [operation] { return ManualOperation::run(operation); },
            [this, id](const CloudPolishSession::Completion& completion) {
                const std::string outcome = completion.succeeded()
                                                ? "ok:" + completion.value()->text.toStdString()
                                                : "failed";
                m_events.push_back("settled#" + id + ":" + nameOf(completion.delivery) + ":" +
                                   outcome);
            });
        // m_session is checked first because a test may already have dropped the session.
        m_events.push_back("returned#" + id + ":" + text.toStdString() +
                           (m_session && m_session->hasActiveRequest() ? " (newer active)" : ""));
    }

    // Declared before m_session, whose constructor takes the clock by reference. Members are
    // destroyed in reverse order, so the tasks go first, then the session, then the clock.
    FakeClock m_clock;
    std::unique_ptr<CloudPolishSession> m_session = std::make_unique<CloudPolishSession>(m_clock);
    std::map<int, std::shared_ptr<ManualOperation>> m_operations;
    std::vector<QCoro::Task<>> m_tasks;
    std::vector<std::string> m_events;
};

// One scripted action; fields the kind does not use keep their defaults.
struct Step {
    enum Kind { start, succeed, fail, skip, advance, drain } kind;
    int n = 0;
    const char* text = "";
    std::chrono::milliseconds delta{0};
};
Step startCall(int n) {
    return {Step::start, n};
}
Step succeedCall(int n, const char* text) {
    return {Step::succeed, n, text};
}
Step failCall(int n) {
    return {Step::fail, n};
}
Step skipNow() {
    return {Step::skip};
}
Step advanceBy(std::chrono::milliseconds delta) {
    return {Step::advance, 0, "", delta};
}
Step drainNow() {
    return {Step::drain};
}

struct SessionCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
    // Drain only at drainNow() steps, so that the steps between run in one turn of the loop (a
    // settle already queued when the user skips or a newer polish begins).
    bool sameTurn = false;
};

class PolishSessionOutcomes : public ::testing::TestWithParam<SessionCase> {};

// Runs the script, then checks the recorded events and that nothing is left waiting, running or
// armed.
TEST_P(PolishSessionOutcomes, ResumeAndSettleExactlyOnceInOrder) {
    const SessionCase& c = GetParam();
    PolishHarness harness;
    for (const Step& step : c.steps) {
        switch (step.kind) {
        case Step::start:
            harness.start(step.n);
            break;
        case Step::succeed:
            harness.succeed(step.n, QString::fromUtf8(step.text));
            break;
        case Step::fail:
            harness.fail(step.n);
            break;
        case Step::skip:
            harness.skip();
            break;
        case Step::advance:
            harness.advance(step.delta);
            break;
        case Step::drain:
            // A drain step does nothing by itself; the drain after the switch is its whole effect.
            break;
        }
        // By default each step gets its own loop turn; with sameTurn the queued resumes wait until
        // the next drain step.
        if (!c.sameTurn || step.kind == Step::drain)
            harness.drain();
    }
    // A last drain delivers anything the final step queued.
    harness.drain();
    EXPECT_THAT(harness.events(), ::testing::ElementsAreArray(c.expected));
    // Every request is finished with: nothing waits, runs or stays armed.
    EXPECT_FALSE(harness.session().hasActiveRequest());
    EXPECT_EQ(harness.session().runningOperationCount(), 0);
    EXPECT_EQ(harness.session().armedDeadlineCount(), 0);
    EXPECT_EQ(harness.clock().sleeperCount(), 0);
}

// In DeadlineThenSuccess, 2999 ms plus 1 ms reaches the 3 s deadline, so the caller gets raw1
// first and the late success settles as timedOut. In DeadlineOfASupersededRequestDoesNothing,
// request 1 starts at 0 s with a deadline at 3 s, and request 2 starts at 2 s with a deadline at 5
// s. Starting 2 returns raw1 to request 1's caller. At 3.5 s nothing happens, because request 1 is
// superseded. At 5 s request 2 times out and returns raw2.
INSTANTIATE_TEST_SUITE_P(
    Table, PolishSessionOutcomes,
    ::testing::Values(
        SessionCase{"SuccessInTime",
                    {startCall(1), advanceBy(2999ms), succeedCall(1, "Polished.")},
                    {"settled#1:delivered:ok:Polished.", "returned#1:Polished."}},
        SessionCase{"FailureInTime",
                    {startCall(1), failCall(1)},
                    {"settled#1:delivered:failed", "returned#1:raw1"}},
        SessionCase{"DeadlineThenSuccess",
                    {startCall(1), advanceBy(2999ms), advanceBy(1ms), succeedCall(1, "Late.")},
                    {"returned#1:raw1", "settled#1:timedOut:ok:Late."}},
        SessionCase{"DeadlineThenFailure",
                    {startCall(1), advanceBy(3s), advanceBy(10s), failCall(1)},
                    {"returned#1:raw1", "settled#1:timedOut:failed"}},
        SessionCase{
            "SkipThenSuccessAndASkipWithNothingActive",
            {startCall(1), skipNow(), skipNow(), succeedCall(1, "Polished.")},
            {"skip:true", "returned#1:raw1", "skip:false", "settled#1:skipped:ok:Polished."}},
        SessionCase{"SkipRacingASettle",
                    {startCall(1), drainNow(), succeedCall(1, "Polished."), skipNow()},
                    {"skip:true", "settled#1:skipped:ok:Polished.", "returned#1:raw1"},
                    true},
        SessionCase{"SupersededThenNewerSucceedsBeforeOlder",
                    {startCall(1), startCall(2), succeedCall(2, "Two."), succeedCall(1, "One.")},
                    {"returned#1:raw1 (newer active)", "settled#2:delivered:ok:Two.",
                     "returned#2:Two.", "settled#1:superseded:ok:One."}},
        SessionCase{
            "SupersededOlderSettlesFirstNewerTimesOut",
            {startCall(1), startCall(2), succeedCall(1, "One."), advanceBy(3s), failCall(2)},
            {"returned#1:raw1 (newer active)", "settled#1:superseded:ok:One.", "returned#2:raw2",
             "settled#2:timedOut:failed"}},
        SessionCase{"SupersedeRacingASettle",
                    {startCall(1), drainNow(), succeedCall(1, "One."), startCall(2), drainNow(),
                     succeedCall(2, "Two."), drainNow()},
                    {"settled#1:superseded:ok:One.", "returned#1:raw1 (newer active)",
                     "settled#2:delivered:ok:Two.", "returned#2:Two."},
                    true},
        SessionCase{"DeadlineOfASupersededRequestDoesNothing",
                    {startCall(1), advanceBy(2s), startCall(2), advanceBy(1500ms),
                     advanceBy(1500ms), failCall(1), failCall(2)},
                    {"returned#1:raw1 (newer active)", "returned#2:raw2",
                     "settled#1:superseded:failed", "settled#2:timedOut:failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PolishSession, OnlyTheActiveRequestKeepsADeadlineArmed) {
    PolishHarness harness;
    harness.start(1);
    harness.drain();
    // Right after start the single sleeper has the full 3 s left.
    EXPECT_EQ(harness.clock().remainingDelays(), std::vector<std::chrono::milliseconds>{3s});
    harness.advance(1s);
    harness.start(2);
    harness.drain();
    // The superseded request's deadline was cancelled; only the newer one's runs.
    EXPECT_EQ(harness.clock().remainingDelays(), std::vector<std::chrono::milliseconds>{3s});
    EXPECT_EQ(harness.session().armedDeadlineCount(), 1);
    // Both operations keep running even though only request 2 is active.
    EXPECT_EQ(harness.session().runningOperationCount(), 2);
    harness.succeed(1, QStringLiteral("One."));
    harness.succeed(2, QStringLiteral("Two."));
    harness.drain();
    EXPECT_EQ(harness.clock().sleeperCount(), 0);
}

TEST(PolishSession, RunningOperationsKeepTheSessionWorkingAfterItsOwnerDropsIt) {
    PolishHarness harness;
    harness.start(1);
    harness.drain();
    // From here m_session is null, so the caller checks its pointer before asking about a newer
    // request.
    harness.dropSession();
    // The deadline still releases the caller, and the operation still settles once.
    harness.advance(2999ms);
    EXPECT_THAT(harness.events(), ::testing::IsEmpty());
    // This reaches 3 s; the caller gets raw1, and the later success settles as timedOut.
    harness.advance(1ms);
    harness.succeed(1, QStringLiteral("Polished."));
    harness.drain();
    EXPECT_THAT(harness.events(),
                ::testing::ElementsAre("returned#1:raw1", "settled#1:timedOut:ok:Polished."));
    EXPECT_EQ(harness.clock().sleeperCount(), 0);
}

} // namespace
