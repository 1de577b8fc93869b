/*
 * Creates and writes one recording's journal. The constructor makes the recovery folder, writes
 * the metadata atomically, creates the sample file exclusively and marks the path open, so that
 * pendingRecoveries in this process skips it. append writes and syncs each batch under the mutex.
 * keep and discard close the file, and only the first of them acts. The destructor only closes the
 * file.
 */
#include "audio/RecordingJournal.h"

#include "audio/JournalFolder.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <bit>

#include <unistd.h>

namespace parlino {

static_assert(std::endian::native == std::endian::little,
              "journal sample files hold little-endian floats, written as they are in memory");

namespace {

// "?" stands in for an empty application version, so the metadata always carries one.
QString appVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("?") : version;
}

[[noreturn]] void throwFileError(const QString& what, const QString& path, int error) {
    throw Error(
        QStringLiteral("Could not %1 %2: %3").arg(what, path, durable::describeErrno(error)));
}

} // namespace

RecordingJournal::RecordingJournal(const QDateTime& startedAt) {
    const QString folder = paths::recoveryDir();
    if (durable::createPrivateFolder(folder) != 0)
        throw Error(QStringLiteral("Could not create the recording journal folder %1").arg(folder));

    // A fresh UUID names both files; the exclusive open below fails rather than reuse a file that
    // already has that name.
    const QString baseName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_pcmPath = folder + QLatin1Char('/') + baseName + QStringLiteral(".pcm");
    m_metaPath = journalfolder::metadataPathFor(m_pcmPath);
    // Marked before anything is written: removeLeftovers deletes a metadata file whose sample file
    // is missing unless its path is open, and that would hit this journal between the two writes.
    journalfolder::markOpen(m_pcmPath);
    try {
        Metadata metadata;
        metadata.startedAt = Metadata::secondsSinceReferenceDate(startedAt);
        metadata.appVersion = appVersion();
        metadata.recoveryAttempts = 0;
        // The metadata comes first; if creating the sample file fails, the lone metadata file is a
        // leftover that a later scan removes.
        if (const int error = durable::replaceFileAtomically(m_metaPath, metadata.toJson()))
            throwFileError(QStringLiteral("write"), m_metaPath, error);

        int error = 0;
        m_file = durable::openPrivateForWriting(m_pcmPath, /*exclusive=*/true, /*truncate=*/false,
                                                &error);
        if (!m_file.valid())
            throwFileError(QStringLiteral("create"), m_pcmPath, error);
        // The new sample file's name must survive a power cut as well as its contents.
        durable::syncDirectory(folder);
    } catch (...) {
        // Unmarked so that a later scan may delete the half-made files.
        journalfolder::markClosed(m_pcmPath);
        throw;
    }
    qCDebug(lcRecordingJournal, "Journaling recording to %s",
            qUtf8Printable(QFileInfo(m_pcmPath).fileName()));
}

RecordingJournal::~RecordingJournal() {
    // Taken so the file is not closed while append is writing; both files stay on disk.
    std::lock_guard lock(m_mutex);
    m_file.reset();
    journalfolder::markClosed(m_pcmPath);
}

void RecordingJournal::append(const std::vector<float>& samples) {
    if (samples.empty())
        return;
    std::lock_guard lock(m_mutex);
    if (m_isClosed || m_writeFailed)
        return;

    // For example, 1600 samples make 6400 bytes.
    const std::size_t size = samples.size() * sizeof(float);
    const durable::IoResult written = durable::writeAll(m_file.get(), samples.data(), size);
    int error = written.error;
    // Synced only after a complete write; an error from either step leaves m_bytesWritten
    // unchanged for this batch.
    if (error == 0 && ::fdatasync(m_file.get()) != 0)
        error = errno;
    if (error == 0) {
        m_bytesWritten += std::int64_t(size);
        return;
    }

    qCWarning(lcRecordingJournal, "Journal append failed: %s",
              qUtf8Printable(durable::describeErrno(error)));
    // Keep the whole samples that reached the file and drop a partial one; later samples are not
    // written at all, since they would no longer follow on from what is on disk.
    m_writeFailed = true;
    // Example: with 6400 bytes already kept and a write that stopped after 10 bytes, 10 / 4 * 4 =
    // 8, so the file is cut to 6408. If ftruncate fails, m_bytesWritten stays as it was, and
    // m_writeFailed still blocks later appends.
    const std::int64_t aligned =
        m_bytesWritten + std::int64_t(written.bytes / sizeof(float) * sizeof(float));
    if (::ftruncate(m_file.get(), aligned) == 0) {
        m_bytesWritten = aligned;
        ::fdatasync(m_file.get());
    }
}

void RecordingJournal::keep() {
    std::lock_guard lock(m_mutex);
    if (m_isClosed)
        return;
    // From here on, append, keep and discard do nothing.
    m_isClosed = true;
    m_file.reset();
    journalfolder::markClosed(m_pcmPath);
    qCInfo(lcRecordingJournal, "Kept recording journal for recovery: %s",
           qUtf8Printable(QFileInfo(m_pcmPath).fileName()));
}

void RecordingJournal::discard() {
    std::lock_guard lock(m_mutex);
    if (m_isClosed)
        return;
    m_isClosed = true;
    m_file.reset();
    // Removed while still marked open, so no scan in this process can offer the journal in
    // between.
    remove(m_pcmPath);
    journalfolder::markClosed(m_pcmPath);
}

} // namespace parlino
