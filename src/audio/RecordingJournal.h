#pragma once

#include "audio/DurableFile.h"
#include "audio/JournalMetadata.h"
#include "audio/JournalWriter.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace parlino {

// The on-disk journal of one batch recording, in paths::recoveryDir() (created 0700; a folder the
// user made, or a link to one elsewhere, keeps its mode): a raw sample file "<UUID>.pcm" (32-bit
// little-endian floats, mono, 16 kHz, no header) and its metadata "<UUID>.json"
// (JournalMetadata), both 0600. A journal left behind by a crash or a kept recording is found at
// the next launch by pendingRecoveries(). Only regular files with such names are read or removed:
// never a symbolic link, a FIFO or another special file, and never a file the journal does not
// name.
//
// Durability: every append is written whole (short writes continued) and synced before it
// returns; the metadata is replaced atomically. When a write fails, the sample file is cut back to
// its last whole sample and the journal takes no further samples, so what is on disk always reads
// back as a prefix of the recording.
//
// Every operation blocks on file I/O (fsync included): call them on a worker thread
// (runBlocking), or use the awaitable forms of the recovery operations.
class RecordingJournal final : public JournalWriter {
public:
    using Metadata = JournalMetadata;

    // A journal on disk worth recovering, listed without reading its samples.
    struct PendingRecovery {
        QString pcmPath;
        QDateTime startedAt;
        // Whole samples the file holds, at most maxRecoverySamples.
        std::int64_t sampleCount = 0;
    };

    // A recording read back from its journal. `pcmPath` also names the metadata file.
    struct Recovery {
        std::vector<float> samples;
        QDateTime startedAt;
        QString pcmPath;
    };

    static constexpr int kSampleRate = 16000;
    // A journal opened this long before a scan (7 days) or earlier is deleted.
    static constexpr std::int64_t kMaxAgeSeconds = 604'800;
    // A journal whose attempt count is above this is deleted.
    static constexpr std::int64_t kMaxRecoveryAttempts = 1;
    // A journal shorter than this (1 s) is deleted.
    static constexpr std::int64_t kMinRecoverySamples = kSampleRate;
    // The most samples read back from one journal: the longest recording (20 minutes) with room
    // for the stop's tail. Anything beyond is not read.
    static constexpr std::int64_t kMaxRecoverySamples = std::int64_t(kSampleRate) * (20 * 60 + 5);

    // Opens a new journal: creates the folder, writes the metadata with `startedAt` and an attempt
    // count of 0, and creates the empty sample file. Throws Error when any of these fails (files
    // created before the failure stay until the next scan removes them).
    explicit RecordingJournal(const QDateTime& startedAt = QDateTime::currentDateTimeUtc());
    // Closes the sample file and deletes nothing: a journal dropped without keep() or discard()
    // stays on disk.
    ~RecordingJournal() override;

    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // Appends and syncs the samples. Does nothing when empty, closed, or after a failed write.
    void append(const std::vector<float>& samples) override;
    // Closes the journal and leaves both files for recovery. Only the first keep/discard acts.
    void keep() override;
    // Closes the journal and deletes both files. Only the first keep/discard acts.
    void discard() override;

    const QString& pcmPath() const { return m_pcmPath; }
    const QString& metaPath() const { return m_metaPath; }

    // The journals on disk that can be recovered, oldest first (equal start times in the order of
    // the folder listing). Deletes those that are stale (opened kMaxAgeSeconds or more before
    // `now`), exhausted (attempt count above kMaxRecoveryAttempts), shorter than
    // kMinRecoverySamples, unreadable or without valid metadata (a negative attempt count is
    // invalid), and metadata files left without their sample file.
    // Skips, with a log line, journals open in this process, journals whose files are not regular
    // files, and journals whose attempt could not be counted while their folder stays read-only.
    // Never fails, and never blocks on a special file.
    static std::vector<PendingRecovery>
    pendingRecoveries(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Reads one journal's samples (at most kMaxRecoverySamples; non-finite values become 0).
    // nullopt, and the journal deleted, when it can no longer be read or has become too short.
    static std::optional<Recovery> loadRecovery(const PendingRecovery& pending);

    // The same two operations on a worker thread, resuming on the awaiting thread.
    static QCoro::Task<std::vector<PendingRecovery>>
    pendingRecoveriesAsync(QDateTime now = QDateTime::currentDateTimeUtc());
    static QCoro::Task<std::optional<Recovery>> loadRecoveryAsync(PendingRecovery pending);

    // Adds 1 to the attempt count in the sample file's metadata (1 when absent). Does nothing when
    // the metadata cannot be read. When it cannot be written, the journal is removed instead, so
    // that a recording which crashes its recovery is not tried forever; when that fails too (a
    // read-only folder), pendingRecoveries() no longer offers it in this process while the folder
    // stays read-only.
    static void markRecoveryAttempt(const QString& pcmPath);
    // Deletes the sample file and its metadata file where they are regular files; errors are
    // ignored.
    static void remove(const QString& pcmPath);

private:
    QString m_pcmPath;
    QString m_metaPath;
    std::mutex m_mutex; // guards everything below
    durable::UniqueFd m_file;
    bool m_isClosed = false;
    bool m_writeFailed = false;
    std::int64_t m_bytesWritten = 0; // a whole number of samples
};

} // namespace parlino
