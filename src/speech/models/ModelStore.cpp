#include "speech/models/ModelStore.h"

#include "audio/DurableFile.h"
#include "speech/SpeechLogging.h"
#include "speech/models/ModelFileError.h"
#include "speech/models/ModelFileValidator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace parlino {

namespace {

const QString kPartialSuffix = QStringLiteral(".part");
const QString kRecordSuffix = QStringLiteral(".verified");
// Records are a few dozen bytes.
constexpr std::size_t kMaxRecordBytes = 4096;

struct Record {
    qint64 size = 0;
    QByteArray sha256;
    // The file's modification time when it was last checked against sha256, in nanoseconds since
    // the epoch; absent in older records.
    std::optional<qint64> modifiedNs;
    // When the record itself was written (its own modification time).
    qint64 writtenNs = 0;
};

qint64 modifiedNsOf(const struct stat& info) {
    return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec);
}

// The record of a verified download; nothing when absent, unreadable or not a regular file.
std::optional<Record> readRecord(const QString& path) {
    QByteArray json;
    struct stat info {};
    if (!durable::readSmallFile(path, kMaxRecordBytes, &json, &info))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    Record record{object.value(QStringLiteral("size")).toInteger(-1),
                  object.value(QStringLiteral("sha256")).toString().toLatin1(), std::nullopt,
                  modifiedNsOf(info)};
    if (record.size < 0 || record.sha256.size() != 64)
        return std::nullopt;
    if (const QJsonValue modified = object.value(QStringLiteral("modifiedNs")); modified.isString())
        record.modifiedNs = modified.toString().toLongLong();
    return record;
}

// Throws ModelDownloadError (storage) when the record cannot be written.
void writeRecord(const QString& path, const Record& record) {
    QJsonObject object{{QStringLiteral("size"), record.size},
                       {QStringLiteral("sha256"), QString::fromLatin1(record.sha256)}};
    // As text: a JSON number loses nanoseconds.
    if (record.modifiedNs)
        object.insert(QStringLiteral("modifiedNs"), QString::number(*record.modifiedNs));
    if (const int error = durable::replaceFileAtomically(
            path, QJsonDocument(object).toJson(QJsonDocument::Compact)))
        throw ModelDownloadError(ModelDownloadError::Kind::storage,
                                 QStringLiteral("The model's record cannot be written: %1")
                                     .arg(durable::describeErrno(error)));
}

// The model files whose check failed in this process, with the size and modification time they
// had then: only while a file keeps them is it known to be damaged (a file put in its place since
// is checked afresh). Shared by every store value; thread-safe.
class FailedChecks {
public:
    void insert(const QString& path) {
        std::lock_guard lock(m_mutex);
        m_files.insert(path, identityOf(path));
    }
    void remove(const QString& path) {
        std::lock_guard lock(m_mutex);
        m_files.remove(path);
    }
    bool contains(const QString& path) {
        std::lock_guard lock(m_mutex);
        const auto found = m_files.constFind(path);
        return found != m_files.constEnd() && *found == identityOf(path);
    }

private:
    // Size and modification time; zeros for a path that cannot be examined.
    static std::pair<qint64, qint64> identityOf(const QString& path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {0, 0};
        return {qint64(info.st_size), modifiedNsOf(info)};
    }

    std::mutex m_mutex;
    QHash<QString, std::pair<qint64, qint64>> m_files;
};

FailedChecks& failedChecks() {
    static FailedChecks checks;
    return checks;
}

