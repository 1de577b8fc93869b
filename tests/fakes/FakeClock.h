#pragma once

#include "common/Clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace parlino::testing {

// A clock whose time moves only when a test calls advance(). Sleepers may wait on any thread
// that runs a Qt event loop; advance() is called from the test's (main) thread.
class FakeClock final : public Clock {
public:
    FakeClock();
    ~FakeClock() override;

    TimePoint now() const override;
    QCoro::Task<bool> sleep(std::chrono::milliseconds delay, CancellationToken token) override;

    // Moves time forward by `delta`. Sleepers whose deadline is reached wake in deadline order
    // (ties in the order they began), each with the clock showing its own deadline, and each runs
    // until it suspends again before the next one wakes. Events posted meanwhile on the main
    // thread are processed too.
    void advance(std::chrono::milliseconds delta);

    // Processes what woken coroutines queued, on their threads and on the main thread, without
    // moving time.
    void settle();

    // Sleepers that are still waiting.
    int sleeperCount() const;
    // Delays that waiting sleepers still have left, soonest first.
    std::vector<std::chrono::milliseconds> remainingDelays() const;

    struct Sleeper;
    struct ThreadContexts;

private:
    void watchThreadOf(QObject* context);

    mutable std::mutex m_mutex;
    TimePoint m_now;
    std::uint64_t m_nextSequence = 0;
    std::vector<std::shared_ptr<Sleeper>> m_sleepers;
    // The threads that sleepers have waited on and that still run: settle() flushes them. Shared
    // with the threads' finished handlers, which may run after the clock is gone.
    std::shared_ptr<ThreadContexts> m_contexts;
};

} // namespace parlino::testing
