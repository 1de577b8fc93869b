#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace parlino {

// Hands the memory that work left freed but held back to the system once the application has been
// idle for a while: at most one release per idle period, started only after the period lasted
// `delay`, so that no dictation waits for it. Main thread only; `release` is started on it (and
// should do its blocking part on a worker).
class IdleMemoryRelease {
public:
    using Release = std::function<QCoro::Task<>()>;

    // A null `release` releases nothing.
    IdleMemoryRelease(Clock& clock, std::chrono::milliseconds delay, Release release);
    ~IdleMemoryRelease();
    IdleMemoryRelease(const IdleMemoryRelease&) = delete;
    IdleMemoryRelease& operator=(const IdleMemoryRelease&) = delete;

    // The application is idle (again): the release starts `delay` from the first such call after
    // work, unless work() comes first. Further calls in the same idle period change nothing.
    void idle();
    // Work began: a release not yet started waits for the next idle period.
    void work();

private:
    Clock& m_clock;
    const std::chrono::milliseconds m_delay;
    const Release m_release;
    // Since the last work(): a release is waiting for the delay, or has started.
    bool m_idle = false;
    CancellationSource m_wait;
};

} // namespace parlino
