// The batch recording start against the test sound server, with the real recorder and journal:
// live speech on the virtual microphone starts a recording; a source of exact zeros fails it.
#include "integration/audio/PulseTestSupport.h"

#include "audio/RecordingJournal.h"
#include "common/ParlinoError.h"
#include "common/Paths.h"
#include "platform/pulse/AudioBufferRecorder.h"
#include "platform/pulse/SoundServerInputDevices.h"
#include "speech/TranscriptionEngine.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace parlino;
using namespace parlino::testing;
using namespace std::chrono_literals;

namespace {

class BatchStartOnSoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        requireSoundServer();
        ASSERT_TRUE(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    }
    void TearDown() override {
        awaitBlocking(m_engine->unloadCurrentEngine());
        runTool("pactl", {"set-default-source", "vmic"});
    }

    QStringList journalFiles() const {
        return QDir(paths::recoveryDir()).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir m_dataHome;
    std::shared_ptr<TranscriptionEngine> m_engine =
        TranscriptionEngine::create({.clock = systemClock(),
                                     .makeRecorder = audioBufferRecorderFactory(),
                                     .openJournal = []() -> std::unique_ptr<JournalWriter> {
                                         return std::make_unique<RecordingJournal>();
                                     },
                                     .inputDevices = std::make_shared<SoundServerInputDevices>()});
};

TEST_F(BatchStartOnSoundServer, SpeechOnTheVirtualMicrophoneStartsARecordingThatIsJournaled) {
    QTemporaryDir audio;
    const QString speech = audio.filePath("speech.wav");
    runTool("espeak-ng", {"-w", speech,
                          "Parlino keeps a journal of every batch recording while it runs, so "
                          "that nothing is lost when the machine stops."});
    QProcess player;
    player.start("paplay", {"--device=vmic_sink", speech});
    ASSERT_TRUE(player.waitForStarted());

    awaitBlocking(m_engine->startParakeetRecording(false, std::nullopt, {}));

    // The journal is open, and the first flush 2 s after the start writes what was captured.
    ASSERT_EQ(journalFiles().size(), 2);
    const QString samples = QDir(paths::recoveryDir()).filePath(journalFiles().filter(".pcm")[0]);
    EXPECT_TRUE(processEventsUntil([&] { return QFileInfo(samples).size() > 0; }));
    awaitBlocking(m_engine->cancelParakeetRecording());
    EXPECT_THAT(journalFiles(), ::testing::IsEmpty());
    player.kill();
    player.waitForFinished();
}

TEST_F(BatchStartOnSoundServer, ASourceOfExactZerosFailsAfterThreeAttempts) {
    LoadedModule sink("module-null-sink", {"sink_name=parlino_test_zero_sink"});
    LoadedModule zeros("module-remap-source",
                       {"master=parlino_test_zero_sink.monitor", "source_name=parlino_test_zeros"});
    // An idle null sink renders in 2 s blocks unless a low-latency reader drives it; once the
    // reader gets data, the sink runs at its pace.
    QProcess reader;
    qint64 readBytes = 0;
    QObject::connect(&reader, &QProcess::readyReadStandardOutput,
                     [&] { readBytes += reader.readAllStandardOutput().size(); });
    reader.start("pacat", {"-r", "--latency-msec=10", "-d", "parlino_test_zero_sink.monitor"});
    ASSERT_TRUE(reader.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return readBytes > 0; }));
    runTool("pactl", {"set-default-source", "parlino_test_zeros"});
    LogCapture log;

    std::optional<ParlinoError::Code> failure;
    try {
        awaitBlocking(m_engine->startParakeetRecording(false, std::nullopt, {}));
    } catch (const ParlinoError& error) {
        failure = error.code();
    }
    reader.kill();
    reader.waitForFinished();

    EXPECT_EQ(failure, ParlinoError::Code::microphoneUnavailable);
    EXPECT_THAT(journalFiles(), ::testing::IsEmpty());
    EXPECT_TRUE(log.contains(audioCategory,
                             "Recorder audio frames stalled for device default after 3 attempts"));
    // Every attempt was checked and found no live audio, although buffers did arrive (a freshly
    // loaded source may take longer than the first check to deliver its first one).
    int checks = 0;
    int checksWithBuffers = 0;
    for (const auto& message : log.messages(audioCategory)) {
        if (!message.startsWith("Recorder health check failed:"))
            continue;
        ++checks;
        EXPECT_TRUE(message.endsWith("audioLive=false")) << qPrintable(message);
        if (!message.contains("finalFrames=0,"))
            ++checksWithBuffers;
    }
    EXPECT_GE(checksWithBuffers, 1);
    EXPECT_EQ(checks, 3);
}

} // namespace
