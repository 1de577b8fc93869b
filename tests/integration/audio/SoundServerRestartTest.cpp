// The recorder and the device list when the sound server goes away and comes back. The test runs
// its own server, so that stopping it disturbs no other test.
#include "PulseTestSupport.h"

#include "common/ParlinoError.h"
#include "platform/pulse/AudioBufferRecorder.h"
#include "platform/pulse/AudioDeviceHelper.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>

#include <csignal>

using namespace parlino;
using namespace parlino::testing;
using namespace std::chrono_literals;

namespace {

// A PulseAudio server of this test alone, with one source: a 440 Hz tone.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        EXPECT_TRUE(m_dir.isValid());
        QFile::Permissions privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(), privateDir);
        QDir().mkpath(m_dir.filePath("home"));
    }
    ~PrivateSoundServer() { stop(); }

    QString address() const { return "unix:" + m_dir.filePath("native"); }

    void start() {
        QProcess server;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtimeDir());
        environment.insert("HOME", m_dir.filePath("home"));
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("PULSE_SERVER");
        server.setProcessEnvironment(environment);
        server.start(
            "pulseaudio",
            {"--daemonize=yes", "-n", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=yes", "--log-target=file:" + m_dir.filePath("server.log"), "-L",
             "module-native-protocol-unix auth-anonymous=1 socket=" + m_dir.filePath("native"),
             "-L", "module-sine-source source_name=parlino_private_tone frequency=440", "-L",
             "module-null-sink sink_name=parlino_private_sink"});
        ASSERT_TRUE(server.waitForFinished(15000));
        ASSERT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
        QFile pidFile(runtimeDir() + "/pulse/pid");
        ASSERT_TRUE(processEventsUntil([&] { return pidFile.exists(); }));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        m_pid = pidFile.readAll().trimmed().toInt();
        ASSERT_GT(m_pid, 0);
        runTool("pactl", {"--server=" + address(), "set-default-source", "parlino_private_tone"});
    }

    void stop() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        EXPECT_TRUE(processEventsUntil([&] { return ::kill(m_pid, 0) != 0; }))
            << "the private sound server did not end";
        m_pid = 0;
    }

    void pause() { ::kill(m_pid, SIGSTOP); }
    void resume() { ::kill(m_pid, SIGCONT); }

private:
    QString runtimeDir() const { return m_dir.filePath("runtime"); }

    QTemporaryDir m_dir;
    int m_pid = 0;
};

class SoundServerRestart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new PrivateSoundServer;
        // Before the first connection of this process: every client here talks to this server.
        qputenv("PULSE_SERVER", s_server->address().toUtf8());
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(s_server->start()); }
    void TearDown() override { s_server->stop(); }

    static void expectRecording() {
        auto recorder = AudioBufferRecorder::create(false, std::nullopt);
        ASSERT_NO_THROW(recorder->start());
        EXPECT_TRUE(processEventsUntil([&] { return recorder->totalFrameCount() >= 2; }));
        EXPECT_TRUE(recorder->hasReceivedNonZeroAudio());
    }

    static void expectMicrophoneUnavailable() {
        auto recorder = AudioBufferRecorder::create(false, std::nullopt);
        try {
            recorder->start();
            ADD_FAILURE() << "start() succeeded";
        } catch (const ParlinoError& error) {
            EXPECT_EQ(error.code(), ParlinoError::Code::microphoneUnavailable);
        }
    }

    static PrivateSoundServer* s_server;
};

PrivateSoundServer* SoundServerRestart::s_server = nullptr;

TEST_F(SoundServerRestart, AStoppedServerMakesTheMicrophoneUnavailableUntilItReturns) {
    expectRecording();
    s_server->stop();
    expectMicrophoneUnavailable();
    EXPECT_TRUE(AudioDeviceHelper::availableInputDevices().empty());

    s_server->start();
    expectRecording();
}

TEST_F(SoundServerRestart, AServerThatHangsMakesTheMicrophoneUnavailableAfterABoundedWait) {
    expectRecording();
    s_server->pause();
    expectMicrophoneUnavailable();
    s_server->resume();
    expectRecording();
}

TEST_F(SoundServerRestart, ARecordingCutByTheServerKeepsItsSamplesAndMarksTheRecorderStale) {
    auto recorder = AudioBufferRecorder::create(false, std::nullopt);
    recorder->start();
    ASSERT_TRUE(processEventsUntil([&] { return recorder->totalFrameCount() >= 3; }));
    s_server->stop();
    ASSERT_TRUE(processEventsUntil([&] { return recorder->engineConfigStale(); }));
    EXPECT_GE(recorder->harvestSamples().size(), 3u * 1486u);
}

TEST_F(SoundServerRestart, TheDeviceListListenerFollowsTheServerAcrossARestart) {
    int changes = 0;
    AudioDeviceHelper::observeDeviceChanges([&] { ++changes; });
    ASSERT_TRUE(
        processEventsUntil([] { return !AudioDeviceHelper::availableInputDevices().empty(); }));
    changes = 0;

    s_server->stop();
    ASSERT_TRUE(processEventsUntil([&] { return changes >= 1; }));
    s_server->start();
    // Nobody asks for anything: the engine reconnects by itself and reports the new list.
    const int whileAway = changes;
    ASSERT_TRUE(processEventsUntil([&] { return changes > whileAway; }));
    EXPECT_FALSE(AudioDeviceHelper::availableInputDevices().empty());
    AudioDeviceHelper::observeDeviceChanges(nullptr);
}

} // namespace
