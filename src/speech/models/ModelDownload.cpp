#include "speech/models/ModelDownload.h"

#include "audio/DurableFile.h"
#include "common/BlockingCall.h"
#include "common/ThreadContext.h"
#include "speech/SpeechLogging.h"
#include "speech/models/ModelDownloadFailure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include <atomic>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace parlino {

namespace {

constexpr int kMaxRedirects = 5;
// Progress is reported in steps of at least this fraction (and always at the end).
constexpr double kProgressStep = 0.001;

using Kind = ModelDownloadError::Kind;

std::optional<qint64> parseLength(const QByteArray& value) {
    bool ok = false;
    const qint64 length = value.trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

// The hub's X-Linked-Etag of a large file is its SHA-256 in quotes (weak marker tolerated).
QByteArray sha256FromEtag(QByteArray value) {
    value = value.trimmed();
    if (value.startsWith("W/"))
        value = value.mid(2);
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    value = value.toLower();
    if (value.size() != 64)
        return {};
    for (char c : value) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    }
    return value;
}

// Content-Range: "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL"; TOTAL may be "*".
struct ContentRange {
    std::optional<qint64> first;
    std::optional<qint64> total;
};

std::optional<ContentRange> parseContentRange(const QByteArray& value) {
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return std::nullopt;
    const QList<QByteArray> parts = text.mid(6).split('/');
    if (parts.size() != 2)
        return std::nullopt;
    ContentRange range;
    if (parts[0] != "*") {
        const QList<QByteArray> bounds = parts[0].split('-');
        if (bounds.size() != 2 || !(range.first = parseLength(bounds[0])))
            return std::nullopt;
    }
    if (parts[1] != "*" && !(range.total = parseLength(parts[1])))
        return std::nullopt;
    return range;
}

QString unverifiableDescription() {
    return QStringLiteral("The model server did not say what the file must be, so it cannot be "
                          "checked.");
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray sha256Of(const QString& path) {
    struct stat info {};
    int error = 0;
    durable::UniqueFd fd =
        durable::openRegularForReading(path, /*followLinks=*/false, &info, &error);
    QFile file;
    if (!fd.valid() || !file.open(fd.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw ModelDownloadError(Kind::storage, QStringLiteral("The downloaded file cannot be "
                                                               "read: %1")
                                                    .arg(error != 0 ? durable::describeErrno(error)
                                                                    : file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw ModelDownloadError(Kind::storage,
                                 QStringLiteral("The downloaded file cannot be read."));
    return hash.result().toHex();
}

// Lets a cancellation on any thread abort the running reply on its own thread. The downloading
// thread clears the reply under the lock before deleting it.
struct CancelTarget {
    std::mutex mutex;
    QPointer<QNetworkReply> reply;
    std::atomic_bool cancelled{false};

    void abort() {
        cancelled = true;
        std::lock_guard lock(mutex);
        if (reply)
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    }
    void set(QNetworkReply* current) {
        std::lock_guard lock(mutex);
        reply = current;
    }
};

// One download in progress: the partial file, what is known about the whole file, and the
// decisions taken when a response's headers arrive.
class Download {
public:
    Download(const DownloadRequest& request, DownloadProgress progress)
        : m_request(request)
        , m_progress(std::move(progress))
        , m_part(request.partialPath) {}

    // A link or a special file in the partial file's place is refused, never followed or waited
    // on.
    void openPart() {
        int error = 0;
        durable::UniqueFd fd = durable::openPrivateForWriting(
            m_request.partialPath, /*exclusive=*/false, /*truncate=*/false, &error,
            /*readable=*/true);
        if (!fd.valid())
            throw ModelDownloadError(Kind::storage,
                                     QStringLiteral("The model file cannot be written: %1")
                                         .arg(durable::describeErrno(error)));
        if (!m_part.open(fd.release(), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
            throw ModelDownloadError(
                Kind::storage,
                QStringLiteral("The model file cannot be written: %1").arg(m_part.errorString()));
        m_offset = m_part.size();
        m_part.seek(m_offset);
    }

    qint64 offset() const { return m_offset; }

    // Headers of one response: the hub's metadata (on any hop), then whether its body is the
    // file's remainder.
    void onHeaders(QNetworkReply* reply) {
        m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_writing = false;
        if (reply->hasRawHeader("X-Linked-Size"))
            m_hubSize = parseLength(reply->rawHeader("X-Linked-Size"));
        if (reply->hasRawHeader("X-Linked-Etag"))
            m_hubSha256 = sha256FromEtag(reply->rawHeader("X-Linked-Etag"));
        const auto range = parseContentRange(reply->rawHeader("Content-Range"));
        if (m_status == 206) {
            if (!range || range->first != m_offset)
                return fail(reply, Kind::server,
                            QStringLiteral("The model server sent another part of the file "
                                           "than was asked for."));
            m_transferTotal = range->total;
            startWriting(reply);
        } else if (m_status == 200) {
            if (const auto length = parseLength(reply->rawHeader("Content-Length")))
                m_transferTotal = *length;
            if (!startWriting(reply))
                return;
            // The server ignored the range: start over.
            if (m_offset > 0) {
                m_part.resize(0);
                m_part.seek(0);
                m_offset = 0;
            }
        } else if (m_status == 416 && range) {
            m_transferTotal = range->total;
        }
        reportProgress();
    }

    void onData(QNetworkReply* reply) {
        if (!reply->isOpen())
            return;
        const QByteArray data = reply->readAll();
        if (!m_writing || m_failure)
            return;
        if (const auto total = expectedSize(); total && m_offset + data.size() > *total)
            return fail(reply, Kind::mismatch,
                        QStringLiteral("The model server sent more than the file's size."));
        if (m_part.write(data) != data.size())
            return fail(
                reply, Kind::storage,
                QStringLiteral("The model file cannot be written: %1").arg(m_part.errorString()));
        m_offset += data.size();
        reportProgress();
    }

    int status() const { return m_status; }
    // The server's own idea of the whole file's size (Content-Range or Content-Length).
    std::optional<qint64> transferTotal() const { return m_transferTotal; }
    const std::optional<ModelDownloadError>& failure() const { return m_failure; }

    // The file's size: pinned, else as the hub reports it, else as the transfer announced it.
    std::optional<qint64> expectedSize() const {
        if (m_request.pinnedSize)
            return m_request.pinnedSize;
        return m_hubSize ? m_hubSize : m_transferTotal;
    }
    QByteArray expectedSha256() const {
        return m_request.pinnedSha256.isEmpty() ? m_hubSha256 : m_request.pinnedSha256.toLower();
    }

    // Flushes the partial file to the disk and closes it.
    void closePart() {
        m_part.flush();
        ::fsync(m_part.handle());
        m_part.close();
    }

    void discardPart() {
        m_part.close();
        QFile::remove(m_request.partialPath);
    }

    // A failed download keeps what it fetched for the next attempt, but no empty file.
    ~Download() {
        if (m_part.isOpen() && m_part.size() == 0) {
            m_part.close();
            QFile::remove(m_request.partialPath);
        }
    }

    void reportProgress() {
        const auto total = expectedSize();
        if (!m_progress || !total || *total <= 0)
            return;
        const double fraction = std::min(1.0, double(m_offset) / double(*total));
        if (fraction < m_reported + kProgressStep && !(fraction == 1.0 && m_reported < 1.0))
            return;
        m_reported = fraction;
        m_progress(fraction);
    }

private:
    // A body is written only when the file can be checked once it is complete: its size bounds
    // what is written, its SHA-256 decides. Otherwise the download ends before the first byte.
    bool startWriting(QNetworkReply* reply) {
        if (!expectedSize() || expectedSha256().isEmpty()) {
            fail(reply, Kind::unverifiable, unverifiableDescription());
            return false;
        }
        m_writing = true;
        return true;
    }

    // Aborts from the event loop: abort() finishes the reply at once, which would resume the
    // download inside this signal handler.
    void fail(QNetworkReply* reply, Kind kind, QString description) {
        m_failure.emplace(kind, std::move(description));
        m_writing = false;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    const DownloadRequest& m_request;
    DownloadProgress m_progress;
    QFile m_part;
    qint64 m_offset = 0;
    int m_status = 0;
    bool m_writing = false;
    std::optional<qint64> m_hubSize;
    QByteArray m_hubSha256;
    std::optional<qint64> m_transferTotal;
    std::optional<ModelDownloadError> m_failure;
    double m_reported = -1.0;
};

// A redirect's target, when it is safe to follow: http(s) only, and never from https to http.
std::optional<QUrl> redirectTarget(const QUrl& from, QNetworkReply* reply) {
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (location.isEmpty())
        return std::nullopt;
    const QUrl target = from.resolved(location);
    const QString scheme = target.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    if (from.scheme() == QLatin1String("https") && scheme != QLatin1String("https"))
        return std::nullopt;
    return target;
}

} // namespace

QCoro::Task<VerifiedDownload> downloadVerified(DownloadRequest request, DownloadProgress progress,
                                               CancellationToken cancellation) {
    const QString fileName = QFileInfo(request.url.path()).fileName();
    Download download(request, std::move(progress));
    download.openPart();

    auto cancelTarget = std::make_shared<CancelTarget>();
    const auto callbackId = cancellation.onCancel([cancelTarget] { cancelTarget->abort(); });
    struct RemoveCallback {
        CancellationToken token;
        std::uint64_t id;
        ~RemoveCallback() { token.removeCallback(id); }
    } removeCallback{cancellation, callbackId};

    QNetworkAccessManager network;
    QUrl url = request.url;
    for (int hop = 0;; ++hop) {
        if (cancelTarget->cancelled)
            throw ModelDownloadError(Kind::cancelled,
                                     QStringLiteral("The download was cancelled."));
        QNetworkRequest httpRequest(url);
        httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
        httpRequest.setTransferTimeout(request.idleTimeoutMs);
        // Byte ranges refer to the file itself, not to a compressed form of it.
        httpRequest.setRawHeader("Accept-Encoding", "identity");
        if (download.offset() > 0)
            httpRequest.setRawHeader("Range",
                                     "bytes=" + QByteArray::number(download.offset()) + "-");
        std::unique_ptr<QNetworkReply> reply(network.get(httpRequest));
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                         [&download, raw = reply.get()] { download.onHeaders(raw); });
        QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(),
                         [&download, raw = reply.get()] { download.onData(raw); });
        cancelTarget->set(reply.get());
        if (cancelTarget->cancelled)
            reply->abort();
        co_await reply.get();
        // QCoro resumes inside the reply's finished signal; leave it before deleting anything.
        co_await nextLoopTurn();
        cancelTarget->set(nullptr);
        download.onData(reply.get());

        if (download.failure()) {
            if (download.failure()->kind() == Kind::mismatch)
                download.discardPart();
            throw *download.failure();
        }
        const int status = download.status();
        if (isRedirect(status) && reply->error() == QNetworkReply::NoError) {
            const auto target = redirectTarget(url, reply.get());
            if (!target || hop == kMaxRedirects)
                throw ModelDownloadError(Kind::server,
                                         QStringLiteral("The model server redirected the "
                                                        "download somewhere unsafe."));
            url = *target;
            continue;
        }
        if (status == 416) {
            // Asked for bytes past the end: the partial file may already be complete.
            if (download.expectedSize() != download.offset()) {
                download.discardPart();
                throw ModelDownloadError(Kind::mismatch,
                                         QStringLiteral("The partial download does not match "
                                                        "the model file; it was discarded."));
            }
            break;
        }
        if (reply->error() != QNetworkReply::NoError || status >= 400)
            throw describeFailedTransfer(
                {.url = url,
                 .fileName = fileName,
                 .error = reply->error(),
                 .errorText = reply->errorString(),
                 .status = status,
                 .cancelled = cancelTarget->cancelled,
                 .modelsFolder = QFileInfo(request.partialPath).absolutePath()});
        if (status != 200 && status != 206)
            throw ModelDownloadError(
                Kind::server, QStringLiteral("The model server answered HTTP %1.").arg(status));
        break;
    }

    const auto size = download.expectedSize();
    const QByteArray sha256 = download.expectedSha256();
    download.closePart();
    if (!size || sha256.isEmpty()) {
        QFile::remove(request.partialPath);
        throw ModelDownloadError(Kind::unverifiable, unverifiableDescription());
    }
    if (download.offset() < *size && download.transferTotal() != download.offset())
        throw ModelDownloadError(Kind::network, QStringLiteral("The download ended early."));
    if (download.offset() != *size) {
        QFile::remove(request.partialPath);
        throw ModelDownloadError(Kind::mismatch,
                                 QStringLiteral("The downloaded file does not have the size the "
                                                "model server reported."));
    }
    const QString path = request.partialPath;
    const QByteArray actual = co_await runBlocking([path] { return sha256Of(path); });
    if (actual != sha256) {
        QFile::remove(request.partialPath);
        qCWarning(lcModelStore) << "SHA-256 of" << fileName << "is" << actual << "expected"
                                << sha256;
        throw ModelDownloadError(Kind::mismatch,
                                 QStringLiteral("The downloaded file %1 is damaged (its checksum "
                                                "does not match). Download it again.")
                                     .arg(fileName));
    }
    co_return VerifiedDownload{*size, actual};
}

} // namespace parlino
