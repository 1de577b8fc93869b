#pragma once

#include "common/Cancellation.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace parlino {

// Monotonic time and timed waits, injectable so that tests drive time with a fake clock.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    // Suspends the awaiting coroutine for `delay`, or until `token` is cancelled, and resumes it on
    // the thread it was suspended on (which must run a Qt event loop). Returns true when the
    // whole delay elapsed, false when the token was cancelled before the coroutine resumed (even
    // if the delay had elapsed by then). A delay <= 0 still yields to the event loop once.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds delay,
                                    CancellationToken token = {}) = 0;
};

// The real clock: std::chrono::steady_clock and precise Qt timers.
Clock& systemClock();

} // namespace parlino
