/*
 * A fake clock that parks sleeping coroutines as shared Sleeper records until advance() moves
 * m_now past their deadlines. A sleeper is registered only once its coroutine has actually
 * suspended: the awaiter stores the handle and the current thread's context, then runs an enqueue
 * step that stamps the deadline and sequence and hooks cancellation. Each sleeper ends once,
 * either elapsed by advance or cancelled by its token; the Sleeper's own mutex settles that race,
 * and the losing path does nothing. Resumption is posted to the sleeper's thread context, and
 * settle() flushes every known thread so the resumed code runs before advance goes on. m_mutex
 * guards time and the sleeper list, while the thread registry has its own mutex and shared
 * ownership.
 */
#include "fakes/FakeClock.h"

#include "common/ThreadContext.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <algorithm>

namespace parlino::testing {

struct FakeClock::Sleeper {
    TimePoint deadline;
    std::uint64_t sequence = 0;
    QObject* context = nullptr;
    std::coroutine_handle<> handle;
    CancellationToken token;
    std::uint64_t callbackId = 0;
    std::mutex mutex;
    bool finished = false;
    bool elapsed = false;

    // Returns true when this call decided the outcome.
    bool finish(bool didElapse) {
        std::lock_guard lock(mutex);
        if (finished)
            return false;
        // elapsed is fixed under the lock before any resume is posted, so await_resume reads the
        // final outcome.
        finished = true;
        elapsed = didElapse;
        return true;
    }
};

struct FakeClock::ThreadContexts {
    std::mutex mutex;
    std::vector<QPointer<QObject>> contexts;
};

namespace {

class FakeSleepAwaiter {
public:
    FakeSleepAwaiter(std::shared_ptr<FakeClock::Sleeper> sleeper, std::function<void()> enqueue)
        : m_sleeper(std::move(sleeper))
        , m_enqueue(std::move(enqueue)) {}
    // Always suspends, so the handle and context are set before enqueue makes the sleeper
    // reachable by advance or by cancellation.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        m_sleeper->handle = handle;
        m_sleeper->context = currentThreadContext();
        m_enqueue();
    }
    // True when advance woke it, false when its token cancelled it.
    bool await_resume() const noexcept { return m_sleeper->elapsed; }

private:
    std::shared_ptr<FakeClock::Sleeper> m_sleeper;
    std::function<void()> m_enqueue;
};

// On its own thread it runs pending events directly. On another thread it posts a no-op and blocks
// until that loop reaches it; since queued events run in order, everything posted earlier has run
// by then.
void flushThread(QObject* context) {
    if (context->thread() == QThread::currentThread()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return;
    }
    QSemaphore done;
    QMetaObject::invokeMethod(
        context, [&done] { done.release(); }, Qt::QueuedConnection);
    done.acquire();
}

} // namespace

FakeClock::FakeClock()
    : m_now(std::chrono::steady_clock::time_point{} + std::chrono::hours(1))
    , m_contexts(std::make_shared<ThreadContexts>()) {}

FakeClock::~FakeClock() = default;

Clock::TimePoint FakeClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

QCoro::Task<bool> FakeClock::sleep(std::chrono::milliseconds delay, CancellationToken token) {
    // An already-cancelled token returns false without suspending or registering anything.
    if (token.isCancelled())
        co_return false;
    auto sleeper = std::make_shared<Sleeper>();
    sleeper->token = token;
    // A non-positive delay registers no sleeper and just yields one loop turn. The result reflects
    // any cancellation during that turn.
    if (delay <= std::chrono::milliseconds::zero()) {
        co_await nextLoopTurn();
        co_return !token.isCancelled();
    }
    co_return co_await FakeSleepAwaiter(sleeper, [this, sleeper, delay] {
        {
            std::lock_guard lock(m_mutex);
            // The deadline is taken from the clock at suspension time. The sequence number makes
            // equal deadlines wake in the order they began.
            sleeper->deadline = m_now + delay;
            sleeper->sequence = m_nextSequence++;
            m_sleepers.push_back(sleeper);
        }
        watchThreadOf(sleeper->context);
        // The id is kept so advance can remove this callback once it has woken the sleeper.
        sleeper->callbackId = sleeper->token.onCancel([this, sleeper] {
            if (!sleeper->finish(false))
                return;
            {
                std::lock_guard lock(m_mutex);
                std::erase(m_sleepers, sleeper);
            }
            QMetaObject::invokeMethod(
                sleeper->context, [sleeper] { sleeper->handle.resume(); }, Qt::QueuedConnection);
        });
    });
}

