// System wake from a fake logind on the test bus, and application activation on the test display.
#include "app/DesktopNotifications.h"

#include "support/MainThreadCalls.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QWindow>

#include <gmock/gmock.h>

using namespace parlino;
using parlino::testing::waitUntil;

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");

// A client on a bus connection of its own that can send logind's PrepareForSleep signal, owning
// org.freedesktop.login1 (the real logind's stand-in) or not (an impostor).
class SleepSignalSender {
public:
    SleepSignalSender(const QString& connectionName, bool ownLogindName)
        : m_name(connectionName)
        , m_bus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                              connectionName)) {
        if (ownLogindName)
            m_ownsName = m_bus.registerService(kLogindService);
    }
    ~SleepSignalSender() { QDBusConnection::disconnectFromBus(m_name); }

    bool isConnected() const { return m_bus.isConnected(); }
    bool ownsLogindName() const { return m_ownsName; }

    void prepareForSleep(bool goingToSleep) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                 QStringLiteral("org.freedesktop.login1.Manager"),
                                                 QStringLiteral("PrepareForSleep"));
        signal << goingToSleep;
        m_bus.send(signal);
        // A call after the signal returns once the bus has routed the signal.
        m_bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }

private:
    QString m_name;
    QDBusConnection m_bus;
    bool m_ownsName = false;
};

// Delivers every signal the bus routed to this process's session connection so far: the reply to
// a call comes after them, and QtDBus posts their deliveries before it completes the call.
void deliverRoutedSignals() {
    QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.DBus"));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

using Calls = parlino::testing::MainThreadCalls;

TEST(DesktopNotifications, WakeIsLogindsPrepareForSleepFalseOnly) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the test D-Bus bus is missing";
    SleepSignalSender logind(QStringLiteral("fake-logind"), true);
    SleepSignalSender impostor(QStringLiteral("impostor"), false);
    ASSERT_TRUE(logind.ownsLogindName());
    ASSERT_TRUE(impostor.isConnected());

    DesktopNotifications notifications(QDBusConnection::sessionBus());
    ASSERT_TRUE(notifications.isWatchingWake());
    Calls wakes;
    Calls activations;
    notifications.observeWake(wakes.closure());
    notifications.observeActivation(activations.closure());
    deliverRoutedSignals(); // the subscription is in place on the bus

    impostor.prepareForSleep(false);
    deliverRoutedSignals();
    EXPECT_EQ(wakes.count, 0) << "a signal from a process that is not logind counted";

    logind.prepareForSleep(true);
    deliverRoutedSignals();
    EXPECT_EQ(wakes.count, 0) << "going to sleep counted as a wake";

    logind.prepareForSleep(false);
    deliverRoutedSignals();
    EXPECT_EQ(wakes.count, 1);
    EXPECT_TRUE(wakes.allOnMainThread);

    Calls replacement;
    notifications.observeWake(replacement.closure());
    logind.prepareForSleep(false);
    deliverRoutedSignals();
    EXPECT_EQ(wakes.count, 1);
    EXPECT_EQ(replacement.count, 1);
    EXPECT_EQ(activations.count, 0);
}

TEST(DesktopNotifications, WithoutASystemBusWakeIsNotWatched) {
    const QDBusConnection noBus(QStringLiteral("parlino-no-such-bus"));
    ASSERT_FALSE(noBus.isConnected());
    DesktopNotifications notifications(noBus);
    EXPECT_FALSE(notifications.isWatchingWake());
}

TEST(DesktopNotifications, ActivationIsEachTurnToTheActiveState) {
    DesktopNotifications notifications(QDBusConnection::sessionBus());
    Calls activations;
    notifications.observeActivation(activations.closure());

    QWindow window;
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return activations.count >= 1; }));
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);

    // Focus leaves the application: it turns inactive, which is no activation.
    window.hide();
    ASSERT_TRUE(
        waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    EXPECT_EQ(activations.count, 1);

    window.show();
    window.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return activations.count >= 2; }));
    EXPECT_EQ(activations.count, 2);
    EXPECT_TRUE(activations.allOnMainThread);
}

} // namespace
