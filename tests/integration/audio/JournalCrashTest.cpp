#include "audio/RecordingJournal.h"
#include "integration/audio/JournalTestSamples.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <bit>
#include <chrono>

using parlino::RecordingJournal;
using namespace std::chrono_literals;

namespace {

// The crash is real: a child process journals a recording with the real clock and is killed with
// SIGKILL 3 s in, after its first 2 s flush.
TEST(RecordingJournalCrash, EveryFlushedSampleSurvivesSigkillBitExact) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(JOURNAL_CRASH_CHILD), {});
    ASSERT_TRUE(child.waitForStarted(10'000));
    const auto started = std::chrono::steady_clock::now();

    std::uint64_t flushed = 0; // the total of the last flush the child reported as done
    const auto readReports = [&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("flushed "))
                flushed = line.mid(8).toULongLong();
        }
    };
    // Bounded: a child that never reports a flush fails the test instead of hanging it.
    const auto giveUp = started + 60s;
    while ((std::chrono::steady_clock::now() < started + 3s || flushed == 0) &&
           std::chrono::steady_clock::now() < giveUp && child.state() == QProcess::Running) {
        child.waitForReadyRead(50);
        readReports();
    }
    ASSERT_GT(flushed, 0u) << "the child reported no flush";
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10'000));
    readReports();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const auto pending = RecordingJournal::pendingRecoveries();
    ASSERT_EQ(pending.size(), 1u);
    const auto recovery = RecordingJournal::loadRecovery(pending[0]);
    ASSERT_TRUE(recovery);
    ASSERT_GE(recovery->samples.size(), flushed);
    std::size_t firstDifference = recovery->samples.size();
    for (std::size_t i = 0; i < recovery->samples.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(recovery->samples[i]) !=
            std::bit_cast<std::uint32_t>(parlino::testing::journalTestSample(i))) {
            firstDifference = i;
            break;
        }
    }
    EXPECT_EQ(firstDifference, recovery->samples.size()) << "of " << recovery->samples.size();
}

} // namespace
