#include "common/Clock.h"

#include "common/ThreadContext.h"

#include <QTimer>

#include <memory>
#include <mutex>

namespace parlino {
namespace {

// The state one sleep shares between its timer (on the sleeping thread) and the cancellation
// callback (on whatever thread cancels). `finished` is the single decision point: whoever sets it
// first resumes the coroutine; the timer is deleted only after it is set, under the mutex, so a
// cancellation that still sees `finished == false` may safely post to the timer.
struct SleepState {
    std::mutex mutex;
    bool finished = false;
    bool elapsed = false;
    QTimer* timer = nullptr;
    std::coroutine_handle<> handle;
    CancellationToken token;
    std::uint64_t callbackId = 0;

    // Runs on the sleeping thread only. A timer that fires after the token was cancelled (both
    // were due in the same turn of the event loop, and the timer came first) still reports the
    // cancellation: its owner may be gone already.
    void finish(bool didElapse) {
        // Asked before taking `mutex`: the token's cancellation callback takes it.
        const bool cancelled = token.isCancelled();
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            finished = true;
            elapsed = didElapse && !cancelled;
            timer->deleteLater();
            timer = nullptr;
        }
        token.removeCallback(callbackId);
        handle.resume();
    }
};

class SleepAwaiter {
public:
    SleepAwaiter(std::chrono::milliseconds delay, CancellationToken token)
        : m_delay(delay)
        , m_state(std::make_shared<SleepState>()) {
        m_state->token = std::move(token);
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        auto state = m_state;
        state->handle = handle;
        state->timer = new QTimer(currentThreadContext());
        state->timer->setSingleShot(true);
        state->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(state->timer, &QTimer::timeout, state->timer,
                         [state] { state->finish(true); });
        state->timer->start(std::max<std::chrono::milliseconds>(m_delay, {}));
        state->callbackId = state->token.onCancel([state] {
            std::lock_guard lock(state->mutex);
            if (state->finished)
                return;
            QMetaObject::invokeMethod(
                state->timer, [state] { state->finish(false); }, Qt::QueuedConnection);
        });
    }

    bool await_resume() const noexcept { return m_state->elapsed; }

private:
    std::chrono::milliseconds m_delay;
    std::shared_ptr<SleepState> m_state;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    QCoro::Task<bool> sleep(std::chrono::milliseconds delay, CancellationToken token) override {
        if (token.isCancelled())
            co_return false;
        co_return co_await SleepAwaiter(delay, std::move(token));
    }
};

} // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

} // namespace parlino
