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

#include <sys/stat.h>
#include <unistd.h>

namespace parlino {

namespace {

// Metadata files are a few dozen bytes; anything much larger is not one.
constexpr std::size_t kMaxMetadataBytes = 64 * 1024;

const QString kPcmSuffix = QStringLiteral(".pcm");
const QString kJsonSuffix = QStringLiteral(".json");

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

void logSkipped(const QString& path) {
    qCWarning(lcRecordingJournal, "Skipping %s: not a regular file",
              qUtf8Printable(fileName(path)));
}

std::optional<JournalMetadata> readMetadata(const QString& pcmPath) {
    QByteArray json;
    if (!durable::readSmallFile(journalfolder::metadataPathFor(pcmPath), kMaxMetadataBytes, &json))
        return std::nullopt;
    return JournalMetadata::fromJson(json);
}

// Removes `path` when it is a regular file; a link or a special file of that name stays (with a
// log line). True when nothing of that name is left.
bool removeRegularFile(const QString& path) {
    switch (durable::entryKind(path)) {
    case durable::EntryKind::missing:
        return true;
    case durable::EntryKind::other:
        logSkipped(path);
        return false;
    case durable::EntryKind::regularFile:
        break;
    }
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

// Both files of a journal gone (or never there).
bool removeJournalFiles(const QString& pcmPath) {
    const bool samplesGone = removeRegularFile(pcmPath);
    const bool metadataGone = removeRegularFile(journalfolder::metadataPathFor(pcmPath));
    return samplesGone && metadataGone;
}

durable::UniqueFd openForReading(const QString& path, struct stat* info) {
    int error = 0;
    return durable::openRegularForReading(path, /*followLinks=*/false, info, &error);
}

std::int64_t recoverableSampleCount(const struct stat& info) {
    return std::min<std::int64_t>(info.st_size / std::int64_t(sizeof(float)),
                                  RecordingJournal::kMaxRecoverySamples);
}

// The base name of a journal file named `name` with `suffix`; empty when the journal does not
// name its files so.
QString journalBaseName(const QString& name, const QString& suffix) {
    if (!name.endsWith(suffix))
        return {};
    const QString base = name.chopped(suffix.size());
    return journalfolder::isJournalBaseName(base) ? base : QString();
}

// A journal whose attempt could not be counted stays out of the scans of this process until its
// folder can be written again.
bool isHeldBack(const QString& pcmPath, const QString& folder) {
    if (!journalfolder::isUncountable(pcmPath))
        return false;
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0) {
        journalfolder::clearUncountable(pcmPath);
        return false;
    }
    qCWarning(lcRecordingJournal,
              "Not offering journal %s again: its recovery attempt could not be recorded and its "
              "folder is read-only",
              qUtf8Printable(fileName(pcmPath)));
    return true;
}

// What the scan decided about one sample file.
enum class Verdict { offer, remove, skip };

Verdict examine(const QString& pcmPath, const QDateTime& now,
                RecordingJournal::PendingRecovery* recovery) {
    const QString metaPath = journalfolder::metadataPathFor(pcmPath);
    if (durable::entryKind(pcmPath) != durable::EntryKind::regularFile ||
        durable::entryKind(metaPath) == durable::EntryKind::other) {
        logSkipped(durable::entryKind(pcmPath) == durable::EntryKind::regularFile ? metaPath
                                                                                  : pcmPath);
        return Verdict::skip;
    }
    const std::optional<JournalMetadata> metadata = readMetadata(pcmPath);
    // Without metadata the start time is unknown and the journal counts as stale.
    const QDateTime startedAt =
        metadata ? JournalMetadata::dateFromReferenceSeconds(metadata->startedAt) : QDateTime();
    if (!metadata ||
        startedAt.msecsTo(now) >= RecordingJournal::kMaxAgeSeconds * std::int64_t(1000)) {
        qCInfo(lcRecordingJournal, "Discarding stale journal %s",
               qUtf8Printable(fileName(pcmPath)));
        return Verdict::remove;
    }
    if (metadata->recoveryAttempts &&
        *metadata->recoveryAttempts > RecordingJournal::kMaxRecoveryAttempts) {
        qCWarning(lcRecordingJournal, "Journal %s exhausted its recovery attempts — discarding",
                  qUtf8Printable(fileName(pcmPath)));
        return Verdict::remove;
    }
    struct stat info {};
    if (!openForReading(pcmPath, &info).valid())
        return Verdict::remove;
    const std::int64_t sampleCount = recoverableSampleCount(info);
    if (sampleCount < RecordingJournal::kMinRecoverySamples)
        return Verdict::remove;
    *recovery = RecordingJournal::PendingRecovery{pcmPath, startedAt, sampleCount};
    return Verdict::offer;
}

// Metadata files whose sample file is gone (an open that failed half-way) and temporaries of an
// interrupted metadata rewrite.
void removeLeftovers(const QDir& folder, const QStringList& names) {
    const QString temporarySuffix = kJsonSuffix + durable::temporarySuffix();
    for (const QString& name : names) {
        const bool metadataFile = name.endsWith(kJsonSuffix);
        const QString base = journalBaseName(name, metadataFile ? kJsonSuffix : temporarySuffix);
        if (base.isEmpty())
            continue;
        const QString pcmPath = folder.filePath(base + kPcmSuffix);
        if (journalfolder::isOpen(pcmPath) ||
            (metadataFile && durable::entryKind(pcmPath) != durable::EntryKind::missing))
            continue;
        removeRegularFile(folder.filePath(name));
    }
}

} // namespace

std::vector<RecordingJournal::PendingRecovery>
RecordingJournal::pendingRecoveries(const QDateTime& now) {
    const QString folderPath = paths::recoveryDir();
    const QDir folder(folderPath);
    if (!folder.exists())
        return {};
    // The order of the folder listing decides between journals of the same start time.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);

    std::vector<PendingRecovery> pending;
    for (const QString& name : names) {
        if (journalBaseName(name, kPcmSuffix).isEmpty())
            continue; // not a file the journal made: left alone
        const QString pcmPath = folder.filePath(name);
        if (journalfolder::isOpen(pcmPath) || isHeldBack(pcmPath, folderPath))
            continue; // a recording in progress, or one that cannot be counted
        PendingRecovery recovery;
        switch (examine(pcmPath, now, &recovery)) {
        case Verdict::offer:
            pending.push_back(std::move(recovery));
            break;
        case Verdict::remove:
            remove(pcmPath);
            break;
        case Verdict::skip:
            break;
        }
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
    // Read metadata holds a count from 0 up (a negative one is invalid).
    const std::int64_t attempts = metadata->recoveryAttempts.value_or(0);
    metadata->recoveryAttempts =
        attempts == std::numeric_limits<std::int64_t>::max() ? attempts : attempts + 1;
    const int error =
        durable::replaceFileAtomically(journalfolder::metadataPathFor(pcmPath), metadata->toJson());
    if (error == 0)
        return;
    qCWarning(lcRecordingJournal, "Could not count a recovery attempt for %s (%s) — removing it",
              qUtf8Printable(fileName(pcmPath)), qUtf8Printable(durable::describeErrno(error)));
    if (!removeJournalFiles(pcmPath)) {
        journalfolder::markUncountable(pcmPath);
        qCWarning(lcRecordingJournal,
                  "Could not remove journal %s either; it is not offered again until its folder "
                  "is writable",
                  qUtf8Printable(fileName(pcmPath)));
    }
}

void RecordingJournal::remove(const QString& pcmPath) {
    removeJournalFiles(pcmPath);
}

} // namespace parlino
