/*
 * Fetches the release manifest and turns the answer into the UpdateCheckState that views read.
 * checkIfNeeded and checkNow each start checkForUpdates on a later turn of the main loop, holding
 * only a QPointer, so a checker destroyed by then starts nothing. checkForUpdates numbers each
 * check, fetch runs the request under a size limit, a transfer timeout and a whole-exchange timer,
 * and outcomeOf parses the body and compares versions. The settings store holds the automatic
 * switch and the time of the last finished check, which the daily rule reads. openDownload and
 * openReleaseNotes act on the update held in the current state.
 */
#include "app/update/AppUpdateChecker.h"

#include "app/update/ReleaseVersion.h"
#include "app/update/UpdateManifest.h"
#include "app/update/UrlOpener.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/StoredValues.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace parlino {
namespace {

// Nothing stored yet means the checks are on.
bool readAutomatic(const QSettings& store) {
    return storedvalue::readBool(store, AppUpdateChecker::automaticKey, true);
}

// An automatic check hides its failures behind `idle`; only a check the user started shows the
// description.
UpdateCheckState failure(bool isAutomatic, const QString& description) {
    return isAutomatic ? UpdateCheckState::idle() : UpdateCheckState::failed(description);
}

// Aborts `reply` when `limit` passes on `clock` before `stop` is cancelled, and says so in
// `timedOut`. The abort runs on a later turn of the main loop, outside the clock's wake-up.
QCoro::Task<> abortAfter(Clock* clock, std::chrono::milliseconds limit, CancellationToken stop,
                         QPointer<QNetworkReply> reply, std::shared_ptr<bool> timedOut) {
    // A false result from the sleep means `stop` was cancelled because the reply finished; a reply
    // already destroyed leaves nothing to abort either way.
    if (!co_await clock->sleep(limit, stop) || !reply)
        co_return;
    QMetaObject::invokeMethod(
        reply,
        [reply, timedOut] {
            // The reply may finish or be deleted between queuing and running, and aborting it then
            // would report a good exchange as timed out.
            if (!reply || reply->isFinished())
                return;
            *timedOut = true;
            // Aborting finishes the reply with an error, which resumes fetch's wait on it.
            reply->abort();
        },
        Qt::QueuedConnection);
}

} // namespace

AppUpdateChecker::AppUpdateChecker(QSettings& store, UrlOpener& opener,
                                   UpdateCheckerOptions options, WallClock now, Clock& clock,
                                   QObject* parent)
    : QObject(parent)
    , m_store(&store)
    , m_opener(&opener)
    , m_options(std::move(options))
    , m_now(std::move(now))
    , m_clock(&clock)
    , m_automaticallyChecks(readAutomatic(store)) {}

// The value is stored and synced even when unchanged, but the signal fires only on a real change.
void AppUpdateChecker::setAutomaticallyChecksForUpdates(bool enabled) {
    m_store->setValue(automaticKey, enabled);
    m_store->sync();
    if (enabled == m_automaticallyChecks)
        return;
    m_automaticallyChecks = enabled;
    Q_EMIT automaticallyChecksForUpdatesChanged();
}

QString AppUpdateChecker::stateName() const {
    switch (m_state.kind) {
    case UpdateCheckState::Kind::available:
        return QStringLiteral("available");
    case UpdateCheckState::Kind::failed:
        return QStringLiteral("failed");
    case UpdateCheckState::Kind::idle:
        return QStringLiteral("idle");
    case UpdateCheckState::Kind::checking:
        return QStringLiteral("checking");
    case UpdateCheckState::Kind::upToDate:
        return QStringLiteral("upToDate");
    }
    // Reached only for a value outside the enum's five kinds.
    return {};
}

