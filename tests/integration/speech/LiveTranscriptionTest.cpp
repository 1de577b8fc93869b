// The live path on whisper.cpp with the tiny generated Whisper model, fed from sound files
// through the audio-source seam. The model recognises every window it decodes as " hello world"
// at 0 to 1 s, so the text of a recording tells how its audio was decoded: the stop adds one
// "hello world" for the audio after the text recognised while speaking, and a recording longer
// than the longest window has one more for each time the window had to move on.

#include "LiveTextChecks.h"
#include "LoopbackHub.h"
#include "TestModels.h"

#include "audio/WavFileAudioSource.h"
#include "common/ParlinoError.h"
#include "speech/TranscriptionEngine.h"
#include "speech/live/LiveFinalText.h"
#include "speech/models/ModelCatalogue.h"
#include "speech/models/ModelFileError.h"
#include "speech/whispercpp/WhisperCppRecognizer.h"
#include "speech/whispercpp/WhisperCppRecognizerLoader.h"
#include "speech/whispercpp/WhisperModelDownloader.h"
#include "speech/whispercpp/WhisperWindowDecoder.h"

#include "fakes/FakeInputDevices.h"
#include "fakes/LiveStateLog.h"
#include "support/WaitFor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace parlino {
namespace {

using testing::awaitBlocking;
using testing::FakeInputDevices;
using testing::hasText;
using testing::isHelloWorlds;
using testing::isShortRecordingText;
using testing::LiveStateLog;
using testing::tinyWhisperModelPath;

constexpr int kRate = 16000;
// Few: the tiny model's work is too small to share among many threads, and tests run side by side.
constexpr int kThreads = 2;

// Syllables of a 220 Hz tone, 250 ms each, with 200 ms of silence after each: every second holds
// voice, and every 2 s hold silent 100 ms blocks that keep the noise floor down.
std::vector<float> speechLike(double seconds) {
    std::vector<float> samples(std::size_t(seconds * kRate), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i % 7200 < 4000)
            samples[i] = 0.3f * float(std::sin(2 * M_PI * 220 * double(i) / kRate));
    }
    return samples;
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(std::size_t(seconds * kRate), 0.0f);
}

