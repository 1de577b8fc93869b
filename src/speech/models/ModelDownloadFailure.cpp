/*
 * Turns a failed model-file transfer into a ModelDownloadError whose kind and wording fit the
 * status line. The checks run in a fixed order: caller cancellation, then HTTP status, then Qt's
 * cancelled-operation error read as a stall, then errors with no HTTP answer read as an
 * unreachable server, and everything else as an interrupted download. Only the unreachable message
 * points the user to the models folder, shortened with "~".
 */
#include "speech/models/ModelDownloadFailure.h"

#include <QDir>

namespace parlino {
namespace {

using Kind = ModelDownloadError::Kind;

// Errors that end a transfer before the server could answer it.
bool neverReachedServer(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// With home "/home/u", "/home/u/models" becomes "~/models", while "/home/u2/models" is left as it
// is because the prefix must end at a "/". A home of "/" (size 1) is never shortened, since that
// would put "~" in front of every absolute path.
QString withHomeAsTilde(const QString& path) {
    const QString home = QDir::homePath();
    if (home.size() > 1 && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace

ModelDownloadError describeFailedTransfer(const FailedTransfer& transfer) {
    const QString& fileName = transfer.fileName;
    // Checked first, so a cancelled transfer is reported as cancelled whatever error or status it
    // also carries.
    if (transfer.cancelled)
        return {Kind::cancelled, QStringLiteral("The download was cancelled.")};
    if (transfer.status == 404)
        return {Kind::notFound,
                QStringLiteral("The model file %1 was not found on the server.").arg(fileName)};
    // Any other status of 400 or more, for example 503, becomes Kind::server.
    if (transfer.status >= 400)
        return {Kind::server,
                QStringLiteral("The model server answered HTTP %1.").arg(transfer.status)};
    // Qt reports its idle time-out as a cancelled operation.
    if (transfer.error == QNetworkReply::OperationCanceledError)
        return {Kind::stalled, QStringLiteral("The download stalled. Try again later.")};
    // Both conditions must hold, so an error that comes after an HTTP answer with a non-zero
    // status falls through to Kind::network.
    if (transfer.status == 0 && neverReachedServer(transfer.error))
        return {Kind::unreachable,
                QStringLiteral("The model server %1 could not be reached. Check the network "
                               "connection and try again, or place %2 in %3 yourself.")
                    .arg(transfer.url.host(), fileName, withHomeAsTilde(transfer.modelsFolder))};
    return {Kind::network,
            QStringLiteral("The download was interrupted: %1").arg(transfer.errorText)};
}

} // namespace parlino
