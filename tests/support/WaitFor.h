#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

namespace parlino::testing {

// Runs a nested event loop until `task` has finished and returns its result, rethrowing its
// exception. (QCoro::waitFor in QCoro 0.8 loses the exception and then never returns.)
template <typename T>
T awaitBlocking(QCoro::Task<T>& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

template <typename T>
T awaitBlocking(QCoro::Task<T>&& task) {
    return awaitBlocking(task);
}

// How long a wait goes on by default before it reports that its condition never held. Generous:
// the tests run on loaded machines and in sanitizer builds, many times slower than alone, and a
// wait returns as soon as its condition holds.
inline constexpr std::chrono::milliseconds defaultWaitLimitMs = std::chrono::seconds(60);

// Processes events until `done()` holds, for effects that arrive from outside the process (a
// window system, a bus, a child process). Returns false when `limit` passed first: the limit
// turns something that never happens into a failure instead of a hang, and is no measure of
// speed.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = defaultWaitLimitMs) {
    const QDeadlineTimer deadline(limit);
    // Between two looks the thread sleeps until an event arrives, at most a millisecond (the
    // timer's events), instead of spinning: a busy waiter takes a core from the work it waits
    // for, and a recognition whose threads wait for each other by spinning then runs many times
    // slower.
    QTimer wakeUp;
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(1);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits until `read()` returns `expected` and returns what it read last: the expected value, or
// what stood there when `limit` passed, for the failure message. For a value another process
// writes (a file, the clipboard, a text field) that is read only once it has arrived:
// `EXPECT_EQ(waitForValue(read, expected), expected)`.
template <typename Read, typename Expected>
auto waitForValue(Read read, const Expected& expected,
                  std::chrono::milliseconds limit = defaultWaitLimitMs) {
    auto value = read();
    waitUntil(
        [&] {
            value = read();
            return value == expected;
        },
        limit);
    return value;
}

// Lets `task` run to its end on a fake clock: processes events, and whenever the task sleeps on
// `clock`, moves the clock to the next deadline. False when the task has not ended within
// `limit` (real time, as in waitUntil).
template <typename FakeClockType, typename T>
bool finishOnFakeClock(FakeClockType& clock, QCoro::Task<T>& task,
                       std::chrono::milliseconds limit = defaultWaitLimitMs) {
    return waitUntil(
        [&] {
            const auto delays = clock.remainingDelays();
            if (!delays.empty() && !task.isReady())
                clock.advance(delays.front());
            return task.isReady();
        },
        limit);
}

} // namespace parlino::testing