QByteArray sha256Of(durable::UniqueFd fd) {
    QFile file;
    if (!file.open(fd.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

} // namespace

ModelStore::ModelStore(QString folder, QUrl hubBaseUrl)
    : m_folder(std::move(folder))
    , m_hubBaseUrl(std::move(hubBaseUrl)) {}

ModelSource ModelStore::sourceOf(const QString& catalogueId) const {
    const auto source = modelSource(catalogueId);
    if (!source)
        throw Error(QStringLiteral("Unknown model"));
    return *source;
}

QString ModelStore::filePath(const QString& catalogueId) const {
    const auto source = modelSource(catalogueId);
    return source ? m_folder + QLatin1Char('/') + source->fileName : QString();
}

QString ModelStore::partialPath(const QString& catalogueId) const {
    const QString path = filePath(catalogueId);
    return path.isEmpty() ? path : path + kPartialSuffix;
}

QString ModelStore::recordPath(const ModelSource& source) const {
    return m_folder + QLatin1Char('/') + source.fileName + kRecordSuffix;
}

bool ModelStore::isInstalled(const QString& catalogueId) const {
    const auto source = modelSource(catalogueId);
    if (!source)
        return false;
    // stat only: nothing is opened, so a special file in its place cannot block.
    const QFileInfo file(filePath(catalogueId));
    if (!file.isFile() || file.size() == 0)
        return false;
    const auto record = readRecord(recordPath(*source));
    return !record || record->size == file.size();
}

bool ModelStore::hasPartialDownload(const QString& catalogueId) const {
    const QFileInfo part(partialPath(catalogueId));
    return part.isFile() && part.size() > 0;
}

QString ModelStore::verifiedPath(const QString& catalogueId) const {
    const ModelSource source = sourceOf(catalogueId);
    const QString path = filePath(catalogueId);
    try {
        checkFile(source, path);
    } catch (const ModelFileError&) {
        failedChecks().insert(path);
        throw;
    }
    failedChecks().remove(path);
    return path;
}

void ModelStore::checkFile(const ModelSource& source, const QString& path) const {
    const QString record = recordPath(source);
    if (auto expected = readRecord(record)) {
        struct stat info {};
        durable::UniqueFd file = openModelFile(path, &info);
        const auto changed = [&] {
            return ModelFileError(ModelFileError::Kind::verificationFailed,
                                  QStringLiteral("The model file %1 has changed since it was "
                                                 "downloaded. Download the model again.")
                                      .arg(source.fileName));
        };
        if (info.st_size != expected->size)
            throw changed();
        // Hashing the whole file is the slow part of a load: skipped only while the file keeps
        // the modification time it had when last found intact, and that time lies before the
        // record was written (file times are coarse: a write in the same tick as the check
        // would otherwise leave the time unchanged).
        const qint64 modifiedNs = modifiedNsOf(info);
        if (expected->modifiedNs != modifiedNs || modifiedNs >= expected->writtenNs) {
            if (sha256Of(std::move(file)) != expected->sha256)
                throw changed();
            expected->modifiedNs = modifiedNs;
            try {
                writeRecord(record, *expected);
            } catch (const Error& error) {
                qCInfo(lcModelStore)
                    << "The model's record was not updated:" << error.description();
            }
        }
    } else {
        qCInfo(lcModelStore) << "No download record for" << source.fileName
                             << "(placed by hand?); checking its structure only";
    }
    validateModelFile(path, source.family);
}

QCoro::Task<QString> ModelStore::download(QString catalogueId, DownloadProgress progress,
                                          CancellationToken cancellation) {
    const ModelSource source = sourceOf(catalogueId);
    const QString path = filePath(catalogueId);
    if (isInstalled(catalogueId)) {
        // A file that failed the checks of a load in this process, and is still the same file,
        // is replaced by the download (the final rename puts the new file over it).
        // Nothing is fetched, so no progress is reported.
        if (!failedChecks().contains(path))
            co_return path;
        qCWarning(lcModelStore) << "Replacing" << source.fileName
                                << "by a new download: it failed its check";
    }
    if (const int error = durable::createPrivateFolder(m_folder); error != 0)
        throw Error(QStringLiteral("The models folder %1 cannot be created.").arg(m_folder));

    DownloadRequest request;
    request.url = modelFileUrl(m_hubBaseUrl, source);
    request.partialPath = partialPath(catalogueId);
    request.pinnedSize = source.pinnedSize;
    request.pinnedSha256 = source.pinnedSha256;
    qCInfo(lcModelStore) << "Downloading" << source.fileName << "from" << request.url.host();
    // A partial file resumes only when it turns out to be the start of the verified file: after a
    // mismatch it has been discarded, and the download starts once more from the beginning.
    bool resumed = hasPartialDownload(catalogueId);
    std::optional<VerifiedDownload> verified;
    while (!verified) {
        bool startOver = false;
        try {
            verified = co_await downloadVerified(request, progress, cancellation);
        } catch (const ModelDownloadError& error) {
            if (!resumed || error.kind() != ModelDownloadError::Kind::mismatch)
                throw;
            qCWarning(lcModelStore) << "The partial download of" << source.fileName
                                    << "was not the start of the file; downloading it again";
            startOver = true;
        }
        if (startOver)
            resumed = false;
    }

    // The record first: a file in place always has one, and a verified partial file left by an
    // interruption here is recognised as complete by the next download.
    struct stat info {};
    int error = 0;
    const durable::UniqueFd part =
        durable::openRegularForReading(request.partialPath, /*followLinks=*/false, &info, &error);
    if (!part.valid())
        throw ModelDownloadError(
            ModelDownloadError::Kind::storage,
            QStringLiteral("The model file %1 cannot be put in place.").arg(source.fileName));
    writeRecord(recordPath(source), {verified->size, verified->sha256, modifiedNsOf(info), 0});
    if (std::rename(QFile::encodeName(request.partialPath).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw ModelDownloadError(
            ModelDownloadError::Kind::storage,
            QStringLiteral("The model file %1 cannot be put in place.").arg(source.fileName));
    failedChecks().remove(path);
    qCInfo(lcModelStore) << "Installed" << source.fileName << verified->size << "bytes";
    co_return path;
}

} // namespace parlino
