/*
 * Uploads the crash reports left in the folder, one at a time. start() asks reportsToSend() to
 * open the folder and prune it. sendNext() then reads, parses, strips the home path from and posts
 * one report, and returns until onAnswered() gets the reply and calls it again. m_folder, opened
 * in reportsToSend(), is shared by all three, and m_pending holds the names still to post. When
 * the list runs out, finished() carries the counts of sent and kept reports.
 */
#include "app/CrashReportUpload.h"

#include "app/CrashReportFile.h"
#include "common/Logging.h"

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace parlino::crash {
namespace {

// Reports listed larger than this are deleted unsent. read() returns nothing for a file above it,
// so a file that grew after it was listed is left in place rather than deleted.
constexpr qint64 kMaxReportBytes = 256 * 1024;

} // namespace

CrashReportUpload::CrashReportUpload(QString reportDir, SentryDsn dsn, QString clientVersion,
                                     Limits limits, QObject* parent)
    : QObject(parent)
    , m_reportDir(std::move(reportDir))
    , m_dsn(std::move(dsn))
    , m_clientVersion(std::move(clientVersion))
    , m_limits(limits) {}

CrashReportUpload::~CrashReportUpload() = default;

void CrashReportUpload::start() {
    m_pending = reportsToSend();
    if (!m_pending.isEmpty())
        qCInfo(lcApp) << "Sending" << m_pending.size() << "crash report(s)";
    sendNext();
}

QStringList CrashReportUpload::reportsToSend() {
    // Opened anew at each call. When opening fails, m_folder is empty and so is the returned list,
    // so sendNext() never reaches a dereference of it.
    m_folder = CrashReportFolder::open(m_reportDir);
    if (!m_folder)
        return {};
    // The cutoff: the default maxAge of 24*30 hours is 2,592,000 seconds, so a report last
    // modified more than 30 days ago counts as too old.
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(m_limits.maxAge).count());
    QStringList result;
    for (const CrashReportFolder::Report& report : m_folder->reports()) { // newest first
        // Reports arrive newest first and only kept names are counted, so the newest maxReports
        // survive. With the default 10, the eleventh kept-eligible report and all after it are
        // removed. Old or oversized reports do not count toward the ten.
        const bool tooMany = result.size() >= m_limits.maxReports;
        const bool tooOld = report.modified < oldest;
        if (tooMany || tooOld || report.bytes > kMaxReportBytes) {
            qCInfo(lcApp) << "Dropping crash report" << report.name
                          << (tooMany  ? "(too many waiting)"
                              : tooOld ? "(too old)"
                                       : "(too big)");
            m_folder->remove(report.name);
            continue;
        }
        result.append(report.name);
    }
    return result;
}

void CrashReportUpload::sendNext() {
    // A loop rather than recursion: unreadable and unparsable reports are skipped in place, and
    // only a posted report leaves the function until its reply arrives.
    while (!m_pending.isEmpty()) {
        const QString name = m_pending.takeFirst();
        const std::optional<QByteArray> text = m_folder->read(name, kMaxReportBytes);
        if (!text) {
            qCWarning(lcApp) << "Leaving crash report" << name << "alone: it cannot be read";
            continue;
        }
        std::optional<CrashReport> report = parseCrashReport(*text);
        if (!report) {
            qCWarning(lcApp) << "Dropping unreadable crash report" << name;
            m_folder->remove(name);
            continue;
        }
        hideHomeFolder(*report, QDir::homePath());
        QNetworkRequest request(m_dsn.envelopeUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-sentry-envelope"));
        request.setRawHeader("X-Sentry-Auth", sentryAuthHeader(m_dsn, m_clientVersion));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(int(m_limits.idleTimeout.count()));
        QNetworkReply* reply =
            m_network.post(request, sentryEnvelope(*report, QDateTime::currentDateTimeUtc()));
        // setTransferTimeout only bounds silence; this bounds the whole exchange.
        auto* exchangeTimer = new QTimer(reply);
        // Parented to the reply, the timer is deleted with it. An abort ends the reply with an
        // error, so onAnswered() counts that report as kept.
        exchangeTimer->setSingleShot(true);
        connect(exchangeTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
        exchangeTimer->start(m_limits.exchangeTimeout);
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, name] { onAnswered(reply, name); });
        return;
    }
    // Reached whenever the list is empty, also at once from start() when nothing is pending, so
    // finished() is emitted then too.
    Q_EMIT finished(m_sent, m_kept);
}

void CrashReportUpload::onAnswered(QNetworkReply* reply, const QString& name) {
    // deleteLater rather than delete, because the reply is still read below while its finished
    // signal is being delivered.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Anything but a 2xx status without a network error leaves the file in place. A 3xx is not
    // followed under the manual redirect policy, so it is kept as well.
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        // Removed before the line is logged: whoever reads the log finds the report gone.
        m_folder->remove(name);
        qCInfo(lcApp) << "Crash report" << name << "sent";
        ++m_sent;
    } else {
        qCWarning(lcApp) << "Crash report" << name << "not accepted (HTTP status" << status << ","
                         << reply->error() << "); kept for a later launch";
        ++m_kept;
    }
    sendNext();
}

} // namespace parlino::crash
