#include "control/IdleMemoryRelease.h"

#include "common/MainThread.h"

namespace parlino {

IdleMemoryRelease::IdleMemoryRelease(Clock& clock, std::chrono::milliseconds delay, Release release)
    : m_clock(clock)
    , m_delay(delay)
    , m_release(std::move(release)) {}

IdleMemoryRelease::~IdleMemoryRelease() {
    m_wait.cancel();
}

void IdleMemoryRelease::idle() {
    if (m_idle || !m_release)
        return;
    m_idle = true;
    m_wait = CancellationSource();
    // Holds no reference to this object: the token tells it that work began or the object went.
    spawnOnMainThread([&clock = m_clock, delay = m_delay, release = m_release,
                       token = m_wait.token()]() -> QCoro::Task<> {
        if (!token.isCancelled() && co_await clock.sleep(delay, token))
            co_await release();
    });
}

void IdleMemoryRelease::work() {
    m_idle = false;
    m_wait.cancel();
}

} // namespace parlino
