/*
 * Bounds a D-Bus call by racing its reply against a sleep on the injected clock. A shared Race is
 * settled by whichever side fires first: the pending-call watcher with the reply, or the sleep
 * with nothing. Settling cancels the sleep's token and resumes the coroutine parked in
 * RaceAwaiter, which then takes the stored result.
 */
#include "platform/dbus/BoundedDBusCall.h"

#include "common/Cancellation.h"

#include <QDBusPendingCallWatcher>

#include <coroutine>
#include <memory>

namespace parlino {
namespace {

// The race between the reply and the bound; whichever comes first settles it and resumes the
// waiting coroutine.
struct Race {
    bool settled = false;
    std::optional<QDBusMessage> reply;
    std::coroutine_handle<> waiter;
    CancellationSource timer;

    // The first settle wins. Later ones, such as a reply arriving after the bound, return here and
    // their outcome is dropped.
    void settle(std::optional<QDBusMessage> outcome) {
        if (settled)
            return;
        settled = true;
        reply = std::move(outcome);
        timer.cancel();
        if (waiter)
            std::exchange(waiter, nullptr).resume();
    }
};

struct RaceAwaiter {
    std::shared_ptr<Race> race;
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { race->waiter = handle; }
    std::optional<QDBusMessage> await_resume() const { return std::move(race->reply); }
};

QCoro::Task<> settleWhenBoundPasses(std::shared_ptr<Race> race, Clock& clock,
                                    std::chrono::milliseconds bound) {
    if (co_await clock.sleep(bound, race->timer.token()))
        race->settle(std::nullopt);
}

} // namespace

QCoro::Task<std::optional<QDBusMessage>> callWithin(QDBusConnection bus, QDBusMessage message,
                                                    Clock& clock, std::chrono::milliseconds bound) {
    auto race = std::make_shared<Race>();
    // QtDBus' own time-out (25 s) stays as the backstop that frees the pending call.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [race, watcher] {
        watcher->deleteLater();
        race->settle(watcher->reply());
    });
    // Not awaited: this task runs alongside the awaiter and holds its own share of the race.
    settleWhenBoundPasses(race, clock, bound);
    co_return co_await RaceAwaiter{race};
}

} // namespace parlino
