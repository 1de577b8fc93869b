// The transcription engine's batch path on whisper.cpp: the tiny generated Parakeet model loaded
// through the engine from a model store, recordings transcribed through the batch stop and the
// recovery, long recordings in chunks, and model files the checks refuse.
#include "LoopbackHub.h"
#include "TestModels.h"
#include "unit/speech/EngineTestFixture.h"

#include "audio/RecordingJournal.h"
#include "speech/batch/ChunkedTranscription.h"
#include "speech/batch/ParakeetSamples.h"
#include "speech/models/ModelFileError.h"
#include "speech/models/ModelStore.h"
#include "speech/whispercpp/WhisperCppParakeetModels.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <random>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::SizeIs;

namespace {

const QString kV3 = QStringLiteral("parakeet-tdt-v3");
// The tiny model recognises one "hello" per 80 ms encoder frame.
constexpr std::int64_t kSamplesPerWord = 1280;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList wordsOf(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// How many words the tiny model hears in `samples` samples, give or take the last partial frame.
::testing::Matcher<QStringList> wordCountFor(std::int64_t samples) {
    const auto frames = int(samples / kSamplesPerWord);
    return ::testing::AllOf(
        ::testing::Property(&QStringList::size,
                            ::testing::AllOf(::testing::Ge(frames - 1), ::testing::Le(frames + 1))),
        Each(Eq(QStringLiteral("hello"))));
}

// An engine on fake recorders, journals and clock whose transducer models come from a model
// store in a private folder, run by whisper.cpp.
class ParakeetEngine : public EngineTest {
protected:
    ParakeetEngine() {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        engine = TranscriptionEngine::create(
            {clock, recorders.factory(), journals.factory(), devices, {}, {}, models});
    }

    // Puts `content` where the store keeps the v3 model, as a user placing a file by hand would.
    void placeModel(const QByteArray& content) {
        QDir().mkpath(store.folder());
        QFile file(store.filePath(kV3));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }

    // Loads the v3 model and returns the phases reported; rethrows the load's error.
    std::vector<ParakeetLoadPhase> load() {
        std::vector<ParakeetLoadPhase> phases;
        finish(engine->loadParakeetModel(
            ParakeetModelVersion::v3, [&](ParakeetLoadPhase phase) { phases.push_back(phase); }));
        return phases;
    }

    std::optional<QString> recover(RecordingJournal::Recovery recovery) {
        std::optional<QString> text;
        auto body = [&]() -> QCoro::Task<> {
            text = co_await engine->recoverJournaledRecording(std::move(recovery), std::nullopt);
        };
        finish(body());
        return text;
    }

    QString stop() {
        QString text;
        auto body = [&]() -> QCoro::Task<> {
            text = co_await engine->stopParakeetRecordingAndTranscribe(
                /*foregroundVoiceIsolation=*/false, QStringLiteral("de"));
        };
        finish(body());
        return text;
    }

    // Records for `duration` of fake time through the engine (samples rise slowly from 0, so the
    // gain stays 1) and returns the stop's text.
    QString record(std::chrono::milliseconds duration) {
        recorders.setDefaultBehaviour({.sampleScale = 1e-7f});
        finish(startRecording());
        advance(duration);
        return stop();
    }

    // The sample count the audio log gives for the recording the stop handed to the recognizer.
    std::int64_t transcribedSamples() const {
        static const QRegularExpression pattern(
            QStringLiteral("^debug: Starting transcription with (\\d+) samples"));
        for (const std::string& line : logs.lines(audioCategory)) {
            const auto match = pattern.match(QString::fromStdString(line));
            if (match.hasMatch())
                return match.captured(1).toLongLong();
        }
        ADD_FAILURE() << "no transcription was started";
        return 0;
    }

    QTemporaryDir home;
    ModelStore store{home.filePath(QStringLiteral("Models")),
                     QUrl(QStringLiteral("http://127.0.0.1:9"))};
    std::shared_ptr<WhisperCppParakeetModels> models =
        std::make_shared<WhisperCppParakeetModels>(store, /*threadCount=*/1);
    const QByteArray tinyModel = readAll(tinyParakeetModelPath());
};

TEST_F(ParakeetEngine, LoadsAPlacedModelInPhaseOrderAndTranscribesARecordingThroughTheStop) {
    placeModel(tinyModel);
    EXPECT_THAT(load(),
                ElementsAre(ParakeetLoadPhase::downloading(0.0),
                            ParakeetLoadPhase::downloading(0.7), ParakeetLoadPhase::loading(0.75),
                            ParakeetLoadPhase::loading(0.9), ParakeetLoadPhase::initializing()));
    EXPECT_THAT(logs.lines(audioCategory),
                ElementsAre("info: Parakeet v3 model loaded from existing cache at " +
                            store.filePath(kV3).toStdString()));
    logs.clear();

    const QString text = record(2s);
    EXPECT_THAT(wordsOf(text), wordCountFor(transcribedSamples()));
    EXPECT_GT(transcribedSamples(), 2 * 16000);
    EXPECT_EQ(journals.journal(1)->state(), FakeJournalContents::State::discarded);
}

TEST_F(ParakeetEngine, RecoversAJournaledRecordingAndRemovesItsFiles) {
    placeModel(tinyModel);
    load();
    {
        RecordingJournal journal;
        journal.append(std::vector<float>(3 * 16000, 0.2f));
        journal.keep();
    }
    const auto pending = RecordingJournal::pendingRecoveries();
    ASSERT_THAT(pending, SizeIs(1));
    auto recovery = RecordingJournal::loadRecovery(pending[0]);
    ASSERT_TRUE(recovery);
    const QString pcmPath = recovery->pcmPath;

    const std::optional<QString> text = recover(std::move(*recovery));
    ASSERT_TRUE(text);
    EXPECT_THAT(wordsOf(*text), wordCountFor(3 * 16000 + kParakeetEndPaddingSamples));
    EXPECT_FALSE(QFile::exists(pcmPath));
    EXPECT_THAT(RecordingJournal::pendingRecoveries(), SizeIs(0));
}

// Three minutes through the engine's batch stop: every chunk stays within the 30 s a single call
// may take, and the joined text has each word once (a doubled or dropped seam would be off by the
// two seconds of words the chunks share).
TEST_F(ParakeetEngine, ALongRecordingIsRecognisedInChunksJoinedWithoutDoubledOrLostWords) {
    placeModel(tinyModel);
    load();
    logs.clear(); // the warm-up's call
    const QString text = record(180s);

    const std::int64_t total = transcribedSamples();
    EXPECT_GT(total, 180 * 16000);
    // The slowly rising samples have no pause to cut in: the engine overlaps every seam.
    const std::vector<SampleRange> plan = planChunks(total);
    ASSERT_GE(plan.size(), 7u);
    static const QRegularExpression chunkLine(
        QStringLiteral("^Recognising chunk (\\d+)/(\\d+) of (\\d+) samples$"));
    std::vector<std::int64_t> chunkLengths;
    for (const QString& message : logs.messages("com.parlino.app.Recognizer")) {
        const auto match = chunkLine.match(message);
        if (!match.hasMatch())
            continue;
        EXPECT_EQ(match.captured(1).toInt(), int(chunkLengths.size()) + 1);
        EXPECT_EQ(match.captured(2).toInt(), int(plan.size()));
        chunkLengths.push_back(match.captured(3).toLongLong());
    }
    std::vector<std::int64_t> planned;
    for (const SampleRange& chunk : plan)
        planned.push_back(chunk.length());
    EXPECT_EQ(chunkLengths, planned);
    EXPECT_THAT(chunkLengths, Each(::testing::Le(480'000)));
    EXPECT_THAT(wordsOf(text), wordCountFor(total));
}

struct RefusedFile {
    const char* name;
    std::function<QByteArray(const QByteArray& tinyParakeet)> content;
    ModelFileError::Kind kind;
};

class RefusedModelFile : public ParakeetEngine,
                         public ::testing::WithParamInterface<RefusedFile> {};

// The checks before loading refuse the file with their error, which the engine passes on; the
// process goes on, and once a sound file is in place the same engine loads it.
TEST_P(RefusedModelFile, IsTheLoadsErrorAndTheEngineLoadsASoundFileAfterwards) {
    placeModel(GetParam().content(tinyModel));
    std::vector<ParakeetLoadPhase> phases;
    try {
        finish(engine->loadParakeetModel(
            ParakeetModelVersion::v3, [&](ParakeetLoadPhase phase) { phases.push_back(phase); }));
        ADD_FAILURE() << "the file was loaded";
    } catch (const ModelFileError& error) {
        EXPECT_EQ(error.kind(), GetParam().kind) << qPrintable(error.description());
    }
    EXPECT_EQ(phases.back(), ParakeetLoadPhase::loading(0.75));
    EXPECT_EQ(recover({std::vector<float>(16000, 0.1f), {}, home.filePath("none.pcm")}),
              std::nullopt);

    placeModel(tinyModel);
    EXPECT_NO_THROW(load());
    EXPECT_TRUE(recover({std::vector<float>(16000, 0.1f), {}, home.filePath("none.pcm")}));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedModelFile,
                         ::testing::Values(RefusedFile{"Truncated",
                                                       [](const QByteArray& model) {
                                                           return model.left(model.size() / 2);
                                                       },
                                                       ModelFileError::Kind::truncated},
                                           RefusedFile{"OtherFamily",
                                                       [](const QByteArray&) {
                                                           return readAll(tinyWhisperModelPath());
                                                       },
                                                       ModelFileError::Kind::wrongFamily},
                                           RefusedFile{"RandomBytes",
                                                       [](const QByteArray&) {
                                                           std::mt19937 random(11);
                                                           QByteArray bytes(64 * 1024, '\0');
                                                           for (char& byte : bytes)
                                                               byte = char(random());
                                                           return bytes;
                                                       },
                                                       ModelFileError::Kind::invalid}),
                         [](const auto& info) { return std::string(info.param.name); });

// The provider's download goes through the store: an interrupted one leaves part of the file,
// which the next one resumes, logging its progress up to the whole file.
TEST(WhisperCppParakeetModels, DownloadsFromTheHubWithProgressAndResumesAPartialFile) {
    QTemporaryDir home;
    LoopbackHub hub;
    const QByteArray model = readAll(tinyParakeetModelPath());
    hub.addFile(QStringLiteral("ggml-org/parakeet-GGUF"),
                QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"),
                {.content = model, .interruptAfter = model.size() / 3});
    ModelStore store(home.filePath(QStringLiteral("Models")), hub.baseUrl());
    WhisperCppParakeetModels models(store);
    const auto v3 = ParakeetModelVersion::v3;

    EXPECT_THROW(awaitBlocking(models.download(v3)), ModelDownloadError);
    EXPECT_TRUE(models.hasPartialModel(v3));
    EXPECT_FALSE(models.hasCompleteModel(v3));

    LogCapture log;
    EXPECT_EQ(awaitBlocking(models.download(v3)), models.modelLocation(v3));
    EXPECT_EQ(readAll(models.modelLocation(v3)), model);
    EXPECT_FALSE(models.hasPartialModel(v3));
    EXPECT_TRUE(models.hasCompleteModel(v3));
    const QStringList progress =
        log.messages("com.parlino.app.ModelStore").filter(QStringLiteral("% downloaded"));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), QStringLiteral("Model parakeet-tdt-v3: 100% downloaded"));
    EXPECT_EQ(hub.requests().last().range,
              QByteArray("bytes=") + QByteArray::number(model.size() / 3) + "-");

    // Each start asks again: a model in place, downloaded or placed by hand, is not downloaded,
    // and no progress line says it was.
    log.clear();
    EXPECT_EQ(awaitBlocking(models.download(v3)), models.modelLocation(v3));
    QTemporaryDir byHandHome;
    ModelStore byHandStore(byHandHome.filePath(QStringLiteral("Models")), hub.baseUrl());
    QDir().mkpath(byHandStore.folder());
    QFile::copy(models.modelLocation(v3), byHandStore.filePath(QStringLiteral("parakeet-tdt-v3")));
    WhisperCppParakeetModels byHand(byHandStore);
    ASSERT_TRUE(byHand.hasCompleteModel(v3));
    EXPECT_EQ(awaitBlocking(byHand.download(v3)), byHand.modelLocation(v3));
    EXPECT_THAT(log.messages("com.parlino.app.ModelStore").filter(QStringLiteral("% downloaded")),
                ::testing::IsEmpty());
}

} // namespace
