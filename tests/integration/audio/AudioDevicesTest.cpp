// The input-device helper against the test sound server.
#include "PulseTestSupport.h"

#include "platform/pulse/AudioDeviceHelper.h"
#include "support/MainThreadCalls.h"

#include <QCoreApplication>
#include <QThread>

#include <gmock/gmock.h>

using namespace parlino;
using namespace parlino::testing;
using ::testing::Contains;
using ::testing::Field;
using ::testing::Not;

namespace {

using Notifications = MainThreadCalls;

// Returns once every device event the server sent before this call has been handled and its
// notification, if any, delivered: a query issued now is answered after those events, and each
// event's own look-up goes out before that answer is read.
void settleDeviceEvents() {
    AudioDeviceHelper::availableInputDevices();
    AudioDeviceHelper::availableInputDevices();
    QCoreApplication::processEvents();
}

class AudioDevices : public ::testing::Test {
protected:
    void SetUp() override { requireSoundServer(); }
    void TearDown() override {
        // Notifications still queued find no listener; none reaches the next test.
        AudioDeviceHelper::observeDeviceChanges(nullptr);
        runTool("pactl", {"set-default-source", "vmic"});
        settleDeviceEvents();
    }

    // Members, so that they outlive the notifications queued for them during the test.
    Notifications m_notifications;
    Notifications m_replaced;
};

TEST_F(AudioDevices, ListsInputsWithoutMonitors) {
    LoadedModule usbMic("module-remap-source",
                        {"master=vmic", "source_name=parlino_test_usb",
                         "source_properties='device.bus=usb device.description=USB-Mic'"});
    const auto devices = AudioDeviceHelper::availableInputDevices();
    const auto uid = &AudioDeviceHelper::InputDevice::uid;
    EXPECT_THAT(devices, Contains(Field(uid, "vmic")));
    EXPECT_THAT(devices, Contains(Field(uid, "parlino_test_usb")));
    EXPECT_THAT(devices, Not(Contains(Field(uid, "vmic_sink.monitor"))));

    const auto vmic = AudioDeviceHelper::deviceID("vmic");
    ASSERT_TRUE(vmic);
    EXPECT_EQ(AudioDeviceHelper::defaultUsableInputDeviceID(), vmic);
    EXPECT_EQ(AudioDeviceHelper::usableInputDeviceID(std::nullopt), vmic);
    EXPECT_EQ(AudioDeviceHelper::currentInputSampleRate(*vmic), 48000.0);
    EXPECT_EQ(AudioDeviceHelper::actualInputStreamSampleRate(*vmic), 48000.0);
    EXPECT_EQ(
        AudioDeviceHelper::deviceDiagnostics(*vmic),
        QString(R"("Virtual microphone" uid=vmic transport=virtual nominalRate=48000.0Hz id=)") +
            QString::number(*vmic));

    const auto usb = AudioDeviceHelper::deviceID("parlino_test_usb");
    ASSERT_TRUE(usb);
    EXPECT_TRUE(AudioDeviceHelper::deviceDiagnostics(*usb).startsWith(
        R"("USB-Mic" uid=parlino_test_usb transport=USB nominalRate=)"));

    // The monitor exists on the server, but it is no input.
    EXPECT_EQ(AudioDeviceHelper::deviceID("vmic_sink.monitor"), std::nullopt);
    EXPECT_EQ(AudioDeviceHelper::usableInputDeviceID(QString("vmic_sink.monitor")), std::nullopt);
}

TEST_F(AudioDevices, AMonitorAsDefaultSourceFallsBackToAnInput) {
    runTool("pactl", {"set-default-source", "vmic_sink.monitor"});
    const auto fallback = AudioDeviceHelper::defaultUsableInputDeviceID();
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(AudioDeviceHelper::isDeviceUsable(*fallback));
    EXPECT_EQ(AudioDeviceHelper::availableInputDevices().front().id, *fallback);
}

TEST_F(AudioDevices, LoadingAndUnloadingASourceNotifiesOnceEachOnTheMainThread) {
    auto& notifications = m_notifications;
    AudioDeviceHelper::observeDeviceChanges(notifications.closure());
    settleDeviceEvents();
    ASSERT_EQ(notifications.count, 0);

    LoadedModule tone("module-sine-source", {"source_name=parlino_test_tone"});
    ASSERT_TRUE(processEventsUntil([&] { return notifications.count >= 1; }));
    settleDeviceEvents();
    EXPECT_EQ(notifications.count, 1);

    tone.unload();
    ASSERT_TRUE(processEventsUntil([&] { return notifications.count >= 2; }));
    settleDeviceEvents();
    EXPECT_EQ(notifications.count, 2);
    EXPECT_TRUE(notifications.allOnMainThread);
}

TEST_F(AudioDevices, ADefaultSourceChangeNotifiesOnceAndAMonitorNever) {
    auto& notifications = m_notifications;
    AudioDeviceHelper::observeDeviceChanges(notifications.closure());
    LoadedModule tone("module-sine-source", {"source_name=parlino_test_tone"});
    ASSERT_TRUE(processEventsUntil([&] { return notifications.count >= 1; }));
    settleDeviceEvents();
    const int before = notifications.count;

    runTool("pactl", {"set-default-source", "parlino_test_tone"});
    ASSERT_TRUE(processEventsUntil([&] { return notifications.count > before; }));
    settleDeviceEvents();
    EXPECT_EQ(notifications.count, before + 1);

    // A sink brings only a monitor source: the inputs stay as they were.
    LoadedModule sink("module-null-sink", {"sink_name=parlino_test_sink"});
    settleDeviceEvents();
    sink.unload();
    settleDeviceEvents();
    EXPECT_EQ(notifications.count, before + 1);
}

TEST_F(AudioDevices, ObservingAgainReplacesTheListenerInsteadOfAddingOne) {
    auto& first = m_replaced;
    auto& second = m_notifications;
    AudioDeviceHelper::observeDeviceChanges(first.closure());
    AudioDeviceHelper::observeDeviceChanges(second.closure());
    LoadedModule tone("module-sine-source", {"source_name=parlino_test_tone"});
    ASSERT_TRUE(processEventsUntil([&] { return second.count >= 1; }));
    settleDeviceEvents();
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(first.count, 0);
}

} // namespace
