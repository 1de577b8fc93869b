/*
 * Tests RecordingJournal, which streams recorded samples as raw floats into a sample file and
 * keeps a JSON metadata file beside it in the Recovery folder under XDG_DATA_HOME, so that a
 * recording cut short can be offered again on a later start. Each test points XDG_DATA_HOME at a
 * fresh temporary folder, writes journals through the class or by hand, and then runs the static
 * scan (pendingRecoveries), loader (loadRecovery), attempt counter (markRecoveryAttempt) or
 * remove. The checks cover what survives on disk, file modes, log lines, and the sizes, ages,
 * attempt counts and malformed metadata that make the scan delete a journal instead of offering
 * it. FileSizeCap, FIFOs, symbolic links and a read-only bind mount supply the failing and unusual
 * file system states.
 */
#include "audio/RecordingJournal.h"
#include "common/Error.h"
#include "support/LogCapture.h"
#include "support/SpecialFiles.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <limits>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using parlino::RecordingJournal;
using parlino::testing::FifoWatchdog;
using parlino::testing::LogCapture;
using parlino::testing::makeFifo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Fixed UTC start for most journals; scans are run at kStart plus 60 seconds, so those journals
// are one minute old.
const QDateTime kStart(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Distinct, exactly representable values, so that any misplaced sample shows.
std::vector<float> samplesFrom(std::size_t first, std::size_t count) {
    // For example, samplesFrom(0, 2) gives -1000.0 and -999.75, and samplesFrom(100, 1) gives
    // -975.0, so consecutive ranges join into one run.
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = float(first + i) * 0.25f - 1000.0f;
    return samples;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that is missing or cannot be opened reads as an empty array, so a missing file
    // compares equal to an expected empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile file(path);
    // An ASSERT in a helper ends only the helper; the calling test goes on but is marked failed.
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray bytesOf(const std::vector<float>& samples) {
    // Bytes in host order, which is the order the journal writes and reads, so whole files and
    // loaded samples compare byte for byte and NaN or -0.0 cannot compare loosely.
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      qsizetype(samples.size() * sizeof(float)));
}

mode_t permissionsOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // Only the permission bits are kept, leaving out the file type and the setuid, setgid and
    // sticky bits.
    return info.st_mode & 0777;
}

std::string metadataFor(const QDateTime& startedAt, const char* attempts) {
    // Seconds are printed with 17 significant digits so the double parses back exactly and the
    // scan reads the same startedAt.
    const double seconds = RecordingJournal::Metadata::secondsSinceReferenceDate(startedAt);
    std::string json = "{\"sampleRate\":16000,\"startedAt\":" +
                       QByteArray::number(seconds, 'g', 17).toStdString() +
                       ",\"appVersion\":\"1.0\"";
    // `attempts` is raw JSON text pasted in verbatim, so tests can write null, fractions or huge
    // negatives; a null pointer leaves the field out altogether.
    if (attempts)
        json += std::string(",\"recoveryAttempts\":") + attempts;
    return json + "}";
}

// The logging category of the journal.
constexpr const char* journalCategory = "com.parlino.app.RecordingJournal";

// Caps the size of files this process writes, as a full disk would: a write that crosses the cap
// is cut short there and the next one fails with EFBIG.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        // The default action of SIGXFSZ ends the process; ignoring it makes the write fail with
        // EFBIG instead.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit capped = m_previous;
        // Only the soft limit is lowered and the hard limit stays as it was, so lift can restore
        // the old limit.
        capped.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    }
    ~FileSizeCap() { lift(); }
    void lift() {
        // lift may be called early and then again from the destructor; the flag makes the second
        // call do nothing.
        if (m_lifted)
            return;
        m_lifted = true;
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_lifted = false;
};

class RecordingJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        // The journal resolves its folder from this variable, so every test gets an empty Recovery
        // folder of its own and folder() names it.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    }

    QString folder() const { return m_home.path() + QStringLiteral("/Parlino/Recovery"); }

    // A kept journal that started at `startedAt` and holds `count` samples.
    static QString keptJournal(const QDateTime& startedAt, std::size_t count) {
        // The journal is kept and then destroyed on return, so the caller gets a closed journal
        // whose two files stay on disk.
        RecordingJournal journal(startedAt);
        journal.append(samplesFrom(0, count));
        journal.keep();
        return journal.pcmPath();
    }

    static QString metaPathOf(const QString& pcmPath) {
        // Drops the four characters of ".pcm" and adds ".json", matching how the journal names its
        // metadata beside the sample file.
        return pcmPath.chopped(4) + QStringLiteral(".json");
    }

    QStringList filesInFolder() const {
        // Hidden files are listed too, so leftovers starting with a dot would show; sorting by
        // name makes the list comparable.
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_home;
};

TEST_F(RecordingJournalTest, OpensAPcmFileAndWritesItsMetadataInFieldOrder) {
    // This instant lies 10.5 seconds after the reference instant that secondsSinceReferenceDate
    // counts from, hence the "startedAt":10.5 expected below.
    RecordingJournal journal(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 500), Qt::UTC));

    const QFileInfo pcm(journal.pcmPath());
    EXPECT_EQ(pcm.absolutePath(), folder());
    EXPECT_EQ(pcm.suffix(), QStringLiteral("pcm"));
    // The base name must parse as a UUID and be upper case, and the sample file starts out empty.
    EXPECT_FALSE(QUuid::fromString(pcm.completeBaseName()).isNull());
    EXPECT_EQ(pcm.completeBaseName(), pcm.completeBaseName().toUpper());
    EXPECT_EQ(pcm.size(), 0);
    EXPECT_EQ(journal.metaPath(), metaPathOf(journal.pcmPath()));
    // Compared byte for byte, so field order and number formatting matter; appVersion "?" is what
    // the journal writes in this test process, and the metadata exists from construction on.
    EXPECT_EQ(readAll(journal.metaPath()),
              R"({"sampleRate":16000,"startedAt":10.5,"appVersion":"?","recoveryAttempts":0})");
}

TEST_F(RecordingJournalTest, AppendsRawLittleEndianFloatsAndSkipsEmptyAppends) {
    RecordingJournal journal;
    journal.append({1.0f, -0.5f});
    journal.append({});
    journal.append({std::numeric_limits<float>::denorm_min()});

    // Little-endian IEEE floats: 1.0f is 0x3f800000, stored as 0000803f; -0.5f gives 000000bf; the
    // smallest denormal gives 01000000. The empty append adds nothing between them.
    EXPECT_EQ(readAll(journal.pcmPath()).toHex(), QByteArray("0000803f000000bf01000000"));
}

