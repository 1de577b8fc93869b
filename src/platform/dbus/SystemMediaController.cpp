/*
 * Pauses MPRIS media players for a recording and resumes them afterwards, through bounded D-Bus
 * calls. pauseIfPlaying lists the bus names with the MPRIS prefix, asks the known players first,
 * and asks the rest only when no known one was playing. It pauses those reporting Playing and
 * records each under the unique name that answered. resume takes that record, asks each unique
 * name again and sends Play only to those still reporting Paused. Both operations hold
 * m_operations for their whole run, so they never interleave. Both check a QPointer after every
 * await, so a destroyed controller ends the coroutine without touching members.
 */
#include "platform/dbus/SystemMediaController.h"

#include "common/Logging.h"
#include "platform/dbus/BoundedDBusCall.h"

#include <QDBusVariant>
#include <QPointer>

#include <algorithm>

namespace parlino {
namespace {

const QString mprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

struct KnownPlayer {
    const char* busName;
    const char* displayName;
};
// Asked first, in this order; when one of them plays, no other player is paused.
constexpr KnownPlayer knownPlayers[] = {{"org.mpris.MediaPlayer2.spotify", "Spotify"}};

// Known players take their name from the table; any other name loses the MPRIS prefix. For
// example, "org.mpris.MediaPlayer2.example" becomes "example".
QString displayNameOf(const QString& busName) {
    for (const KnownPlayer& known : knownPlayers)
        if (busName == QLatin1String(known.busName))
            return QString::fromLatin1(known.displayName);
    return busName.mid(mprisPrefix.size());
}

// Auto-start is off, so a call to a name with no owner fails instead of making the bus daemon
// launch the player.
QDBusMessage playerCall(const QString& service, const QString& interface, const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, mprisPath, interface, method);
    message.setAutoStartService(false);
    return message;
}

} // namespace

