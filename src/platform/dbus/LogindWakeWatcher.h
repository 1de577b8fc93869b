#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace parlino {

// Tells when the machine woke from sleep: logind's PrepareForSleep(false) signal
// (org.freedesktop.login1.Manager at /org/freedesktop/login1). Only signals sent by the owner of
// the name org.freedesktop.login1 count; PrepareForSleep(true), the way into sleep, is ignored.
//
// Confined to the thread that created it (the main thread in the application); the closure runs
// there.
class LogindWakeWatcher final : public QObject {
    Q_OBJECT
public:
    // Listens on `bus`: the system bus in the application. A bus that is not connected leaves
    // the watcher idle (isWatching() is false) and the closure is never called.
    explicit LogindWakeWatcher(QDBusConnection bus = QDBusConnection::systemBus(),
                               QObject* parent = nullptr);
    ~LogindWakeWatcher() override;

    bool isWatching() const { return m_watching; }
    // Calls `onWake` once per wake. A later call replaces the closure; an empty one stops calls.
    void setOnWake(std::function<void()> onWake);

private Q_SLOTS:
    void onPrepareForSleep(bool goingToSleep);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
    std::function<void()> m_onWake;
};

} // namespace parlino