TEST_F(RecordingJournalTest, FolderAndFilesArePrivateWhateverTheUmask) {
    // With a zero umask nothing narrows the modes the journal asks for, so the 0700 and 0600
    // checked below must be set by the journal itself.
    const mode_t previousUmask = ::umask(0);
    RecordingJournal journal(kStart);
    ::umask(previousUmask);
    journal.append(samplesFrom(0, 16'000));
    journal.keep();
    // The metadata is rewritten here, and the rewritten file must still be 0600.
    RecordingJournal::markRecoveryAttempt(journal.pcmPath());

    EXPECT_EQ(permissionsOf(folder()), 0700u);
    EXPECT_EQ(permissionsOf(journal.pcmPath()), 0600u);
    EXPECT_EQ(permissionsOf(journal.metaPath()), 0600u);
}

TEST_F(RecordingJournalTest, OpeningThrowsWhenTheFolderCannotBeCreated) {
    const QString notAFolder = m_home.path() + QStringLiteral("/file");
    writeAll(notAFolder, "x", QIODevice::WriteOnly);
    // The data home is now a regular file, so the Recovery folder cannot be made beneath it and
    // construction must throw.
    qputenv("XDG_DATA_HOME", notAFolder.toUtf8());

    EXPECT_THROW(RecordingJournal journal, parlino::Error);
}

enum class Step { append, keep, discard };

struct LifecycleCase {
    const char* name;
    std::vector<Step> steps;
    bool filesRemain;
    // The number of 100-sample appends expected on disk, counted from the first append.
    int appendsOnDisk;
};

class JournalLifecycle : public RecordingJournalTest,
                         public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(JournalLifecycle, OnlyTheFirstCloseActsAndClosedJournalsTakeNoSamples) {
    const LifecycleCase& c = GetParam();
    QString pcmPath;
    int appends = 0;
    {
        RecordingJournal journal(kStart);
        pcmPath = journal.pcmPath();
        // The nth append writes samples n*100 to n*100+99, so what is on disk equals
        // samplesFrom(0, appendsOnDisk * 100) exactly when each append before the close was
        // written and none after it.
        for (const Step step : c.steps) {
            if (step == Step::append)
                journal.append(samplesFrom(std::size_t(appends++) * 100, 100));
            else if (step == Step::keep)
                journal.keep();
            else
                journal.discard();
        }
    }
    // The inner scope has ended, so the destructor has run before these checks; a journal neither
    // kept nor discarded still leaves both files.
    EXPECT_EQ(QFile::exists(pcmPath), c.filesRemain);
    EXPECT_EQ(QFile::exists(metaPathOf(pcmPath)), c.filesRemain);
    if (c.filesRemain)
        EXPECT_EQ(readAll(pcmPath), bytesOf(samplesFrom(0, std::size_t(c.appendsOnDisk) * 100)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalLifecycle,
    ::testing::Values(
        LifecycleCase{"keepLeavesBothFiles", {Step::append, Step::keep, Step::append}, true, 1},
        LifecycleCase{"discardDeletesBothFiles", {Step::append, Step::discard}, false, 0},
        LifecycleCase{"keepAfterDiscardDoesNothing",
                      {Step::append, Step::discard, Step::keep, Step::append},
                      false,
                      0},
        LifecycleCase{
            "discardAfterKeepDoesNothing", {Step::append, Step::keep, Step::discard}, true, 1},
        LifecycleCase{"droppedJournalStaysOnDisk", {Step::append, Step::append}, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingJournalTest, KeepLogsTheSampleFileName) {
    // Set up before the journal is made, so the message its constructor logs is captured too;
    // ElementsAre also means nothing else is logged in that category.
    LogCapture log;
    RecordingJournal journal(kStart);
    journal.keep();
    const QString name = QFileInfo(journal.pcmPath()).fileName();
    EXPECT_THAT(log.messages(journalCategory),
                ElementsAre(QStringLiteral("Journaling recording to ") + name,
                            QStringLiteral("Kept recording journal for recovery: ") + name));
}

struct SizeCase {
    const char* name;
    std::size_t samples;
    QByteArray trailingBytes;
    // A nonzero value is the number of samples that the scan and the load must report.
    std::int64_t recovered; // 0: deleted
};

class JournalSizeLimit : public RecordingJournalTest,
                         public ::testing::WithParamInterface<SizeCase> {};

TEST_P(JournalSizeLimit, ShortJournalsAreDeletedAndTrailingBytesIgnored) {
    const SizeCase& c = GetParam();
    // The trailing bytes are appended after the journal is closed, so they only change what the
    // scan finds.
    const QString pcmPath = keptJournal(kStart, c.samples);
    writeAll(pcmPath, c.trailingBytes, QIODevice::Append);
    const QDateTime now = kStart.addSecs(60);

    const auto pending = RecordingJournal::pendingRecoveries(now);

    if (c.recovered == 0) {
        EXPECT_THAT(pending, IsEmpty());
        EXPECT_THAT(filesInFolder(), IsEmpty());
        return;
    }
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].pcmPath, pcmPath);
    EXPECT_EQ(pending[0].startedAt, kStart);
    EXPECT_EQ(pending[0].sampleCount, c.recovered);
    const auto recovery = RecordingJournal::loadRecovery(pending[0]);
    ASSERT_TRUE(recovery);
    EXPECT_EQ(bytesOf(recovery->samples), bytesOf(samplesFrom(0, std::size_t(c.recovered))));
    EXPECT_EQ(recovery->startedAt, kStart);
    EXPECT_EQ(recovery->pcmPath, pcmPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalSizeLimit,
                         ::testing::Values(SizeCase{"empty", 0, {}, 0},
                                           SizeCase{"threeBytes", 0, "abc", 0},
                                           SizeCase{"bytes63996", 15'999, {}, 0},
                                           SizeCase{"bytes64000", 16'000, {}, 16'000},
                                           SizeCase{"bytes64002", 16'000, "\x7f\x7f", 16'000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MetadataCase {
    const char* name;
    std::optional<std::string> metadata; // nullopt: the metadata file is missing
    bool offered;
    const char* logLine; // what the scan logs, with %1 for the sample file's name
};

class JournalMetadataLimit : public RecordingJournalTest,
                             public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(JournalMetadataLimit, AttemptsAndMalformedMetadataDecide) {
    const MetadataCase& c = GetParam();
    // 20 000 samples is above the size minimum, so only the metadata decides each case.
    const QString pcmPath = keptJournal(kStart, 20'000);
    if (c.metadata)
        writeAll(metaPathOf(pcmPath), QByteArray::fromStdString(*c.metadata),
                 QIODevice::WriteOnly | QIODevice::Truncate);
    else
        ASSERT_TRUE(QFile::remove(metaPathOf(pcmPath)));

    // Captured only after the journal was kept, so the expected log holds nothing but what the
    // scan writes.
    LogCapture log;
    const auto pending = RecordingJournal::pendingRecoveries(kStart.addSecs(60));

    EXPECT_EQ(pending.size(), c.offered ? 1u : 0u);
    // A journal that is not offered is deleted outright, its sample file and its metadata
    // together.
    EXPECT_EQ(QFile::exists(pcmPath), c.offered);
    EXPECT_EQ(QFile::exists(metaPathOf(pcmPath)), c.offered);
    const QStringList expectedLog =
        c.logLine ? QStringList{QString::fromUtf8(c.logLine).arg(QFileInfo(pcmPath).fileName())}
                  : QStringList{};
    EXPECT_EQ(log.messages(journalCategory), expectedLog);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalMetadataLimit,
    ::testing::Values(
        MetadataCase{"attemptsAbsent", metadataFor(kStart, nullptr), true, nullptr},
        MetadataCase{"attemptsZero", metadataFor(kStart, "0"), true, nullptr},
        MetadataCase{"attemptsOne", metadataFor(kStart, "1"), true, nullptr},
        MetadataCase{"attemptsNull", metadataFor(kStart, "null"), true, nullptr},
        MetadataCase{"attemptsTwo", metadataFor(kStart, "2"), false,
                     "Journal %1 exhausted its recovery attempts — discarding"},
        MetadataCase{"attemptsNegative", metadataFor(kStart, "-5"), false,
                     "Discarding stale journal %1"},
        MetadataCase{"attemptsMostNegative", metadataFor(kStart, "-9223372036854775808"), false,
                     "Discarding stale journal %1"},
        MetadataCase{"metadataMissing", std::nullopt, false, "Discarding stale journal %1"},
        MetadataCase{"invalidJson", "{\"sampleRate\":16000,", false, "Discarding stale journal %1"},
        MetadataCase{"notAnObject", "[16000]", false, "Discarding stale journal %1"},
        MetadataCase{"startedAtMissing", R"({"sampleRate":16000,"appVersion":"1.0"})", false,
                     "Discarding stale journal %1"},
        MetadataCase{"startedAtText", R"({"sampleRate":16000,"startedAt":"x","appVersion":"1"})",
                     false, "Discarding stale journal %1"},
        MetadataCase{"appVersionMissing", R"({"sampleRate":16000,"startedAt":736257600})", false,
                     "Discarding stale journal %1"},
        MetadataCase{"attemptsFractional", metadataFor(kStart, "1.5"), false,
                     "Discarding stale journal %1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AgeCase {
    const char* name;
    qint64 ageSeconds;
    bool offered;
};

class JournalAgeLimit : public RecordingJournalTest,
                        public ::testing::WithParamInterface<AgeCase> {};

TEST_P(JournalAgeLimit, SevenDaysOldIsStale) {
    const QString pcmPath = keptJournal(kStart, 16'000);

    // Negative ages are offered as well, so a start later than the scan's clock does not count as
    // stale.
    const auto pending = RecordingJournal::pendingRecoveries(kStart.addSecs(GetParam().ageSeconds));

    EXPECT_EQ(pending.size(), GetParam().offered ? 1u : 0u);
    EXPECT_EQ(QFile::exists(pcmPath), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalAgeLimit,
                         ::testing::Values(AgeCase{"justOpened", 0, true},
                                           AgeCase{"startedInTheFuture", -3600, true},
                                           AgeCase{"oneSecondShortOfSevenDays", 604'799, true},
                                           AgeCase{"sevenDays", 604'800, false},
                                           AgeCase{"eightDays", 691'200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingJournalTest, RecoveriesComeOldestFirstAndTiesKeepTheListingOrder) {
    // Made out of order and with two equal starts, to show that the scan sorts by start and keeps
    // the directory order for ties.
    const QString newest = keptJournal(kStart.addSecs(20), 16'000);
    const QString tieA = keptJournal(kStart, 16'000);
    const QString middle = keptJournal(kStart.addSecs(10), 16'000);
    const QString tieB = keptJournal(kStart, 16'000);
    QStringList tiesInListingOrder;
    // Unsorted, like the listing the scan reads, so the expected order of the two tied journals
    // matches what the scan sees.
    for (const QString& name : QDir(folder()).entryList(QDir::Files, QDir::Unsorted)) {
        const QString path = folder() + QLatin1Char('/') + name;
        if (path == tieA || path == tieB)
            tiesInListingOrder.append(path);
    }

    // The awaitable forms, as the controller uses them from the main thread.
    const auto pending = parlino::testing::awaitBlocking(
        RecordingJournal::pendingRecoveriesAsync(kStart.addSecs(60)));

    QStringList order;
    for (const auto& recovery : pending)
        order.append(recovery.pcmPath);
    const QStringList expected = tiesInListingOrder + QStringList{middle, newest};
    EXPECT_EQ(order, expected);
    const auto loaded =
        parlino::testing::awaitBlocking(RecordingJournal::loadRecoveryAsync(pending.back()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->samples.size(), 16'000u);
}

TEST_F(RecordingJournalTest, ScanRemovesOrphanedMetadataButLeavesOpenJournalsAlone) {
    const QString kept = keptJournal(kStart, 16'000);
    RecordingJournal openLong(kStart);
    openLong.append(samplesFrom(0, 16'000));
    // An open journal with no samples is below the size minimum, yet the scan must leave it and
    // openLong alone.
    RecordingJournal openShort(kStart);
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Metadata with no sample file beside it, and a leftover temporary metadata file; the scan
    // removes both.
    writeAll(folder() + QStringLiteral("/0B0E6D0E-0000-4000-8000-0000000000AA.json"),
             metadataFor(kStart, "0").c_str(), QIODevice::WriteOnly);
    writeAll(folder() + QStringLiteral("/0B0E6D0E-0000-4000-8000-0000000000AB.json.tmp"), "{",
             QIODevice::WriteOnly);

    const auto pending = RecordingJournal::pendingRecoveries(kStart.addSecs(60));

    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].pcmPath, kept);
    QStringList expected;
    // Afterwards only the three journals' own pairs remain; the kept journal is offered but not
    // removed by the scan.
    for (const QString& path : {kept, openLong.pcmPath(), openShort.pcmPath()})
        expected << QFileInfo(path).fileName() << QFileInfo(metaPathOf(path)).fileName();
    expected.sort();
    EXPECT_EQ(filesInFolder(), expected);
}

TEST_F(RecordingJournalTest, LoadingZeroesNonFiniteSamplesAndReadsAtMostTheLimit) {
    const std::vector<float> special{std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::denorm_min(),
                                     -0.0f,
                                     std::numeric_limits<float>::max()};
    const QString damaged = keptJournal(kStart, 16'000);
    // Six special values appended after 16 000 regular samples; loading replaces NaN and both
    // infinities with zero and keeps the denormal, -0.0 and the largest float.
    writeAll(damaged, bytesOf(special), QIODevice::Append);
    // A sparse file far longer than any recording: only the limit is read.
    const QString oversized = keptJournal(kStart.addSecs(1), 0);
    // A sparse file of one million samples more than the limit; the scan reports
    // kMaxRecoverySamples as its count and the load reads no more.
    ASSERT_EQ(::truncate(QFile::encodeName(oversized).constData(),
                         4 * (RecordingJournal::kMaxRecoverySamples + 1'000'000)),
              0);

    const auto pending = RecordingJournal::pendingRecoveries(kStart.addSecs(60));
    // The damaged journal started one second earlier, so oldest-first order puts it at index 0.
    ASSERT_EQ(pending.size(), 2u);

    const auto repaired = RecordingJournal::loadRecovery(pending[0]);
    ASSERT_TRUE(repaired);
    const std::vector<float> tail(repaired->samples.end() - 6, repaired->samples.end());
    const std::vector<float> expectedTail{0.0f,  0.0f,
                                          0.0f,  std::numeric_limits<float>::denorm_min(),
                                          -0.0f, std::numeric_limits<float>::max()};
    EXPECT_EQ(bytesOf(tail), bytesOf(expectedTail));
    EXPECT_EQ(pending[1].sampleCount, RecordingJournal::kMaxRecoverySamples);
    const auto capped = RecordingJournal::loadRecovery(pending[1]);
    ASSERT_TRUE(capped);
    EXPECT_EQ(std::int64_t(capped->samples.size()), RecordingJournal::kMaxRecoverySamples);
}

TEST_F(RecordingJournalTest, AJournalThatShrankBelowTheMinimumIsDeletedWhenLoaded) {
    const QString pcmPath = keptJournal(kStart, 16'000);
    const auto pending = RecordingJournal::pendingRecoveries(kStart.addSecs(60));
    ASSERT_EQ(pending.size(), 1u);
    // The scan counted 16 000 samples, but by load time the file holds 15 999, under the minimum;
    // the load returns nothing and deletes both files.
    ASSERT_TRUE(QFile::resize(pcmPath, 4 * 15'999));

    EXPECT_FALSE(RecordingJournal::loadRecovery(pending[0]));
    EXPECT_THAT(filesInFolder(), IsEmpty());
}

struct AttemptCase {
    const char* name;
    const char* before;
    const char* after;
};

class RecoveryAttemptCount : public RecordingJournalTest,
                             public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(RecoveryAttemptCount, AddsOneAndKeepsTheOtherFields) {
    const QString pcmPath = keptJournal(kStart, 16'000);
    writeAll(metaPathOf(pcmPath), metadataFor(kStart, GetParam().before).c_str(),
             QIODevice::WriteOnly | QIODevice::Truncate);

    RecordingJournal::markRecoveryAttempt(pcmPath);

    // The whole metadata must equal the expected text: every other field and its place stay the
    // same, and the count ends up last, appended there when it was absent.
    EXPECT_EQ(readAll(metaPathOf(pcmPath)).toStdString(), metadataFor(kStart, GetParam().after));
    // Only the pcm and json files remain, so the rewrite leaves no temporary file behind.
    EXPECT_THAT(filesInFolder(), ::testing::SizeIs(2));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecoveryAttemptCount,
                         ::testing::Values(AttemptCase{"absent", nullptr, "1"},
                                           AttemptCase{"zero", "0", "1"},
                                           AttemptCase{"one", "1", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingJournalTest, TwoCountedAttemptsEndTheJournal) {
    const QString pcmPath = keptJournal(kStart, 16'000);
    RecordingJournal::markRecoveryAttempt(pcmPath);
    // After one counted attempt the journal is still offered; after the second the count is 2 and
    // the scan deletes it.
    EXPECT_EQ(RecordingJournal::pendingRecoveries(kStart.addSecs(60)).size(), 1u);
    RecordingJournal::markRecoveryAttempt(pcmPath);
    EXPECT_THAT(RecordingJournal::pendingRecoveries(kStart.addSecs(60)), IsEmpty());
    EXPECT_THAT(filesInFolder(), IsEmpty());
}

TEST_F(RecordingJournalTest, CountingAnAttemptWithoutMetadataCreatesNothing) {
    const QString pcmPath = keptJournal(kStart, 16'000);
    ASSERT_TRUE(QFile::remove(metaPathOf(pcmPath)));

    RecordingJournal::markRecoveryAttempt(pcmPath);

    // Only the sample file is listed: no metadata was created for the count.
    EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(pcmPath).fileName()});
}

TEST_F(RecordingJournalTest, AnAttemptThatCannotBeCountedRemovesTheJournal) {
    const QString pcmPath = keptJournal(kStart, 16'000);
    {
        // Any write that goes past 8 bytes fails, so rewriting the metadata fails; the journal is
        // then removed instead of being offered again with a count that stayed the same.
        FileSizeCap cap(8); // smaller than the metadata
        RecordingJournal::markRecoveryAttempt(pcmPath);
    }
    EXPECT_THAT(filesInFolder(), IsEmpty());
}

TEST_F(RecordingJournalTest, AFailedWriteKeepsWholeSamplesAndStopsTheJournal) {
    LogCapture log;
    RecordingJournal journal(kStart);
    journal.append(samplesFrom(0, 500));
    {
        // The second append is cut off 2 bytes into its 501st sample, then fails.
        FileSizeCap cap(4 * 1000 + 2);
        journal.append(samplesFrom(500, 1000));
    }
    journal.append(samplesFrom(1500, 10)); // would no longer follow on: not written
    journal.keep();

    // The partial sample is cut off, leaving samples 0 to 999 (4 000 bytes), and the append after
    // the failure writes nothing.
    EXPECT_EQ(readAll(journal.pcmPath()), bytesOf(samplesFrom(0, 1000)));
    EXPECT_THAT(log.messages(journalCategory),
                ::testing::Contains(QStringLiteral("Journal append failed: ") +
                                    QString::fromLocal8Bit(std::strerror(EFBIG))));
}

// Hardening: whatever is found in the folder, the scan neither hangs, nor reads or removes
// anything but the regular files it names itself, nor offers a journal for ever.

// A fresh journal base name, as the journal itself makes them.
QString journalBaseName() {
    // Upper case without braces, the form the journal uses, so the scan treats the handmade files
    // below as its own.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

TEST_F(RecordingJournalTest, SpecialFilesAreSkippedWithoutBlockingAnyOperation) {
    const QString kept = keptJournal(kStart, 16'000);
    // A FIFO as the sample file, beside valid metadata ...
    const QString fifoPcm = folder() + QLatin1Char('/') + journalBaseName() + ".pcm";
    makeFifo(fifoPcm);
    // The metadata is valid and fresh, so only the FIFO sample file can keep this journal from
    // being offered.
    writeAll(metaPathOf(fifoPcm), metadataFor(kStart, "0").c_str(), QIODevice::WriteOnly);
    // ... and a FIFO as the metadata of a sample file long enough to be offered.
    const QString fifoMetaPcm = keptJournal(kStart, 20'000);
    ASSERT_TRUE(QFile::remove(metaPathOf(fifoMetaPcm)));
    makeFifo(metaPathOf(fifoMetaPcm));
    const QStringList fifos{fifoPcm, metaPathOf(fifoMetaPcm)};

    LogCapture log;
    std::vector<RecordingJournal::PendingRecovery> pending;
    {
        // The watchdog covers the scan, a load, a count and a remove, each aimed at a FIFO;
        // fired() must stay false, since none of them may block.
        FifoWatchdog watchdog(fifos);
        pending = RecordingJournal::pendingRecoveries(kStart.addSecs(60));
        // A PendingRecovery built by hand: path, start and sample count.
        EXPECT_FALSE(RecordingJournal::loadRecovery({fifoPcm, kStart, 16'000}));
        RecordingJournal::markRecoveryAttempt(fifoMetaPcm);
        RecordingJournal::remove(fifoPcm);
        EXPECT_FALSE(watchdog.fired()) << "an operation blocked on a FIFO";
    }

    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].pcmPath, kept);
    for (const QString& fifo : fifos) {
        struct stat info {};
        // lstat, so each FIFO must still be present as the FIFO itself after every operation.
        EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &info) == 0 &&
                    S_ISFIFO(info.st_mode))
            << fifo.toStdString() << " was removed";
    }
    // The sample file whose metadata is a FIFO is skipped but not deleted.
    EXPECT_TRUE(QFile::exists(fifoMetaPcm));
    EXPECT_THAT(
        log.messages(journalCategory),
        ::testing::Contains(
            QStringLiteral("Skipping %1: not a regular file").arg(QFileInfo(fifoPcm).fileName())));
}

// Users move data folders to other disks and leave a link: the journal works through a linked
// Recovery folder, but leaves its mode and every file it did not name alone, and never follows a
// link that stands in for one of its own files.
TEST_F(RecordingJournalTest, ALinkedFolderKeepsItsModeAndFilesAndLinkedJournalsAreNotRead) {
    const QString elsewhere = m_home.path() + QStringLiteral("/OtherDisk");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // 0755 differs from the 0700 the journal gives a folder it creates, so a chmod through the
    // link would show.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(m_home.path() + QStringLiteral("/Parlino")));
    ASSERT_TRUE(QFile::link(elsewhere, folder()));
    // Names that are not journal UUIDs, each larger than the size minimum, so only the naming
    // keeps the scan off them.
    const QStringList foreign{QStringLiteral("notes.json"), QStringLiteral("song.pcm"),
                              QStringLiteral("draft.json.tmp")};
    for (const QString& name : foreign)
        writeAll(elsewhere + QLatin1Char('/') + name, bytesOf(samplesFrom(0, 20'000)),
                 QIODevice::WriteOnly);
    // A journal's sample file that is a link to a recording somewhere else.
    const QString outside = m_home.path() + QStringLiteral("/outside.pcm");
    writeAll(outside, bytesOf(samplesFrom(0, 20'000)), QIODevice::WriteOnly);
    const QString linkedPcm = folder() + QLatin1Char('/') + journalBaseName() + ".pcm";
    ASSERT_TRUE(QFile::link(outside, linkedPcm));
    // The link target holds 20 000 valid samples and the metadata is valid, so only the link keeps
    // this journal from being offered or loaded.
    writeAll(metaPathOf(linkedPcm), metadataFor(kStart, "0").c_str(), QIODevice::WriteOnly);

    const QString kept = keptJournal(kStart, 16'000);
    const auto pending = RecordingJournal::pendingRecoveries(kStart.addSecs(60));
    EXPECT_FALSE(RecordingJournal::loadRecovery({linkedPcm, kStart, 20'000}));

    EXPECT_EQ(permissionsOf(elsewhere), 0755u);
    for (const QString& name : foreign)
        EXPECT_TRUE(QFile::exists(elsewhere + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_EQ(readAll(outside), bytesOf(samplesFrom(0, 20'000)));
    // The link is left as a link: not deleted and not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(linkedPcm).isSymLink());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].pcmPath, kept);
}

// A folder that cannot be written (here mounted read-only) can neither count an attempt nor lose
// the journal: the journal is not offered again while the folder stays so.
TEST_F(RecordingJournalTest, AnAttemptThatCanNeitherBeCountedNorRemovedIsNotOfferedAgain) {
    const QString pcmPath = keptJournal(kStart, 16'000);
    parlino::testing::ReadOnlyBindMount readOnly(folder());
    // Bind mounts need privileges the test may lack; then the test is skipped instead of failing.
    if (readOnly.error() != 0)
        GTEST_SKIP() << "cannot mount the folder read-only here: " << readOnly.description();
    // Even on the read-only folder the journal is still offered, until an attempt is made.
    ASSERT_EQ(RecordingJournal::pendingRecoveries(kStart.addSecs(60)).size(), 1u);

    LogCapture log;
    // The metadata cannot be rewritten and the files cannot be deleted, so the count fails, the
    // removal fails, and the log says so.
    RecordingJournal::markRecoveryAttempt(pcmPath);
    EXPECT_THAT(RecordingJournal::pendingRecoveries(kStart.addSecs(60)), IsEmpty());
    EXPECT_TRUE(QFile::exists(pcmPath));
    EXPECT_THAT(
        log.messages(journalCategory),
        ::testing::Contains(
            QStringLiteral(
                "Could not remove journal %1 either; it is not offered again until its folder "
                "is writable")
                .arg(QFileInfo(pcmPath).fileName())));

    // Writable again: the journal is offered and its next attempt counted.
    readOnly.unmount();
    ASSERT_EQ(RecordingJournal::pendingRecoveries(kStart.addSecs(60)).size(), 1u);
    RecordingJournal::markRecoveryAttempt(pcmPath);
    // The attempt made while the folder was read-only was not counted, so the first attempt made
    // once it is writable counts as 1.
    EXPECT_THAT(readAll(metaPathOf(pcmPath)).toStdString(), HasSubstr(R"("recoveryAttempts":1})"));
}

} // namespace
