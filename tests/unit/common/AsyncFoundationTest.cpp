/*
 * Checks the asynchronous building blocks: systemClock sleeps and their cancellation, FakeClock's
 * manually advanced time, SerialExecutor's move to its own thread and back, runBlocking, and the
 * helpers that post work to the main thread. Coroutines are driven to the end either with
 * awaitBlocking or by pumping the event loop with processEventsFor. FakeClock sleepers run their
 * code inside advance() and settle(), so the tests can check the results right after those calls.
 * The QCoro tasks here start at once, which is why sleeper counts are correct right after the
 * coroutine is called.
 */
#include "common/BlockingCall.h"
#include "common/Clock.h"
#include "common/MainThread.h"
#include "common/SerialExecutor.h"
#include "fakes/FakeClock.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <QCoro/QCoroTask>

#include <gmock/gmock.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace parlino;
using parlino::testing::awaitBlocking;
using parlino::testing::FakeClock;
using ::testing::ElementsAre;

namespace {

// Pumps the main event loop for a wall-clock span, waiting at most 5 ms per call, so posted events
// and timers get to run.
void processEventsFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(SystemClock, SleepElapsesOnTheSleepingThread) {
    auto* mainThread = QThread::currentThread();
    const auto start = systemClock().now();
    bool elapsed = false;
    QThread* resumedOn = nullptr;
    awaitBlocking([&]() -> QCoro::Task<> {
        // true means the sleep ran its full length; the coroutine resumes on the main thread that
        // started it.
        elapsed = co_await systemClock().sleep(20ms);
        resumedOn = QThread::currentThread();
    }());
    EXPECT_TRUE(elapsed);
    EXPECT_EQ(resumedOn, mainThread);
    EXPECT_GE(systemClock().now() - start, 20ms);
}

TEST(SystemClock, CancellationFromAnotherThreadEndsTheSleepEarly) {
    CancellationSource source;
    bool elapsed = true;
    bool done = false;
    // Coroutine lambdas are named: their captures live in the lambda object, which must outlive
    // the suspended coroutine.
    auto body = [&]() -> QCoro::Task<> {
        // The one-hour sleep makes sure this line can only be passed through the cancellation.
        elapsed = co_await systemClock().sleep(1h, source.token());
        done = true;
    };
    auto task = body();
    // The thread is joined before the task is awaited, so the cancellation comes from another
    // thread while the task is suspended.
    std::thread canceller([&] { source.cancel(); });
    canceller.join();
    awaitBlocking(task);
    EXPECT_TRUE(done);
    EXPECT_FALSE(elapsed);
}

TEST(SystemClock, AnAlreadyCancelledTokenReturnsAtOnce) {
    CancellationSource source;
    source.cancel();
    // An already-cancelled token gives false at once, without waiting an hour.
    EXPECT_FALSE(awaitBlocking(systemClock().sleep(1h, source.token())));
}

// A free function, so the token is moved into the coroutine frame and the result goes out through
// the pointer.
QCoro::Task<> sleepAndRecord(std::chrono::milliseconds delay, CancellationToken token,
                             std::optional<bool>* elapsed) {
    *elapsed = co_await systemClock().sleep(delay, std::move(token));
}

// An object that owns a sleeping coroutine cancels the sleep in its destructor and must never be
// touched by that coroutine again. When the timer is already due as the cancellation comes, its
// timeout may reach the event loop before the cancellation does: the sleep must still report
// the cancellation, or the coroutine would go on with a destroyed object.
TEST(SystemClock, ASleepCancelledBeforeItResumesReportsTheCancellation) {
    // The order of the due timer and the posted cancellation depends on timing, so the race is
    // tried 20 times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        CancellationSource source;
        std::optional<bool> elapsed;
        sleepAndRecord(1ms, source.token(), &elapsed);
        // As when the owner is deleted later: the cancellation comes from a posted event, in the
        // same turn of the event loop in which the overdue timer is found due.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&source] { source.cancel(); }, Qt::QueuedConnection);
        // No events are handled for 5 ms, so the 1 ms timer is already overdue when the loop next
        // runs.
        std::this_thread::sleep_for(5ms);
        processEventsFor(20ms);
        ASSERT_TRUE(elapsed.has_value());
        EXPECT_FALSE(*elapsed) << "attempt " << attempt;
    }
}

