// The device list of a process that starts before its sound server (a launch at login before
// PulseAudio or PipeWire is up), and across a server that stops answering: no answer must be told
// apart from an answer that lists no input, so that a stored microphone choice is not taken for
// unplugged. The test runs its own server: nobody serves its socket until the test starts it.
#include "PrivateSoundServer.h"
#include "PulseTestSupport.h"

#include "platform/pulse/AudioDeviceHelper.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace parlino;
using namespace parlino::testing;

namespace {

bool lists(const std::optional<std::vector<AudioDeviceHelper::InputDevice>>& devices,
           const QString& uid) {
    return devices && std::any_of(devices->begin(), devices->end(),
                                  [&](const AudioDeviceHelper::InputDevice& device) {
                                      return device.uid == uid;
                                  });
}

TEST(SoundServerLateStart, NoAnswerIsToldApartFromAnAnswerWithoutTheDevice) {
    PrivateSoundServer server;
    // Before the first connection of this process.
    qputenv("PULSE_SERVER", server.address().toUtf8());
    int changes = 0;
    AudioDeviceHelper::observeDeviceChanges([&] { ++changes; });

    EXPECT_EQ(AudioDeviceHelper::listedInputDevices(), std::nullopt);
    EXPECT_TRUE(AudioDeviceHelper::availableInputDevices().empty());

    // Nobody asks: the engine connects once the server is up and reports the list.
    ASSERT_NO_FATAL_FAILURE(server.start());
    ASSERT_TRUE(processEventsUntil([&] { return changes >= 1; }));
    EXPECT_TRUE(lists(AudioDeviceHelper::listedInputDevices(), "parlino_private_tone"));

    // A server that hangs answers nothing, after a bounded wait.
    server.pause();
    EXPECT_EQ(AudioDeviceHelper::listedInputDevices(), std::nullopt);
    server.resume();
    ASSERT_TRUE(processEventsUntil(
        [] { return lists(AudioDeviceHelper::listedInputDevices(), "parlino_private_tone"); }));

    // An answer without the device is an answer.
    runTool("pactl", {"--server=" + server.address(), "unload-module", "module-sine-source"});
    const auto withoutTone = AudioDeviceHelper::listedInputDevices();
    ASSERT_TRUE(withoutTone.has_value());
    EXPECT_FALSE(lists(withoutTone, "parlino_private_tone"));

    server.stop();
    EXPECT_EQ(AudioDeviceHelper::listedInputDevices(), std::nullopt);
    AudioDeviceHelper::observeDeviceChanges(nullptr);
}

} // namespace
