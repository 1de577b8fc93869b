#include "speech/models/ModelStore.h"

#include "common/Paths.h"
#include "speech/SpeechLogging.h"
#include "speech/models/ModelFileError.h"
#include "speech/models/ModelFileValidator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace parlino {

namespace {

const QString kPartialSuffix = QStringLiteral(".part");
const QString kRecordSuffix = QStringLiteral(".verified");

struct Record {
    qint64 size = 0;
    QByteArray sha256;
};

// The record of a verified download; nothing when absent or unreadable.
std::optional<Record> readRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.read(4096)).object();
    Record record{object.value(QStringLiteral("size")).toInteger(-1),
                  object.value(QStringLiteral("sha256")).toString().toLatin1()};
    if (record.size < 0 || record.sha256.size() != 64)
        return std::nullopt;
    return record;
}

void writeRecord(const QString& path, const VerifiedDownload& verified) {
    QSaveFile file(path);
    const QJsonObject object{{QStringLiteral("size"), verified.size},
                             {QStringLiteral("sha256"), QString::fromLatin1(verified.sha256)}};
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        throw ModelDownloadError(
            ModelDownloadError::Kind::storage,
            QStringLiteral("The model's record cannot be written: %1").arg(file.errorString()));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray sha256Of(QFile& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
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
    if (const auto record = readRecord(recordPath(source))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ModelFileError(ModelFileError::Kind::missing,
                                 QStringLiteral("The model file %1 is missing. Download the "
                                                "model again.")
                                     .arg(source.fileName));
        if (file.size() != record->size || sha256Of(file) != record->sha256)
            throw ModelFileError(ModelFileError::Kind::verificationFailed,
                                 QStringLiteral("The model file %1 has changed since it was "
                                                "downloaded. Download the model again.")
                                     .arg(source.fileName));
    } else {
        qCInfo(lcModelStore) << "No download record for" << source.fileName
                             << "(placed by hand?); checking its structure only";
    }
    validateModelFile(path, source.family);
    return path;
}

QCoro::Task<QString> ModelStore::download(QString catalogueId, DownloadProgress progress,
                                          CancellationToken cancellation) {
    const ModelSource source = sourceOf(catalogueId);
    const QString path = filePath(catalogueId);
    if (isInstalled(catalogueId)) {
        if (progress)
            progress(1.0);
        co_return path;
    }
    if (!paths::ensurePrivateDir(m_folder))
        throw Error(QStringLiteral("The models folder %1 cannot be created.").arg(m_folder));

    DownloadRequest request;
    request.url = modelFileUrl(m_hubBaseUrl, source);
    request.partialPath = partialPath(catalogueId);
    request.pinnedSize = source.pinnedSize;
    request.pinnedSha256 = source.pinnedSha256;
    qCInfo(lcModelStore) << "Downloading" << source.fileName << "from" << request.url.host();
    const VerifiedDownload verified =
        co_await downloadVerified(request, std::move(progress), std::move(cancellation));

    // The record first: a file in place always has one, and a verified partial file left by an
    // interruption here is recognised as complete by the next download.
    writeRecord(recordPath(source), verified);
    if (std::rename(QFile::encodeName(request.partialPath).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw ModelDownloadError(
            ModelDownloadError::Kind::storage,
            QStringLiteral("The model file %1 cannot be put in place.").arg(source.fileName));
    qCInfo(lcModelStore) << "Installed" << source.fileName << verified.size << "bytes";
    co_return path;
}

} // namespace parlino