TEST(FakeClock, WakesSleepersInDeadlineOrderWithTheClockAtTheirDeadline) {
    FakeClock clock;
    const auto start = clock.now();
    std::vector<std::string> order;
    auto sleeper = [&](std::chrono::milliseconds delay, std::string name) -> QCoro::Task<> {
        co_await clock.sleep(delay, {});
        order.push_back(name + "@" + std::to_string((clock.now() - start) / 1ms));
    };
    auto late = sleeper(1500ms, "late");
    auto early = sleeper(400ms, "early");
    auto tie = sleeper(400ms, "tie");
    EXPECT_EQ(clock.sleeperCount(), 3);
    // Listed in deadline order; the two 400 ms sleepers keep the order in which they started.
    EXPECT_THAT(clock.remainingDelays(), ElementsAre(400ms, 400ms, 1500ms));

    // At 399 ms no deadline has come; 1 ms more wakes both 400 ms sleepers, and while they run the
    // clock reads 400.
    clock.advance(399ms);
    EXPECT_TRUE(order.empty());
    clock.advance(1ms);
    EXPECT_THAT(order, ElementsAre("early@400", "tie@400"));
    // The clock jumps to 2400 ms, but the late sleeper runs with the clock at its own deadline,
    // 1500.
    clock.advance(2s);
    EXPECT_THAT(order, ElementsAre("early@400", "tie@400", "late@1500"));
    EXPECT_EQ(clock.now() - start, 2400ms);
}

TEST(FakeClock, ASleeperWokenByAdvanceRunsUntilItsNextSleepBeforeLaterOnes) {
    FakeClock clock;
    std::vector<int> ticks;
    auto body = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 3; ++i) {
            co_await clock.sleep(2s, {});
            ticks.push_back(i);
        }
    };
    auto loop = body();
    // The 5 s advance wakes the loop at 2 s and at 4 s; its third sleep ends at 6 s, after the
    // target, so only ticks 0 and 1 are recorded.
    clock.advance(5s);
    EXPECT_THAT(ticks, ElementsAre(0, 1));
    clock.advance(1s);
    EXPECT_THAT(ticks, ElementsAre(0, 1, 2));
}