SystemMediaController::SystemMediaController(QDBusConnection bus, Clock& clock,
                                             std::chrono::milliseconds callTimeout, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_clock(clock)
    , m_callTimeout(callTimeout) {}

QCoro::Task<bool> SystemMediaController::pauseIfPlaying() {
    QPointer<SystemMediaController> self(this);
    auto turn = co_await m_operations.lock();
    if (!self)
        co_return false;

    const std::optional<QStringList> names = co_await playerNames();
    if (!self || !names)
        co_return false;

    std::vector<PausedPlayer> paused;
    bool knownPlayerPlayed = false;
    QStringList others = *names;
    for (const KnownPlayer& known : knownPlayers) {
        const QString busName = QString::fromLatin1(known.busName);
        if (!others.removeAll(busName))
            continue; // not running: never addressed, so never launched
        const PauseOutcome outcome = co_await pausePlaying({busName});
        if (!self)
            co_return false;
        // anyPlaying counts a player that reported Playing even when its Pause call failed. Such a
        // player still keeps the other players from being paused.
        if (outcome.anyPlaying) {
            knownPlayerPlayed = true;
            paused = outcome.paused;
            break;
        }
    }
    if (!knownPlayerPlayed) {
        const PauseOutcome outcome = co_await pausePlaying(others);
        if (!self)
            co_return false;
        paused = outcome.paused;
    }

    if (paused.empty()) {
        if (!knownPlayerPlayed)
            qCDebug(lcSystemMedia, "No media playback detected");
        co_return false;
    }
    // A player already recorded by an earlier pause, with no resume in between, is matched by
    // unique name and kept once, so resume sends it Play only once.
    for (PausedPlayer& player : paused) {
        const bool known = std::any_of(m_paused.begin(), m_paused.end(), [&](const auto& other) {
            return other.owner == player.owner;
        });
        if (!known)
            m_paused.push_back(std::move(player));
    }
    co_return true;
}

QCoro::Task<> SystemMediaController::resume() {
    QPointer<SystemMediaController> self(this);
    auto turn = co_await m_operations.lock();
    if (!self)
        co_return;
    // The record is emptied before any await, so each recorded player is handled by at most one
    // resume, and a later pause starts from an empty list.
    const std::vector<PausedPlayer> players = std::exchange(m_paused, {});
    if (players.empty())
        co_return;

    // Asked by unique name: a player that quit does not answer, and a new process under the
    // same name is not the one that was paused.
    std::vector<QCoro::Task<std::optional<PlayerStatus>>> statusQueries;
    // All status queries are created before the first one is awaited. Their results are then read
    // in the record's order.
    for (const PausedPlayer& player : players)
        statusQueries.push_back(playbackStatus(player.owner));
    std::vector<const PausedPlayer*> stillPaused;
    for (std::size_t index = 0; index < players.size(); ++index) {
        const std::optional<PlayerStatus> status = co_await statusQueries[index];
        if (!self)
            co_return;
        // Only a player still reporting Paused is resumed. One the user restarted or stopped, or
        // one that gave no answer, is left as it is.
        if (status && status->playbackStatus == QLatin1String("Paused"))
            stillPaused.push_back(&players[index]);
        else
            qCDebug(lcSystemMedia, "Not resuming %s: it is no longer paused",
                    qUtf8Printable(players[index].displayName));
    }

    std::vector<QCoro::Task<bool>> plays;
    for (const PausedPlayer* player : stillPaused)
        plays.push_back(callPlayer(player->owner, QStringLiteral("Play")));
    for (std::size_t index = 0; index < stillPaused.size(); ++index) {
        const bool played = co_await plays[index];
        if (!self)
            co_return;
        if (played)
            qCInfo(lcSystemMedia, "Resumed %s via MPRIS after recording",
                   qUtf8Printable(stillPaused[index]->displayName));
    }
}

// Returns the players that reported Playing and accepted Pause, with their display names. A
// destroyed controller yields an empty outcome.
QCoro::Task<SystemMediaController::PauseOutcome>
SystemMediaController::pausePlaying(QStringList busNames) {
    QPointer<SystemMediaController> self(this);
    std::vector<QCoro::Task<std::optional<PlayerStatus>>> statusQueries;
    for (const QString& busName : busNames)
        statusQueries.push_back(playbackStatus(busName));
    struct Playing {
        QString busName;
        QString owner;
    };
    std::vector<Playing> playing;
    for (qsizetype index = 0; index < busNames.size(); ++index) {
        const std::optional<PlayerStatus> status = co_await statusQueries[std::size_t(index)];
        if (!self)
            co_return {};
        if (status && status->playbackStatus == QLatin1String("Playing"))
            playing.push_back({busNames[index], status->owner});
    }

    PauseOutcome outcome;
    outcome.anyPlaying = !playing.empty();
    std::vector<QCoro::Task<bool>> pauses;
    for (const Playing& player : playing)
        pauses.push_back(callPlayer(player.owner, QStringLiteral("Pause")));
    for (std::size_t index = 0; index < playing.size(); ++index) {
        const bool didPause = co_await pauses[index];
        if (!self)
            co_return {};
        if (!didPause)
            continue;
        const QString name = displayNameOf(playing[index].busName);
        qCInfo(lcSystemMedia, "Paused %s via MPRIS for recording", qUtf8Printable(name));
        outcome.paused.push_back({name, playing[index].owner});
    }
    co_return outcome;
}

// Returns nothing when the bus daemon gave no normal reply within the bound. Otherwise it returns
// every MPRIS name, sorted, which fixes the order the other players are asked in. An empty list
// means no player is on the bus.
QCoro::Task<std::optional<QStringList>> SystemMediaController::playerNames() {
    const QDBusMessage listNames = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const std::optional<QDBusMessage> reply = co_await call(listNames);
    if (!reply || reply->type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    QStringList names;
    for (const QString& name : reply->arguments().value(0).toStringList())
        if (name.startsWith(mprisPrefix))
            names.append(name);
    names.sort();
    co_return names;
}

QCoro::Task<std::optional<SystemMediaController::PlayerStatus>>
SystemMediaController::playbackStatus(QString busName) {
    QDBusMessage get = playerCall(busName, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"));
    get << playerInterface << QStringLiteral("PlaybackStatus");
    const std::optional<QDBusMessage> reply = co_await call(get);
    if (!reply || reply->type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    // The reply's sender is the player's unique name, and later calls address it so that a new
    // owner of the well-known name is not touched. An empty sender falls back to the well-known
    // name.
    const QString owner = reply->service().isEmpty() ? busName : reply->service();
    co_return PlayerStatus{owner,
                           reply->arguments().value(0).value<QDBusVariant>().variant().toString()};
}

QCoro::Task<bool> SystemMediaController::callPlayer(QString owner, QString method) {
    const std::optional<QDBusMessage> reply =
        co_await call(playerCall(owner, playerInterface, method));
    // True only for a normal reply; an error reply or a passed bound counts as not done.
    co_return reply && reply->type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<std::optional<QDBusMessage>> SystemMediaController::call(QDBusMessage message) {
    const QString target = message.service();
    const QString member = message.member();
    // Every MPRIS call goes through here, each bounded on its own by m_callTimeout. Failures are
    // only logged at debug level, and the reply is returned unchanged.
    std::optional<QDBusMessage> reply = co_await callWithin(m_bus, message, m_clock, m_callTimeout);
    if (!reply)
        qCDebug(lcSystemMedia, "MPRIS error: %s gave no answer to %s within %ld ms",
                qUtf8Printable(target), qUtf8Printable(member), long(m_callTimeout.count()));
    else if (reply->type() == QDBusMessage::ErrorMessage)
        qCDebug(lcSystemMedia, "MPRIS error: %s answered %s with %s", qUtf8Printable(target),
                qUtf8Printable(member), qUtf8Printable(reply->errorName()));
    co_return reply;
}

} // namespace parlino
