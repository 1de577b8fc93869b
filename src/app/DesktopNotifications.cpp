/*
 * Passes two events on to closures: system wake from logind through m_wake, and the application
 * turning active through QGuiApplication's state signal.
 */
#include "app/DesktopNotifications.h"

#include <QGuiApplication>

namespace parlino {

DesktopNotifications::DesktopNotifications(QDBusConnection systemBus, QObject* parent)
    : QObject(parent)
    , m_wake(std::move(systemBus)) {
    // qGuiApp is the QGuiApplication instance, so it must already exist when this runs.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &DesktopNotifications::onApplicationStateChanged);
}

void DesktopNotifications::observeWake(std::function<void()> onWake) {
    m_wake.setOnWake(std::move(onWake));
}

void DesktopNotifications::observeActivation(std::function<void()> onActivation) {
    m_onActivation = std::move(onActivation);
}

void DesktopNotifications::onApplicationStateChanged(Qt::ApplicationState state) {
    // Other states, such as inactive or hidden, and an unset closure are ignored.
    if (state != Qt::ApplicationActive || !m_onActivation)
        return;
    // A copy: the closure may replace itself.
    const auto onActivation = m_onActivation;
    onActivation();
}

} // namespace parlino