// A 16 kHz mono WAVE file of 32-bit float samples.
void writeWav(const QString& path, const std::vector<float>& samples) {
    const auto u16 = [](std::uint16_t value) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const auto u32 = [](std::uint32_t value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    QByteArray data(qsizetype(samples.size() * sizeof(float)), '\0');
    std::memcpy(data.data(), samples.data(), std::size_t(data.size())); // little-endian host
    const QByteArray format = u16(3) + u16(1) + u32(kRate) + u32(kRate * 4) + u16(4) + u16(32);
    const QByteArray chunks =
        "fmt " + u32(16) + format + "data" + u32(std::uint32_t(data.size())) + data;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF" + u32(std::uint32_t(chunks.size() + 4)) + "WAVE" + chunks);
}

// The confirmed text of each state begins with that of the state before it.
bool confirmedTextOnlyGrows(const std::vector<WhisperStreamingState>& states) {
    for (std::size_t i = 1; i < states.size(); ++i) {
        const QStringList& before = states[i - 1].confirmedSegments;
        if (states[i].confirmedSegments.mid(0, before.size()) != before)
            return false;
    }
    return true;
}

// What a source did: a wrapper around the engine's sources reports here.
struct SourceRecord {
    std::mutex mutex;
    int made = 0;
    bool released = false; // stopRecording returned
};

// Forwards to a sound-file source; may fail its start after the file is playing.
class RecordedSource final : public LiveAudioSource {
public:
    RecordedSource(std::unique_ptr<WavFileAudioSource> base, bool failAfterOpening,
                   std::shared_ptr<SourceRecord> record)
        : m_base(std::move(base))
        , m_failAfterOpening(failAfterOpening)
        , m_record(std::move(record)) {}
    ~RecordedSource() override { m_base->stopRecording(); }

    void startRecording(std::optional<DeviceID> device, SampleCallback onSamples) override {
        m_base->startRecording(device, std::move(onSamples));
        if (m_failAfterOpening)
            throw Error(QStringLiteral("The microphone went away"));
    }
    void stopRecording() override {
        m_base->stopRecording();
        std::lock_guard lock(m_record->mutex);
        m_record->released = true;
    }
    WavFileAudioSource& base() { return *m_base; }

private:
    const std::unique_ptr<WavFileAudioSource> m_base;
    const bool m_failAfterOpening;
    const std::shared_ptr<SourceRecord> m_record;
};

class LiveTranscriptionTest : public ::testing::Test {
protected:
    LiveTranscriptionTest() { devices->setDevices({{"mic"}}, QStringLiteral("mic")); }

    // The file the engine's next sources play, and how.
    void play(const std::vector<float>& samples, bool realTime = false) {
        const QString path = dir.filePath(QStringLiteral("take%1.wav").arg(++takes));
        writeWav(path, samples);
        nextFile = path;
        nextPace = {1600, realTime};
    }

    std::unique_ptr<LiveAudioSource> makeSource() {
        std::lock_guard lock(sources->mutex);
        ++sources->made;
        sources->released = false;
        auto source = std::make_unique<RecordedSource>(
            std::make_unique<WavFileAudioSource>(nextFile, nextPace), failAfterOpening, sources);
        current = source.get();
        return source;
    }
    bool released() {
        std::lock_guard lock(sources->mutex);
        return sources->released;
    }

    std::shared_ptr<TranscriptionEngine> makeEngine(ModelStore store,
                                                    WhisperModelDownloader download = {}) {
        return TranscriptionEngine::create(
            {systemClock(),
             {},
             {},
             devices,
             makeWhisperRecognizerLoader(
                 std::move(store), [this] { return makeSource(); }, kThreads),
             std::move(download)});
    }

    QCoro::Task<> start(std::optional<QString> language = QStringLiteral("en")) {
        return engine->startWhisperStreaming(std::move(language), std::nullopt, log.callback());
    }
    // Streams the whole file and stops; returns the final text.
    QString record(std::optional<QString> language = QStringLiteral("en")) {
        awaitBlocking(start(std::move(language)));
        current->base().waitUntilDelivered();
        return awaitBlocking(engine->stopWhisperStreaming());
    }

    QTemporaryDir dir;
    int takes = 0;
    QString nextFile;
    WavFileAudioSource::Pace nextPace;
    bool failAfterOpening = false;
    std::shared_ptr<SourceRecord> sources = std::make_shared<SourceRecord>();
    RecordedSource* current = nullptr; // owned by the running transcription
    std::shared_ptr<FakeInputDevices> devices = std::make_shared<FakeInputDevices>();
    LiveStateLog log;
    std::shared_ptr<TranscriptionEngine> engine =
        makeEngine(ModelStore(dir.filePath(QStringLiteral("models"))));
};

// With no decoding while the audio comes, the final text can only come from the stop.
TEST_F(LiveTranscriptionTest, TheStopDecodesTheAudioNoDecodingCoveredYet) {
    auto options = WhisperCppRecognizer::streamingOptions();
    options.minimumStep = std::chrono::hours(1);
    options.language = QStringLiteral("en");
    play(speechLike(3.0));
    LiveStreamTranscriber transcriber(std::make_shared<WhisperWindowDecoder>(
                                          WhisperModel::load(tinyWhisperModelPath()), kThreads),
                                      makeSource(), options, log.callback());
    transcriber.start();
    current->base().waitUntilDelivered();
    ASSERT_TRUE(log.waitFor([](const auto& state) { return state.bufferEnergy.size() == 30; }));
    const auto streamed = log.states();
    EXPECT_FALSE(std::any_of(streamed.begin(), streamed.end(), hasText));

    transcriber.stop();
    EXPECT_EQ(log.last().confirmedSegments, QStringList{"hello world"});
    EXPECT_TRUE(log.last().unconfirmedSegments.isEmpty());
}

TEST_F(LiveTranscriptionTest, EachRecordingEndsWithTheTextOfItsOwnLastState) {
    awaitBlocking(engine->loadWhisperModel(tinyWhisperModelPath()));

    // Longer than the longest window: the window has to move on while it is decoded.
    play(speechLike(12.0));
    const QString text = record();
    EXPECT_TRUE(isHelloWorlds(text, 2)) << text.toStdString();
    EXPECT_EQ(text, assembleFinalText(log.last()));
    EXPECT_TRUE(confirmedTextOnlyGrows(log.states()));
    const auto threads = log.threads();
    EXPECT_EQ(std::size_t(std::count(threads.begin(), threads.end(), threads.front())),
              threads.size());
    EXPECT_EQ(awaitBlocking(engine->stopWhisperStreaming()), "");

    // Silence is never decoded; nothing of the recording before comes back.
    const std::size_t before = log.states().size();
    play(silence(3.0));
    EXPECT_EQ(record(std::nullopt), "");
    const auto states = log.states();
    ASSERT_GT(states.size(), before);
    EXPECT_FALSE(std::any_of(states.begin() + std::ptrdiff_t(before), states.end(), hasText));

    play(speechLike(2.0));
    const QString next = record();
    EXPECT_TRUE(isShortRecordingText(next)) << next.toStdString();
}

struct FailedStart {
    const char* name;
    bool fileExists;
    bool failAfterOpening;
    const char* error;
};

class LiveFailedStartTest : public LiveTranscriptionTest,
                            public ::testing::WithParamInterface<FailedStart> {};

TEST_P(LiveFailedStartTest, LeavesNothingOpenAndTheNextRecordingWorks) {
    const auto& c = GetParam();
    awaitBlocking(engine->loadWhisperModel(tinyWhisperModelPath()));
    play(speechLike(5.0), /*realTime=*/true);
    if (!c.fileExists)
        QFile::remove(nextFile);
    failAfterOpening = c.failAfterOpening;
    try {
        awaitBlocking(start());
        FAIL() << "the start succeeded";
    } catch (const Error& error) {
        EXPECT_THAT(error.description().toStdString(), ::testing::HasSubstr(c.error));
    }
    // Stopped by the failed start itself, not later by the stop or a release.
    EXPECT_TRUE(released());
    EXPECT_EQ(awaitBlocking(engine->stopWhisperStreaming()), "");

    failAfterOpening = false;
    play(speechLike(2.0));
    const QString text = record();
    EXPECT_TRUE(isShortRecordingText(text)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveFailedStartTest,
                         ::testing::Values(FailedStart{"UnreadableFile", false, false, "take1.wav"},
                                           FailedStart{"FailureAfterOpening", true, true,
                                                       "The microphone went away"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The transcription keeps its decoder's model: an unload in the middle of a decoding frees
// nothing in use (the sanitizer build checks), and ends the transcription without a text.
TEST_F(LiveTranscriptionTest, AnUnloadWhileDecodingEndsTheRecordingSafely) {
    awaitBlocking(engine->loadWhisperModel(tinyWhisperModelPath()));
    play(speechLike(12.0));
    awaitBlocking(start());
    ASSERT_TRUE(log.waitFor(hasText));
    awaitBlocking(engine->unloadCurrentEngine());
    EXPECT_EQ(awaitBlocking(engine->stopWhisperStreaming()), "");
    try {
        awaitBlocking(start());
        FAIL() << "the start succeeded";
    } catch (const ParlinoError& error) {
        EXPECT_EQ(error.code(), ParlinoError::Code::modelNotLoaded);
    }
}

// The tiny model with its vocabulary left out: whisper.cpp loads it and would print placeholder
// tokens in place of words.
QByteArray withoutVocabulary(QByteArray model) {
    const auto i32 = [&](qsizetype at) {
        return qFromLittleEndian<qint32>(model.constData() + at);
    };
    const qsizetype mels = 4 + 4 * 11;
    const qsizetype vocabulary = mels + 8 + qsizetype(i32(mels)) * i32(mels + 4) * 4;
    qsizetype end = vocabulary + 4;
    for (qint32 i = 0, count = i32(vocabulary); i < count; ++i)
        end += 4 + i32(end);
    model.remove(vocabulary + 4, end - vocabulary - 4);
    qToLittleEndian<qint32>(0, model.data() + vocabulary);
    return model;
}

TEST_F(LiveTranscriptionTest, AModelWithoutItsVocabularyLoadsButCannotStream) {
    QFile tiny(tinyWhisperModelPath());
    ASSERT_TRUE(tiny.open(QIODevice::ReadOnly));
    const QString path = dir.filePath(QStringLiteral("no-vocabulary.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(withoutVocabulary(tiny.readAll()));
    file.close();

    awaitBlocking(engine->loadWhisperModel(path));
    try {
        awaitBlocking(start());
        FAIL() << "the start succeeded";
    } catch (const ParlinoError& error) {
        EXPECT_EQ(error.code(), ParlinoError::Code::tokenizerUnavailable);
    }
    EXPECT_EQ(sources->made, 0);
}

// A model in the store is loaded only while it matches the record of its download; a file
// placed by hand has none and is checked for its structure only.
struct StoredModel {
    const char* name;
    enum { matching, changed, none } record;
    bool loads;
};

class LiveStoredModelTest : public LiveTranscriptionTest,
                            public ::testing::WithParamInterface<StoredModel> {};

TEST_P(LiveStoredModelTest, IsLoadedOnlyWhileItMatchesItsRecord) {
    const auto& c = GetParam();
    const ModelStore store(dir.filePath(QStringLiteral("store")));
    const QString id = QStringLiteral("whisper-large-v3-turbo");
    ASSERT_TRUE(QDir().mkpath(store.folder()));
    ASSERT_TRUE(QFile::copy(tinyWhisperModelPath(), store.filePath(id)));
    QFile model(store.filePath(id));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    QByteArray sha256 =
        QCryptographicHash::hash(model.readAll(), QCryptographicHash::Sha256).toHex();
    if (c.record == StoredModel::changed)
        sha256[0] = sha256[0] == '0' ? '1' : '0';
    if (c.record != StoredModel::none) {
        QFile record(store.filePath(id) + QStringLiteral(".verified"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(QStringLiteral("{\"size\":%1,\"sha256\":\"%2\"}")
                         .arg(model.size())
                         .arg(QString::fromLatin1(sha256))
                         .toUtf8());
    }
    engine = makeEngine(store);

    if (c.loads) {
        awaitBlocking(engine->loadWhisperModel(store.filePath(id)));
        play(speechLike(1.5));
        const QString text = record();
        EXPECT_TRUE(isShortRecordingText(text)) << text.toStdString();
    } else {
        EXPECT_THROW(awaitBlocking(engine->loadWhisperModel(store.filePath(id))), ModelFileError);
        EXPECT_THROW(awaitBlocking(start()), ParlinoError);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveStoredModelTest,
                         ::testing::Values(StoredModel{"Matching", StoredModel::matching, true},
                                           StoredModel{"Changed", StoredModel::changed, false},
                                           StoredModel{"PlacedByHand", StoredModel::none, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine's download names the model as the catalogue does; what it returns is loadable.
TEST_F(LiveTranscriptionTest, ADownloadedModelIsLoadedFromThePathTheDownloadReturns) {
    const auto turbo = *catalogue::modelInfo(QStringLiteral("whisper-large-v3-turbo"));
    const auto source = *modelSource(turbo.id);
    QFile tiny(tinyWhisperModelPath());
    ASSERT_TRUE(tiny.open(QIODevice::ReadOnly));
    testing::LoopbackHub hub;
    hub.addFile(source.repository, source.fileName, {tiny.readAll()});
    const QString folder = dir.filePath(QStringLiteral("downloads"));
    engine =
        makeEngine(ModelStore(folder, hub.baseUrl()),
                   makeWhisperModelDownloader(std::make_shared<ModelStore>(folder, hub.baseUrl())));

    std::mutex mutex;
    std::vector<double> progress;
    const auto report = [&](double fraction) {
        std::lock_guard lock(mutex);
        progress.push_back(fraction);
    };
    const QString path =
        awaitBlocking(engine->downloadWhisperModel(*turbo.variant, *turbo.repo, report));
    EXPECT_EQ(QFileInfo(path), QFileInfo(folder + QLatin1Char('/') + source.fileName));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);

    awaitBlocking(engine->loadWhisperModel(path));
    play(speechLike(1.5));
    const QString text = record();
    EXPECT_TRUE(isShortRecordingText(text)) << text.toStdString();

    EXPECT_THROW(awaitBlocking(engine->downloadWhisperModel(QStringLiteral("openai_whisper-tiny"),
                                                            *turbo.repo, report)),
                 Error);
}

} // namespace
} // namespace parlino
