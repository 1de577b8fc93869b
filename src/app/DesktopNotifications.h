#pragma once

#include "control/SystemServices.h"
#include "platform/dbus/LogindWakeWatcher.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace parlino {

// System wake from logind on `systemBus` (nothing where there is no system bus) and application
// activation from QGuiApplication::applicationStateChanged turning Qt::ApplicationActive.
//
// Main thread, created after the QGuiApplication; both closures run on the main thread.
class DesktopNotifications final : public QObject, public SystemNotifications {
    Q_OBJECT
public:
    explicit DesktopNotifications(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                  QObject* parent = nullptr);

    bool isWatchingWake() const { return m_wake.isWatching(); }

    void observeWake(std::function<void()> onWake) override;
    void observeActivation(std::function<void()> onActivation) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);

    LogindWakeWatcher m_wake;
    std::function<void()> m_onActivation;
};

} // namespace parlino
