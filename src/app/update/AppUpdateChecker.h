#pragma once

#include "app/update/UpdateCheckState.h"
#include "app/update/UpdateCheckerOptions.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QSettings;

namespace parlino {

class UrlOpener;

// Tells the user when a newer release exists: fetches the release manifest at most once a day
// (and whenever the user asks), compares its version with the running one and publishes the
// outcome as `state`. Parlino does not install updates: "Install" opens the release's download
// page in the browser.
//
// Main thread only. Checks may overlap; the outcome of the newest check is the one shown (an
// older check finishing later never overwrites it).
class AppUpdateChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    // Whether a manifest address is configured at all.
    Q_PROPERTY(bool canCheck READ canCheck CONSTANT)
    // "available", "failed", "idle", "checking" or "upToDate", for views.
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY stateChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)

public:
    static inline const QString automaticKey = QStringLiteral("automaticallyChecksForUpdates");
    static inline const QString lastCheckKey = QStringLiteral("lastUpdateCheckAt");
    static constexpr std::chrono::seconds checkInterval{86400};
    // No data moving for this long ends a check's exchange, and so does this much time for the
    // whole exchange (a server that sends a byte now and then never lets the first pass).
    static constexpr int requestTimeoutMs = 60000;
    static constexpr std::chrono::milliseconds wholeExchangeTimeout{requestTimeoutMs};
    // The description of a check whose exchange took longer than that.
    static inline const QString timedOutText = QStringLiteral("The request timed out.");
    static constexpr qint64 maxManifestBytes = 1024 * 1024;
    // The platform name looked up in the manifest's "downloads".
    static inline const QString platformName = QStringLiteral("linux");
    // The description of a check that got no usable answer.
    static inline const QString badResponseText =
        QStringLiteral("Could not check the latest release.");

    using WallClock = std::function<QDateTime()>;

    // `store`, `opener` and `clock` must outlive the checker. `now` gives the wall-clock time of
    // the daily rule and of "lastUpdateCheckAt"; `clock` times the exchange.
    AppUpdateChecker(QSettings& store, UrlOpener& opener, UpdateCheckerOptions options,
                     WallClock now = &QDateTime::currentDateTimeUtc, Clock& clock = systemClock(),
                     QObject* parent = nullptr);

    bool automaticallyChecksForUpdates() const { return m_automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool canCheck() const { return !m_options.manifestURL.isEmpty(); }

    const UpdateCheckState& state() const { return m_state; }
    QString stateName() const;
    QString availableVersion() const {
        return m_state.update ? m_state.update->version : QString();
    }
    QString failureMessage() const { return m_state.message; }

    // The daily automatic check: unless switched off, starts a check on the next turn of the
    // main loop when none ran in the last 24 hours (a recorded check in the future counts as
    // none), or always with PARLINO_UPDATE_CHECK_ALWAYS=1.
    void checkIfNeeded();
    // One check. An automatic check shows only a newer release (`available`) and falls back to
    // `idle` otherwise; a check the user started shows `upToDate` or `failed` too.
    QCoro::Task<> checkForUpdates(bool isAutomatic);
    // The settings' check button.
    Q_INVOKABLE void checkNow();

    // Opens the available release's download page, else the latest release's.
    Q_INVOKABLE void openDownload();
    // Opens the available release's notes, when it has any.
    Q_INVOKABLE void openReleaseNotes();

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
    void stateChanged();

private:
    QCoro::Task<UpdateCheckState> fetch(bool isAutomatic);
    UpdateCheckState outcomeOf(const QByteArray& body, bool isAutomatic) const;
    std::optional<QDateTime> lastCheck() const;
    void setState(UpdateCheckState state);

    QSettings* m_store;
    UrlOpener* m_opener;
    UpdateCheckerOptions m_options;
    WallClock m_now;
    Clock* m_clock;
    bool m_automaticallyChecks;
    UpdateCheckState m_state;
    quint64 m_generation = 0;
    QNetworkAccessManager m_network;
};

} // namespace parlino
