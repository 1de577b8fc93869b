#include "BatchEngineFixture.h"

#include "audio/RecordingJournal.h"
#include "common/ParlinoError.h"
#include "speech/batch/ParakeetSamples.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace parlino;
using namespace parlino::testing;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

const QDateTime kStartedAt(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Recoveries read back from real journal files in a private data folder.
class Recovery : public BatchEngineTest {
protected:
    Recovery() { qputenv("XDG_DATA_HOME", home.path().toUtf8()); }

    // Writes a journal of `samples` as a crashed recording leaves it and reads it back.
    RecordingJournal::Recovery journaled(const std::vector<float>& samples) {
        {
            RecordingJournal journal(kStartedAt);
            journal.append(samples);
            journal.keep();
        }
        const auto pending = RecordingJournal::pendingRecoveries(kStartedAt.addSecs(60));
        EXPECT_THAT(pending, SizeIs(1));
        auto recovery = RecordingJournal::loadRecovery(pending.at(0));
        EXPECT_TRUE(recovery);
        return std::move(*recovery);
    }

    std::optional<QString> recover(RecordingJournal::Recovery recovery,
                                   std::optional<QString> preferredLanguage = std::nullopt) {
        std::optional<QString> text;
        auto body = [&]() -> QCoro::Task<> {
            text = co_await engine->recoverJournaledRecording(std::move(recovery),
                                                              std::move(preferredLanguage));
        };
        finish(body());
        return text;
    }

    // The attempt count in the journal's metadata; -1 when the files are gone.
    static int attempts(const QString& pcmPath) {
        QString metaPath = pcmPath;
        metaPath.replace(QStringLiteral(".pcm"), QStringLiteral(".json"));
        QFile meta(metaPath);
        if (!QFile::exists(pcmPath) || !meta.open(QIODevice::ReadOnly))
            return -1;
        return QJsonDocument::fromJson(meta.readAll()).object().value("recoveryAttempts").toInt();
    }

    QTemporaryDir home;
    const std::vector<float> samples = std::vector<float>(20'000, 0.05f);
};

// The load's warm-up runs after it returned, and a recognition queued behind it cuts it short
// instead of waiting for it (the fake warm-up lasts until it is cancelled).
TEST_F(Recovery, ARecognitionCutsTheWarmUpShortAndTheLoadDoesNotWaitForIt) {
    const auto recovery = journaled(samples);
    recognizer().holdWarmUp();
    awaitBlocking(engine->loadParakeetModel(ParakeetModelVersion::v3, {}));
    ASSERT_TRUE(recognizer().waitUntilWarmingUp());
    recognizer().queueText(QStringLiteral("recovered words"));

    EXPECT_EQ(awaitBlocking(engine->recoverJournaledRecording(recovery, std::nullopt)),
              QStringLiteral("recovered words"));
    EXPECT_TRUE(recognizer().warmUpCancelled());
    EXPECT_EQ(recognizer().warmUps(), 1);
}

TEST_F(Recovery, WithoutARecognizerNothingIsTouched) {
    const auto recovery = journaled(samples);
    EXPECT_EQ(recover(recovery), std::nullopt);
    EXPECT_EQ(attempts(recovery.pcmPath), 0);
}

struct RecoveryCase {
    const char* name;
    std::function<void(FakeParakeetRecognizer&)> script;
    std::optional<QString> result;
    int attemptsAfter; // -1: the files were removed
    const char* logged;
};

class RecoveryOutcomes : public Recovery, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryOutcomes, CountTheAttemptFirstAndRemoveTheJournalUnlessWorthAnotherTry) {
    loadModel();
    const auto recovery = journaled(samples);
    GetParam().script(recognizer());

    EXPECT_EQ(recover(recovery, QStringLiteral("FR")), GetParam().result);
    EXPECT_EQ(attempts(recovery.pcmPath), GetParam().attemptsAfter);
    // Prepared as a stopped recording is: gain 0.55 / 0.05 = 11, capped at 6, and padded.
    ASSERT_THAT(recognizer().calls(), SizeIs(1));
    EXPECT_EQ(recognizer().calls()[0].samples, prepareParakeetSamples(samples).samples);
    EXPECT_EQ(recognizer().calls()[0].languageCode, QStringLiteral("fr"));
    if (GetParam().logged)
        EXPECT_THAT(logs.lines(audioCategory),
                    Contains(std::string("error: ") + GetParam().logged));
    else
        EXPECT_THAT(logs.lines(audioCategory), IsEmpty()); // no start or completion line
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryOutcomes,
    ::testing::Values(
        RecoveryCase{"text", [](auto& r) { r.queueText(QStringLiteral(" Recovered text\n")); },
                     QStringLiteral("Recovered text"), -1, nullptr},
        RecoveryCase{"whiteSpaceOnly", [](auto& r) { r.queueText(QStringLiteral(" \n ")); },
                     std::nullopt, -1, nullptr},
        RecoveryCase{"recognitionFails",
                     [](auto& r) { r.queueError(QStringLiteral("decoder broke")); }, std::nullopt,
                     -1, "Recovery transcription failed: decoder broke"},
        // The recognizer was unloaded while the recovery waited for it: the recording itself
        // is fine, so it is kept for one more attempt at the next launch.
        RecoveryCase{"recognizerUnloadedMeanwhile",
                     [](auto& r) {
                         r.queueError(std::make_exception_ptr(
                             ParlinoError(ParlinoError::Code::modelNotLoaded)));
                     },
                     std::nullopt, 1,
                     "Recovery transcription failed: Transcription model is not loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recovery, AJournalKeptAfterATransientFailureIsOfferedOnceMore) {
    loadModel();
    recognizer().queueError(
        std::make_exception_ptr(ParlinoError(ParlinoError::Code::modelNotLoaded)));
    const auto first = journaled(samples);
    EXPECT_EQ(recover(first), std::nullopt);

    // The next launch finds it again and recovers it.
    const auto pending = RecordingJournal::pendingRecoveries(kStartedAt.addSecs(120));
    ASSERT_THAT(pending, SizeIs(1));
    recognizer().queueText(QStringLiteral("second time lucky"));
    EXPECT_EQ(recover(*RecordingJournal::loadRecovery(pending[0])), "second time lucky");
    EXPECT_THAT(RecordingJournal::pendingRecoveries(kStartedAt.addSecs(180)), IsEmpty());
}

} // namespace
