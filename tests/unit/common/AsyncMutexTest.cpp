/*
 * Checks AsyncMutex with coroutine tasks driven by a fake clock. Three holders that ask in turn
 * must enter and leave one at a time, in the order they asked. A guard taken from a mutex that is
 * then destroyed must still unlock afterwards without touching the gone mutex.
 */
#include "common/AsyncMutex.h"
#include "fakes/FakeClock.h"
#include "support/WaitFor.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace parlino;
using parlino::testing::awaitBlocking;
using parlino::testing::FakeClock;
using ::testing::ElementsAre;

namespace {

TEST(AsyncMutex, HoldersTakeTurnsInTheOrderTheyAsked) {
    FakeClock clock;
    AsyncMutex mutex;
    std::vector<std::string> trace;
    auto holder = [&](std::string name, std::chrono::milliseconds work) -> QCoro::Task<> {
        auto guard = co_await mutex.lock();
        trace.push_back(name + " in");
        co_await clock.sleep(work, {});
        trace.push_back(name + " out");
    };
    auto first = holder("a", 30ms);
    auto second = holder("b", 10ms);
    auto third = holder("c", 0ms);
    // Only "a" got the lock before suspending in its 30 ms sleep; "b" and "c" are still waiting
    // for it, so the mutex reads as locked.
    EXPECT_TRUE(mutex.isLocked());
    // Advancing 30 ms ends a's sleep, and a's guard is released when its coroutine ends, letting b
    // enter at fake time 30. The next 10 ms then ends b's sleep at 40, and c is driven to its end
    // by awaitBlocking.
    clock.advance(30ms);
    clock.advance(10ms);
    awaitBlocking(third);
    EXPECT_THAT(trace, ElementsAre("a in", "a out", "b in", "b out", "c in", "c out"));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, AGuardThatOutlivesItsMutexUnlocksHarmlessly) {
    auto mutex = std::make_unique<AsyncMutex>();
    AsyncMutex::Guard guard;
    auto take = [&]() -> QCoro::Task<> { guard = co_await mutex->lock(); };
    awaitBlocking(take());
    // Destroys the mutex while the guard still holds its lock.
    mutex.reset();
    // The sanitizer build reports a use after free here if the guard touched the gone mutex.
    guard.unlock();
}

} // namespace