TEST(FakeClock, CancellationWakesASleeperWithoutMovingTime) {
    FakeClock clock;
    CancellationSource source;
    std::optional<bool> result;
    auto body = [&]() -> QCoro::Task<> { result = co_await clock.sleep(3s, source.token()); };
    auto task = body();
    source.cancel();
    // settle() runs wakeups that are already due without moving time, so the 3 s deadline never
    // comes.
    clock.settle();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST(SerialExecutor, RunsTheBodyOnItsThreadAndReturnsToTheCaller) {
    // The name given here becomes the name of the executor's thread.
    SerialExecutor executor(QStringLiteral("test-executor"));
    auto* mainThread = QThread::currentThread();
    QThread* bodyThread = nullptr;
    QThread* afterThread = nullptr;
    const int result = awaitBlocking([&]() -> QCoro::Task<int> {
        const int value = co_await executor.run([&]() -> QCoro::Task<int> {
            bodyThread = QThread::currentThread();
            co_return 42;
        });
        afterThread = QThread::currentThread();
        co_return value;
    }());
    EXPECT_EQ(result, 42);
    EXPECT_NE(bodyThread, mainThread);
    EXPECT_TRUE(bodyThread != nullptr &&
                bodyThread->objectName() == QStringLiteral("test-executor"));
    EXPECT_EQ(afterThread, mainThread);
}

TEST(SerialExecutor, PassesTheBodysExceptionToTheCallerOnTheCallersThread) {
    SerialExecutor executor(QStringLiteral("test-executor"));
    auto* mainThread = QThread::currentThread();
    QThread* catchThread = nullptr;
    std::string message;
    awaitBlocking([&]() -> QCoro::Task<> {
        try {
            co_await executor.run([]() -> QCoro::Task<> {
                // The co_return after the throw is what makes the lambda a coroutine.
                throw std::runtime_error("boom");
                co_return;
            });
        } catch (const std::runtime_error& error) {
            message = error.what();
            catchThread = QThread::currentThread();
        }
    }());
    EXPECT_EQ(message, "boom");
    EXPECT_EQ(catchThread, mainThread);
}

TEST(SerialExecutor, AnOperationThatWaitsLetsAnotherRunInTheGap) {
    SerialExecutor executor(QStringLiteral("test-executor"));
    FakeClock clock;
    std::vector<std::string> log; // touched on the executor only
    // The first operation suspends on the fake clock, which leaves the executor free to run the
    // second.
    auto waiting = executor.run([&]() -> QCoro::Task<> {
        log.push_back("first begins");
        co_await clock.sleep(2s, {});
        log.push_back("first ends");
    });
    auto quick = executor.run([&]() -> QCoro::Task<> {
        log.push_back("second");
        co_return;
    });
    // The quick operation finishes while the first still sleeps, so "second" lands between the
    // first operation's two entries.
    awaitBlocking(quick);
    executor.flush();
    clock.advance(2s);
    awaitBlocking(waiting);
    EXPECT_THAT(log, ElementsAre("first begins", "second", "first ends"));
}

// GCC 12 destroys such temporaries twice (the project builds with Clang for this reason); a
// double destruction shows up here as a reference count that drops below the number of owners.
TEST(CoroutineCodegen, TemporariesOfAnAwaitExpressionAreDestroyedOnce) {
    SerialExecutor executor(QStringLiteral("test-executor"));
    auto shared = std::make_shared<int>(7);
    // Takes a std::function by value, so the call at the await below makes a temporary that
    // captures a copy of shared.
    auto takesFunction = [](std::function<int()> fn) -> QCoro::Task<int> {
        co_await nextLoopTurn();
        co_return fn();
    };
    const int sum = awaitBlocking([&]() -> QCoro::Task<int> {
        // Three await forms with temporaries that capture copies of shared: a plain task argument,
        // an executor body and a runBlocking function.
        int total = co_await takesFunction(std::function<int()>([shared] { return *shared; }));
        total += co_await executor.run([shared]() -> QCoro::Task<int> { co_return *shared; });
        total += co_await runBlocking([shared] { return *shared; });
        co_return total;
    }());
    QCoreApplication::processEvents();
    // Each of the three awaits reads 7, so 7 * 3 = 21.
    EXPECT_EQ(sum, 21);
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(RunBlocking, RunsOffTheCallingThreadAndResumesOnIt) {
    SerialExecutor executor(QStringLiteral("test-executor"));
    QThread* workThread = nullptr;
    QThread* executorThread = nullptr;
    QThread* resumedThread = nullptr;
    // The outer body runs on the executor thread, and the blocking function runs on another thread
    // again.
    const auto text = awaitBlocking(executor.run([&]() -> QCoro::Task<std::string> {
        executorThread = QThread::currentThread();
        auto value = co_await runBlocking([&] {
            workThread = QThread::currentThread();
            return std::string("done");
        });
        resumedThread = QThread::currentThread();
        co_return value;
    }));
    EXPECT_EQ(text, "done");
    EXPECT_NE(workThread, executorThread);
    // After runBlocking the coroutine is back on the executor thread, not the main thread.
    EXPECT_EQ(resumedThread, executorThread);
}

TEST(RunBlocking, RethrowsTheFunctionsException) {
    // The exception thrown on the worker thread reaches the caller through the awaited task.
    EXPECT_THROW(awaitBlocking([]() -> QCoro::Task<> {
                     co_await runBlocking([] { throw std::invalid_argument("bad file"); });
                 }()),
                 std::invalid_argument);
}

TEST(MainThread, SpawnedTaskStartsOnTheNextLoopTurnAndErrorsDoNotEscape) {
    std::vector<std::string> log;
    // Spawned tasks don't run now: they start on a later loop turn, so "caller" is logged first.
    spawnOnMainThread([&]() -> QCoro::Task<> {
        log.push_back("task");
        co_return;
    });
    // The exception ends only this spawned task and does not leave spawnOnMainThread or the event
    // loop.
    spawnOnMainThread([]() -> QCoro::Task<> {
        throw std::runtime_error("logged, not thrown");
        co_return;
    });
    log.push_back("caller");
    std::thread poster([&] { postToMainThread([&] { log.push_back("posted"); }); });
    // Joined before the loop is pumped, so the post is queued behind the two spawned tasks and
    // "posted" comes last.
    poster.join();
    processEventsFor(20ms);
    EXPECT_THAT(log, ElementsAre("caller", "task", "posted"));
}

} // namespace
