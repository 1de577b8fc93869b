#pragma once

#include "app/CrashReportFolder.h"
#include "app/SentryEnvelope.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace parlino::crash {

// Sends the crash reports that earlier runs left in a folder, one after another, as envelopes
// to the crash-report address, and deletes each report the server accepted (a 2xx answer).
// Reports it could not send stay for a later launch; reports beyond the limits are deleted
// unsent, so that they cannot pile up. Redirects are not followed. Only the handler's own reports
// in the folder itself are read or deleted (CrashReportFolder): a folder that is a link is left
// alone. Main thread.
class CrashReportUpload final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int maxReports = 10;                               // the newest are kept
        std::chrono::hours maxAge{24 * 30};                // older ones are dropped
        std::chrono::milliseconds idleTimeout{15'000};     // no data moved for this long
        std::chrono::milliseconds exchangeTimeout{30'000}; // one whole request and answer
    };

    CrashReportUpload(QString reportDir, SentryDsn dsn, QString clientVersion, Limits limits,
                      QObject* parent = nullptr);
    ~CrashReportUpload() override;

    // Drops what is beyond the limits (and reports that cannot be read), then sends the rest.
    // Emits finished() once, also when there was nothing to send.
    void start();

Q_SIGNALS:
    void finished(int sent, int kept);

private:
    QStringList reportsToSend();
    void sendNext();
    void onAnswered(QNetworkReply* reply, const QString& name);

    QString m_reportDir;
    std::optional<CrashReportFolder> m_folder;
    SentryDsn m_dsn;
    QString m_clientVersion;
    Limits m_limits;
    QNetworkAccessManager m_network;
    QStringList m_pending;
    int m_sent = 0;
    int m_kept = 0;
};

} // namespace parlino::crash
