// The recording journal's static operations: finding, reading, counting and deleting journals.
#include "audio/RecordingJournal.h"

#include "audio/DurableFile.h"
#include "audio/JournalFolder.h"
#include "common/BlockingCall.h"
#include "common/Logging.h"
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlino {

namespace {

// Metadata files are a few dozen bytes; anything much larger is not one.
constexpr std::size_t kMaxMetadataBytes = 64 * 1024;

std::optional<JournalMetadata> readMetadata(const QString& pcmPath) {
    QByteArray json;
    if (!durable::readSmallFile(journalfolder::metadataPathFor(pcmPath), kMaxMetadataBytes, &json))
        return std::nullopt;
    return JournalMetadata::fromJson(json);
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

void unlinkQuietly(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

durable::UniqueFd openForReading(const QString& path, struct stat* info) {
    durable::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid() || ::fstat(fd.get(), info) != 0 || !S_ISREG(info->st_mode))
        return {};
    return fd;
}

std::int64_t recoverableSampleCount(const struct stat& info) {
    return std::min<std::int64_t>(info.st_size / std::int64_t(sizeof(float)),
                                  RecordingJournal::kMaxRecoverySamples);
}

// What the scan decided about one sample file.
std::optional<RecordingJournal::PendingRecovery> examine(const QString& pcmPath,
                                                         const QDateTime& now) {
    const std::optional<JournalMetadata> metadata = readMetadata(pcmPath);
    // Without metadata the start time is unknown and the journal counts as stale.
    const QDateTime startedAt =
        metadata ? JournalMetadata::dateFromReferenceSeconds(metadata->startedAt) : QDateTime();
    if (!metadata ||
        startedAt.msecsTo(now) >= RecordingJournal::kMaxAgeSeconds * std::int64_t(1000)) {
        qCInfo(lcRecordingJournal, "Discarding stale journal %s",
               qUtf8Printable(fileName(pcmPath)));
        return std::nullopt;
    }
    if (metadata->recoveryAttempts &&
        *metadata->recoveryAttempts > RecordingJournal::kMaxRecoveryAttempts) {
        qCWarning(lcRecordingJournal, "Journal %s exhausted its recovery attempts — discarding",
                  qUtf8Printable(fileName(pcmPath)));
        return std::nullopt;
    }
    struct stat info {};
    if (!openForReading(pcmPath, &info).valid())
        return std::nullopt;
    const std::int64_t sampleCount = recoverableSampleCount(info);
    if (sampleCount < RecordingJournal::kMinRecoverySamples)
        return std::nullopt;
    return RecordingJournal::PendingRecovery{pcmPath, startedAt, sampleCount};
}

// Metadata files whose sample file is gone (an open that failed half-way) and temporaries of an
// interrupted metadata rewrite.
void removeLeftovers(const QDir& folder, const QStringList& names) {
    const QString jsonSuffix = QStringLiteral(".json");
    const QString temporarySuffix = jsonSuffix + durable::temporarySuffix();
    for (const QString& name : names) {
        const bool metadataFile = name.endsWith(jsonSuffix);
        if (!metadataFile && !name.endsWith(temporarySuffix))
            continue;
        const QString base =
            name.left(name.size() - (metadataFile ? jsonSuffix.size() : temporarySuffix.size()));
        const QString pcmPath = folder.filePath(base + QStringLiteral(".pcm"));
        if (journalfolder::isOpen(pcmPath) || (metadataFile && QFileInfo::exists(pcmPath)))
            continue;
        unlinkQuietly(folder.filePath(name));
    }
}

} // namespace

std::vector<RecordingJournal::PendingRecovery>
RecordingJournal::pendingRecoveries(const QDateTime& now) {
    const QDir folder(paths::recoveryDir());
    if (!folder.exists())
        return {};
    // The order of the folder listing decides between journals of the same start time.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);

    std::vector<PendingRecovery> pending;
    const QString pcmSuffix = QStringLiteral(".pcm");
    for (const QString& name : names) {
        if (!name.endsWith(pcmSuffix) || name.size() == pcmSuffix.size())
            continue;
        const QString pcmPath = folder.filePath(name);
        if (journalfolder::isOpen(pcmPath))
            continue; // a recording in progress
        if (auto recovery = examine(pcmPath, now))
            pending.push_back(std::move(*recovery));
        else
            remove(pcmPath);
    }
    removeLeftovers(folder, names);

    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingRecovery& a, const PendingRecovery& b) {
                         return a.startedAt < b.startedAt;
                     });
    return pending;
}

std::optional<RecordingJournal::Recovery>
RecordingJournal::loadRecovery(const PendingRecovery& pending) {
    struct stat info {};
    const durable::UniqueFd fd = openForReading(pending.pcmPath, &info);
    std::int64_t count = fd.valid() ? recoverableSampleCount(info) : 0;
    if (count < kMinRecoverySamples) {
        remove(pending.pcmPath);
        return std::nullopt;
    }
    if (info.st_size / std::int64_t(sizeof(float)) > count)
        qCWarning(lcRecordingJournal,
                  "Journal %s is longer than a recording can be; reading %lld samples",
                  qUtf8Printable(fileName(pending.pcmPath)), static_cast<long long>(count));

    Recovery recovery{std::vector<float>(std::size_t(count)), pending.startedAt, pending.pcmPath};
    const durable::IoResult read = durable::readUpTo(fd.get(), recovery.samples.data(),
                                                     recovery.samples.size() * sizeof(float));
    // A file that shrank since it was listed yields what it still holds.
    count = std::int64_t(read.bytes / sizeof(float));
    if (read.error != 0 || count < kMinRecoverySamples) {
        remove(pending.pcmPath);
        return std::nullopt;
    }
    recovery.samples.resize(std::size_t(count));
    std::replace_if(
        recovery.samples.begin(), recovery.samples.end(),
        [](float sample) { return !std::isfinite(sample); }, 0.0f);
    return recovery;
}

QCoro::Task<std::vector<RecordingJournal::PendingRecovery>>
RecordingJournal::pendingRecoveriesAsync(QDateTime now) {
    co_return co_await runBlocking([now] { return pendingRecoveries(now); });
}

QCoro::Task<std::optional<RecordingJournal::Recovery>>
RecordingJournal::loadRecoveryAsync(PendingRecovery pending) {
    co_return co_await runBlocking([pending] { return loadRecovery(pending); });
}

void RecordingJournal::markRecoveryAttempt(const QString& pcmPath) {
    std::optional<Metadata> metadata = readMetadata(pcmPath);
    if (!metadata)
        return;
    const std::int64_t attempts = metadata->recoveryAttempts.value_or(0);
    metadata->recoveryAttempts =
        attempts == std::numeric_limits<std::int64_t>::max() ? attempts : attempts + 1;
    if (const int error = durable::replaceFileAtomically(journalfolder::metadataPathFor(pcmPath),
                                                         metadata->toJson())) {
        qCWarning(lcRecordingJournal,
                  "Could not count a recovery attempt for %s (%s) — removing it",
                  qUtf8Printable(fileName(pcmPath)), qUtf8Printable(durable::describeErrno(error)));
        remove(pcmPath);
    }
}

void RecordingJournal::remove(const QString& pcmPath) {
    unlinkQuietly(pcmPath);
    unlinkQuietly(journalfolder::metadataPathFor(pcmPath));
}

} // namespace parlino
