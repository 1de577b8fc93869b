/*
 * Forwards logind's PrepareForSleep signal to a closure, keeping only the wake-up edge. The
 * constructor subscribes only on a connected bus and records success in m_watching. The destructor
 * uses that flag to undo exactly that subscription. The closure may be set or replaced at any time
 * after construction.
 */
#include "platform/dbus/LogindWakeWatcher.h"

#include "common/Logging.h"

#include <QDBusError>

namespace parlino {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");
const QString kSignature = QStringLiteral("b");

} // namespace

LogindWakeWatcher::LogindWakeWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        qCInfo(lcApp, "No system bus: system wake is not watched");
        return;
    }
    // The service name makes QtDBus deliver only what the name's current owner sends.
    m_watching = m_bus.connect(kService, kPath, kInterface, kSignal, kSignature, this,
                               SLOT(onPrepareForSleep(bool)));
    if (!m_watching)
        qCWarning(lcApp, "Could not watch logind's PrepareForSleep: %s",
                  qPrintable(m_bus.lastError().message()));
}

LogindWakeWatcher::~LogindWakeWatcher() {
    if (m_watching)
        m_bus.disconnect(kService, kPath, kInterface, kSignal, kSignature, this,
                         SLOT(onPrepareForSleep(bool)));
}

void LogindWakeWatcher::setOnWake(std::function<void()> onWake) {
    m_onWake = std::move(onWake);
}

void LogindWakeWatcher::onPrepareForSleep(bool goingToSleep) {
    // PrepareForSleep(true) marks the way into sleep and is dropped, as is every signal that
    // arrives while no closure is set.
    if (goingToSleep || !m_onWake)
        return;
    // A copy: the closure may replace itself.
    const auto onWake = m_onWake;
    onWake();
}

} // namespace parlino
