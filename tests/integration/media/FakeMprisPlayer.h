#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

#include <mutex>

namespace parlino::testing {

// A media player on a D-Bus connection of its own that owns "org.mpris.MediaPlayer2.<suffix>"
// and serves PlaybackStatus, Pause, Play and PlayPause at /org/mpris/MediaPlayer2. It records
// every call it receives ("Get PlaybackStatus", "Pause", …). Silent, it answers nothing. Calls
// arrive on QtDBus' thread.
class FakeMprisPlayer final : public QDBusVirtualObject {
public:
    FakeMprisPlayer(const QString& busAddress, const QString& suffix, const QString& status);
    ~FakeMprisPlayer() override;

    bool isOnBus() const { return m_onBus; }
    // The player quits: its connection, and with it its names, leave the bus.
    void quit();

    void setStatus(const QString& status);
    QString status() const;
    void setSilent(bool silent);
    QStringList calls() const;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString m_connectionName;
    bool m_onBus = false;
    mutable std::mutex m_mutex;
    QString m_status;
    bool m_silent = false;
    QStringList m_calls;
};

} // namespace parlino::testing
