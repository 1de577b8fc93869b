// The recorder and the device list when the sound server goes away and comes back. The test runs
// its own server, so that stopping it disturbs no other test.
#include "PrivateSoundServer.h"
#include "PulseTestSupport.h"

#include "common/ParlinoError.h"
#include "platform/pulse/AudioBufferRecorder.h"
#include "platform/pulse/AudioDeviceHelper.h"

#include <QThread>

#include <gmock/gmock.h>

using namespace parlino;
using namespace parlino::testing;
using namespace std::chrono_literals;

namespace {

// One server serves the whole suite. SetUp starts it and TearDown stops it, so each test begins
// with a running server; when a test has already stopped it, TearDown's stop() has nothing to do.
class SoundServerRestart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created once and kept for the suite, so address(), which lies inside its temporary
        // directory, is the same for every test.
        s_server = new PrivateSoundServer;
        // Before the first connection of this process: every client here talks to this server.
        qputenv("PULSE_SERVER", s_server->address().toUtf8());
    }
    static void TearDownTestSuite() {
        // Deleting it ends a server that is still running and removes its temporary directory.
        delete s_server;
        s_server = nullptr;
    }
    // A failed start ends the test here, before its body runs.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(s_server->start()); }
    void TearDown() override { s_server->stop(); }

    static void expectRecording() {
        auto recorder = AudioBufferRecorder::create(false, std::nullopt);
        ASSERT_NO_THROW(recorder->start());
        // The sine source is the default source, so a working recorder gets frames that carry
        // sound.
        EXPECT_TRUE(processEventsUntil([&] { return recorder->totalFrameCount() >= 2; }));
        EXPECT_TRUE(recorder->hasReceivedNonZeroAudio());
    }

    static void expectMicrophoneUnavailable() {
        auto recorder = AudioBufferRecorder::create(false, std::nullopt);
        // Only a ParlinoError with the microphoneUnavailable code passes. A start that succeeds
        // fails the test, and any other exception type leaves the helper.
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
    // The server's end must mark the recorder stale on its own, without any call to the recorder.
    ASSERT_TRUE(processEventsUntil([&] { return recorder->engineConfigStale(); }));
    // The samples gathered before the cut survive: there must be at least 3 × 1486 = 4458 of them.
    EXPECT_GE(recorder->harvestSamples().size(), 3u * 1486u);
}

TEST_F(SoundServerRestart, TheDeviceListListenerFollowsTheServerAcrossARestart) {
    int changes = 0;
    AudioDeviceHelper::observeDeviceChanges([&] { ++changes; });
    ASSERT_TRUE(
        processEventsUntil([] { return !AudioDeviceHelper::availableInputDevices().empty(); }));
    // Reports from the first connection are not counted.
    changes = 0;

    s_server->stop();
    ASSERT_TRUE(processEventsUntil([&] { return changes >= 1; }));
    s_server->start();
    // Nobody asks for anything: the engine reconnects by itself and reports the new list.
    const int whileAway = changes;
    // whileAway holds the reports made while the server was down, so this wait needs at least one
    // more report, made after the restart.
    ASSERT_TRUE(processEventsUntil([&] { return changes > whileAway; }));
    EXPECT_FALSE(AudioDeviceHelper::availableInputDevices().empty());
    AudioDeviceHelper::observeDeviceChanges(nullptr);
}

} // namespace
