#pragma once

#include "common/Cancellation.h"
#include "common/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace parlino {

// A model download that did not produce a verified file.
class ModelDownloadError : public Error {
public:
    enum class Kind {
        notFound,     // the server has no such file (HTTP 404)
        server,       // another HTTP error status
        unreachable,  // the server never answered (unknown name, connection refused)
        network,      // the connection failed or ended early; the partial file is kept
        stalled,      // no data for the idle time-out; the partial file is kept
        unverifiable, // no size or no SHA-256 known for the file; nothing of it was written
        mismatch,     // size or SHA-256 differ from what was expected; the partial file is deleted
        storage,      // the partial file could not be written
        cancelled,    // the caller cancelled; the partial file is kept
    };

    ModelDownloadError(Kind kind, QString description)
        : Error(std::move(description))
        , m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

struct DownloadRequest {
    QUrl url;
    // Written (and resumed) here; left complete and verified on success.
    QString partialPath;
    // Known in advance; otherwise the hub's X-Linked-Size / X-Linked-Etag headers are used.
    std::optional<qint64> pinnedSize;
    QByteArray pinnedSha256;
    // Longest pause in the data before the download counts as stalled.
    int idleTimeoutMs = 30000;
};

struct VerifiedDownload {
    qint64 size = 0;
    QByteArray sha256; // lower-case hexadecimal
};

// Completed fraction of the file, 0 to 1, rising; called on the downloading thread.
using DownloadProgress = std::function<void(double fraction)>;

// Downloads `request.url` into `request.partialPath`, resuming what a partial file holds with an
// HTTP range request, follows up to five redirects (never from https to http) and collects the
// file's expected size and SHA-256 on the way. A body is written only when both are known by
// then (pinned, or from the hub's headers, the size also from the transfer's own length), and
// never past that size. Once every byte is there it checks the size and the SHA-256 (off the
// calling thread) and returns them. The partial file stays private (0600); a link or a special
// file in its place is refused.
//
// Runs on the calling thread, which must run a Qt event loop. Throws ModelDownloadError.
QCoro::Task<VerifiedDownload> downloadVerified(DownloadRequest request, DownloadProgress progress,
                                               CancellationToken cancellation = {});

} // namespace parlino
