// The application's transcription engine on the live path, against the test sound server and a
// loopback model hub serving the tiny Whisper model: the model is downloaded into the models
// folder, loaded, and transcribes speech played into the virtual microphone.
#include "integration/audio/PulseTestSupport.h"

#include "LiveTextChecks.h"
#include "LoopbackHub.h"
#include "TestModels.h"

#include "app/SystemTranscriptionEngine.h"
#include "common/Paths.h"
#include "speech/TranscriptionEngine.h"
#include "speech/live/LiveFinalText.h"
#include "speech/models/ModelCatalogue.h"
#include "speech/models/ModelSource.h"

#include "fakes/LiveStateLog.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlino {
namespace {

using testing::awaitBlocking;
using testing::hasText;
using testing::isHelloWorlds;
using testing::LiveStateLog;
using testing::recordStreamsOfThisProcess;
using testing::runTool;

// Each test gets its own data home, so the models folder lands in a temporary directory, and a
// loopback hub serves the tiny Whisper model's bytes where the turbo model's download looks for
// them.
class LiveOnSoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        testing::requireSoundServer();
        ASSERT_TRUE(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        QFile tiny(testing::tinyWhisperModelPath());
        ASSERT_TRUE(tiny.open(QIODevice::ReadOnly));
        // The turbo entry's repository and file name are used, so the download fetches the tiny
        // model under the turbo model's name.
        const auto source = *modelSource(QStringLiteral("whisper-large-v3-turbo"));
        m_hub.addFile(source.repository, source.fileName, {tiny.readAll()});
        // Set in SetUp so the base URL is in place before the test makes its engine.
        qputenv("PARLINO_MODEL_BASE_URL", m_hub.baseUrl().toString().toUtf8());
    }
    void TearDown() override { qunsetenv("PARLINO_MODEL_BASE_URL"); }

    QTemporaryDir m_dataHome;
    testing::LoopbackHub m_hub;
};

TEST_F(LiveOnSoundServer, SpeechIntoTheMicrophoneBecomesTheTextOfADownloadedModel) {
    const auto engine = makeSystemTranscriptionEngine();
    const auto turbo = *catalogue::modelInfo(QStringLiteral("whisper-large-v3-turbo"));
    const QString model =
        awaitBlocking(engine->downloadWhisperModel(*turbo.variant, *turbo.repo, {}));
    // The download lands in the models folder under the temporary data home, not in a folder of
    // its own.
    EXPECT_EQ(QFileInfo(model).absolutePath(), QFileInfo(paths::modelsDir()).absoluteFilePath());
    awaitBlocking(engine->loadWhisperModel(model));

    LiveStateLog log;
    // No record stream is open before the start, exactly one while streaming and none after the
    // stop: the start opens one stream and the stop releases it.
    ASSERT_EQ(recordStreamsOfThisProcess(), 0);
    awaitBlocking(
        engine->startWhisperStreaming(QStringLiteral("en"), std::nullopt, log.callback()));
    EXPECT_EQ(recordStreamsOfThisProcess(), 1);
    const QString speech = m_dataHome.filePath(QStringLiteral("speech.wav"));
    runTool("espeak-ng", {"-w", speech, "Parlino writes down what you say while you say it."});
    runTool("paplay", {"--device=vmic_sink", speech});
    // Decoded while streaming, not only by the stop.
    ASSERT_TRUE(log.waitFor(hasText));

    const QString text = awaitBlocking(engine->stopWhisperStreaming());
    // The tiny model decodes every window as "hello world", so the final text is that phrase at
    // least once and nothing else.
    EXPECT_TRUE(isHelloWorlds(text, 1)) << text.toStdString();
    EXPECT_EQ(text, assembleFinalText(log.last()));
    EXPECT_EQ(recordStreamsOfThisProcess(), 0);
    // A second stop, with nothing streaming, gives an empty text rather than failing.
    EXPECT_EQ(awaitBlocking(engine->stopWhisperStreaming()), "");
    awaitBlocking(engine->unloadCurrentEngine());
}

} // namespace
} // namespace parlino