void FakeClock::watchThreadOf(QObject* context) {
    {
        std::lock_guard lock(m_contexts->mutex);
        auto& contexts = m_contexts->contexts;
        // Each context is registered once, compared by pointer.
        if (std::find(contexts.begin(), contexts.end(), context) != contexts.end())
            return;
        contexts.emplace_back(context);
    }
    // A thread that has ended runs no event loop: settle() must not wait for it. QThread emits
    // finished() before wait() returns, so a thread joined by its owner (an executor's
    // destructor) is forgotten by then; the thread-local context itself is deleted later.
    QThread* thread = context->thread();
    if (thread == QCoreApplication::instance()->thread())
        return;
    QObject::connect(
        thread, &QThread::finished, thread,
        [registry = m_contexts, context] {
            std::lock_guard lock(registry->mutex);
            std::erase(registry->contexts, context);
        },
        Qt::DirectConnection);
}

void FakeClock::advance(std::chrono::milliseconds delta) {
    TimePoint target;
    {
        std::lock_guard lock(m_mutex);
        // The target is fixed up front, so sleeps begun by woken coroutines wake in the same call
        // if they fall within it. For example, advance(500) with a sleeper at 100 that then sleeps
        // 300 also wakes it at 400.
        target = m_now + delta;
    }
    for (;;) {
        std::shared_ptr<Sleeper> next;
        {
            std::lock_guard lock(m_mutex);
            auto due = std::min_element(
                m_sleepers.begin(), m_sleepers.end(), [](const auto& a, const auto& b) {
                    return std::tie(a->deadline, a->sequence) < std::tie(b->deadline, b->sequence);
                });
            if (due == m_sleepers.end() || (*due)->deadline > target)
                break;
            next = *due;
            m_sleepers.erase(due);
            // Moving time to the sleeper's own deadline lets it read that deadline from now().
            m_now = std::max(m_now, next->deadline);
        }
        // A sleeper cancelled in the meantime has already been resumed by its cancel callback.
        if (!next->finish(true))
            continue;
        next->token.removeCallback(next->callbackId);
        QMetaObject::invokeMethod(
            next->context, [next] { next->handle.resume(); }, Qt::QueuedConnection);
        // Settling after each wake lets the woken coroutine reach its next suspension before the
        // next sleeper is chosen.
        settle();
    }
    {
        std::lock_guard lock(m_mutex);
        // Time reaches the target even when nothing was due.
        m_now = std::max(m_now, target);
    }
    settle();
}

void FakeClock::settle() {
    std::vector<QPointer<QObject>> contexts;
    {
        std::lock_guard lock(m_contexts->mutex);
        // Contexts deleted since registration are null in their QPointer and are dropped here.
        std::erase_if(m_contexts->contexts,
                      [](const QPointer<QObject>& context) { return !context; });
        contexts = m_contexts->contexts;
    }
    // Woken coroutines may hop between threads a few times before they suspend again.
    for (int round = 0; round < 4; ++round) {
        for (const auto& context : contexts)
            if (context)
                flushThread(context);
        // The calling thread is never in the registry, so it is flushed explicitly on each round.
        flushThread(currentThreadContext());
    }
}

int FakeClock::sleeperCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_sleepers.size());
}

std::vector<std::chrono::milliseconds> FakeClock::remainingDelays() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::chrono::milliseconds> delays;
    // Each delay is measured from the current time and truncated to whole milliseconds.
    for (const auto& sleeper : m_sleepers)
        delays.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(sleeper->deadline - m_now));
    std::sort(delays.begin(), delays.end());
    return delays;
}

} // namespace parlino::testing
