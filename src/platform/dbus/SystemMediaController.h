#pragma once

#include "common/AsyncMutex.h"
#include "common/Clock.h"
#include "control/MediaController.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace parlino {

// Media pausing over MPRIS (org.mpris.MediaPlayer2.*). The known player, Spotify, comes first:
// when it plays, only it is paused. Otherwise every other player whose PlaybackStatus is
// "Playing" is paused. Each paused player is remembered by its unique bus name, so `resume`
// plays exactly the process that was paused, and only while it still reports "Paused": a player
// the user resumed, stopped or quit (even one restarted under the same name) is left alone.
//
// Only names that have an owner are addressed, and every message carries the no-auto-start
// flag: a player is never launched. Every call is bounded by `callTimeout` on `clock`.
//
// Confined to the main thread; operations run one after another (MediaController).
class SystemMediaController final : public QObject, public MediaController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{500};

    explicit SystemMediaController(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   Clock& clock = systemClock(),
                                   std::chrono::milliseconds callTimeout = defaultCallTimeout,
                                   QObject* parent = nullptr);

    QCoro::Task<bool> pauseIfPlaying() override;
    QCoro::Task<> resume() override;

private:
    struct PausedPlayer {
        QString displayName;
        QString owner; // unique bus name of the paused process
    };
    struct PlayerStatus {
        QString owner;
        QString playbackStatus;
    };

    QCoro::Task<std::optional<QStringList>> playerNames();
    QCoro::Task<std::optional<PlayerStatus>> playbackStatus(QString busName);
    QCoro::Task<bool> callPlayer(QString owner, QString method);
    struct PauseOutcome {
        bool anyPlaying = false;
        std::vector<PausedPlayer> paused;
    };
    // Pauses each of the players that reports "Playing".
    QCoro::Task<PauseOutcome> pausePlaying(QStringList busNames);
    QCoro::Task<std::optional<QDBusMessage>> call(QDBusMessage message);

    QDBusConnection m_bus;
    Clock& m_clock;
    std::chrono::milliseconds m_callTimeout;
    AsyncMutex m_operations;
    std::vector<PausedPlayer> m_paused;
};

} // namespace parlino