std::optional<QDateTime> AppUpdateChecker::lastCheck() const {
    // Accepts a stored QDateTime or the ISO string with milliseconds that checkForUpdates writes;
    // anything else parses as invalid and counts as no check.
    const QVariant stored = m_store->value(lastCheckKey);
    QDateTime at = stored.typeId() == QMetaType::QDateTime
                       ? stored.toDateTime()
                       : QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

void AppUpdateChecker::checkIfNeeded() {
    if (!m_automaticallyChecks)
        return;
    // Example: a check 23 hours ago gives secsTo 82800 < 86400 and stops here; 25 hours ago gives
    // 90000 and a check starts.
    if (!m_options.alwaysChecks) {
        const QDateTime now = m_now();
        const std::optional<QDateTime> last = lastCheck();
        // A date in the future (a clock set back, a copied settings file) counts as no check.
        if (last && *last <= now && last->secsTo(now) < checkInterval.count())
            return;
    }
    spawnOnMainThread([self = QPointer<AppUpdateChecker>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->checkForUpdates(true);
    });
}

void AppUpdateChecker::checkNow() {
    spawnOnMainThread([self = QPointer<AppUpdateChecker>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->checkForUpdates(false);
    });
}

QCoro::Task<> AppUpdateChecker::checkForUpdates(bool isAutomatic) {
    // Example: an automatic check takes generation 1, then the user's check takes 2; when check 1
    // finishes last it still records its time but does not change the state.
    const quint64 generation = ++m_generation;
    setState(UpdateCheckState::checking());
    QPointer<AppUpdateChecker> self(this);
    UpdateCheckState outcome = co_await fetch(isAutomatic);
    // The checker may have been destroyed while fetch was pending; its store and state must not be
    // touched then.
    if (!self)
        co_return;
    // The time is recorded for failed checks too, so a failing automatic check also waits a day.
    m_store->setValue(lastCheckKey, m_now().toUTC().toString(Qt::ISODateWithMs));
    m_store->sync();
    if (generation == m_generation)
        setState(std::move(outcome));
}

QCoro::Task<UpdateCheckState> AppUpdateChecker::fetch(bool isAutomatic) {
    if (!canCheck())
        co_return failure(isAutomatic,
                          QStringLiteral("This build of Parlino has no release manifest address."));
    QNetworkRequest request(m_options.manifestURL);
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("User-Agent", "Parlino/" + m_options.currentVersion.toUtf8());
    request.setRawHeader("Accept", "application/json");
    // The reply is deleted through deleteLater on every way out of the coroutine, after its
    // signals are delivered.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    bool oversize = false;
    QNetworkReply* watched = reply.get();
    // downloadProgress reports the bytes received so far; past 1048576 the reply is aborted once,
    // and the flag keeps later reports from aborting again.
    connect(watched, &QNetworkReply::downloadProgress, watched, [watched, &oversize](qint64 got) {
        if (got > maxManifestBytes && !oversize) {
            oversize = true;
            watched->abort();
        }
    });
    CancellationSource stopTimer;
    auto timedOut = std::make_shared<bool>(false);
    // Not awaited: the timer runs beside the request and is cancelled as soon as the reply
    // finishes.
    abortAfter(m_clock, wholeExchangeTimeout, stopTimer.token(), watched, timedOut);
    co_await watched;
    stopTimer.cancel();

    const QVariant status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Timeout and size are tested before the status and error, since the abort leaves an error
    // that would otherwise be shown instead.
    if (*timedOut) {
        qCWarning(lcApp) << "Update check failed: the manifest did not arrive within"
                         << wholeExchangeTimeout.count() / 1000 << "s";
        co_return failure(isAutomatic, timedOutText);
    }
    if (oversize)
        co_return failure(isAutomatic, badResponseText);
    // No HTTP status means no response arrived at all, for instance a failed connection.
    if (!status.isValid()) {
        qCWarning(lcApp) << "Update check failed:" << watched->errorString();
        co_return failure(isAutomatic, watched->errorString());
    }
    if (status.toInt() < 200 || status.toInt() > 299) {
        qCInfo(lcApp) << "Update check: the manifest answered with status" << status.toInt();
        co_return failure(isAutomatic, badResponseText);
    }
    // A 2xx status can still end in an error, for instance when the transfer broke off after the
    // headers.
    if (watched->error() != QNetworkReply::NoError)
        co_return failure(isAutomatic, watched->errorString());
    co_return outcomeOf(watched->readAll(), isAutomatic);
}

UpdateCheckState AppUpdateChecker::outcomeOf(const QByteArray& body, bool isAutomatic) const {
    const std::optional<UpdateManifest> manifest = UpdateManifest::parse(body);
    if (!manifest) {
        qCInfo(lcApp) << "Update check: the release manifest could not be read";
        return failure(isAutomatic, QStringLiteral("The release manifest could not be read."));
    }
    // Example: manifest "v1.10.0" becomes "1.10.0", newer than a running "1.9.3", so the state is
    // `available`.
    const QString latest = releaseversion::trimmed(manifest->version);
    if (!releaseversion::isNewer(latest, m_options.currentVersion))
        return isAutomatic ? UpdateCheckState::idle() : UpdateCheckState::upToDate();
    // The platform's link, else "download_url", else the build's download page; the last may be
    // empty.
    AppUpdate update{latest,
                     manifest->downloadURLFor(platformName).value_or(m_options.latestDownloadURL),
                     manifest->releaseNotes()};
    return UpdateCheckState::available(std::move(update));
}

void AppUpdateChecker::openDownload() {
    // With no update held, or one without a link, the build's latest-release page is used.
    const QUrl url = m_state.update && !m_state.update->downloadURL.isEmpty()
                         ? m_state.update->downloadURL
                         : m_options.latestDownloadURL;
    if (url.isEmpty()) {
        qCWarning(lcApp) << "No download page is known for the latest release";
        return;
    }
    m_opener->open(url);
}

void AppUpdateChecker::openReleaseNotes() {
    if (m_state.update && m_state.update->releaseNotesURL)
        m_opener->open(*m_state.update->releaseNotesURL);
}

void AppUpdateChecker::setState(UpdateCheckState state) {
    // Equal states, such as two `checking` in a row, emit no signal.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

} // namespace parlino
