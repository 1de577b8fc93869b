/*
 * Serves a fake MPRIS player from a private D-Bus connection: the constructor connects, registers
 * this object at the player path and claims the well-known name, and quit undoes that once.
 * handleMessage runs on QtDBus' thread, records each incoming call, then either answers a
 * PlaybackStatus Get from the shared status or changes that status for Pause, Play and PlayPause.
 * The setters and getters take the same mutex, so the test thread never sees a call recorded
 * without its status change. In silent mode calls are still recorded, but no reply is sent.
 */
#include "FakeMprisPlayer.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>

#include <atomic>

namespace parlino::testing {
namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// QtDBus shares connections by name, so each player needs a distinct one. The atomic counter
// yields fake-mpris-player-1, -2, … even when players are created from several threads.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("fake-mpris-player-%1").arg(++counter);
}

} // namespace

FakeMprisPlayer::FakeMprisPlayer(const QString& busAddress, const QString& suffix,
                                 const QString& status)
    : m_connectionName(nextConnectionName())
    , m_status(status) {
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // The && chain stops at the first failure. A failed connection skips object registration, and
    // a failed registration skips claiming the name, leaving m_onBus false.
    m_onBus = connection.isConnected() &&
              connection.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this) &&
              connection.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + suffix);
}

FakeMprisPlayer::~FakeMprisPlayer() {
    quit();
}

void FakeMprisPlayer::quit() {
    // An empty name marks a player that has already quit, so a second quit, or the destructor
    // after quit, does nothing.
    if (m_connectionName.isEmpty())
        return;
    QDBusConnection connection(m_connectionName);
    connection.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    // Disconnecting releases every name the connection owned, so a later player can claim the same
    // suffix.
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
    m_onBus = false;
}

void FakeMprisPlayer::setStatus(const QString& status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

QString FakeMprisPlayer::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void FakeMprisPlayer::setSilent(bool silent) {
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

QStringList FakeMprisPlayer::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QString FakeMprisPlayer::introspect(const QString&) const {
    return {};
}

bool FakeMprisPlayer::handleMessage(const QDBusMessage& message,
                                    const QDBusConnection& connection) {
    // The lock is held for the whole handler, so recording the call and changing the status are
    // atomic with respect to setStatus and calls on the test thread.
    std::lock_guard lock(m_mutex);
    const QString member = message.member();
    const bool isGet = message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
                       member == QLatin1String("Get");
    // A property Get is recorded with its property name, for example "Get PlaybackStatus". Any
    // other call is recorded by its member alone, for example "Pause".
    m_calls.append(isGet ? QStringLiteral("Get ") + message.arguments().value(1).toString()
                         : member);
    if (m_silent)
        return true; // the call waits for a reply that never comes

    QDBusMessage reply;
    if (isGet && message.arguments().value(0).toString() == playerInterface &&
        message.arguments().value(1).toString() == QLatin1String("PlaybackStatus")) {
        reply = message.createReply(QVariant::fromValue(QDBusVariant(m_status)));
    } else if (message.interface() == playerInterface &&
               (member == QLatin1String("Pause") || member == QLatin1String("Play") ||
                member == QLatin1String("PlayPause"))) {
        // Play always gives Playing. PlayPause gives Paused from Playing and Playing otherwise.
        // Pause gives Paused from Playing and leaves Paused or Stopped unchanged.
        const bool playing = m_status == QLatin1String("Playing");
        if (member == QLatin1String("Play") || (member == QLatin1String("PlayPause") && !playing))
            m_status = QStringLiteral("Playing");
        else if (playing)
            m_status = QStringLiteral("Paused");
        reply = message.createReply();
    } else {
        // Every other call, including a Get of another property or interface, gets an
        // UnknownMethod error, so its caller is not left waiting.
        reply = message.createErrorReply(QDBusError::UnknownMethod, member);
    }
    connection.send(reply);
    // Returning true claims every message, whether or not it was answered.
    return true;
}

} // namespace parlino::testing
