/*
 * Drives HotkeyManager through a fake backend that logs each call as a string and hands events in
 * as the platform would. The manager decides each event inside deliver and returns the swallow
 * result at once. The matching callback is posted, so it runs only when the Qt event loop
 * processes events. The fixture's callbacks log each action and keep the recording flag, so
 * sequences behave as with the controller. The tests cover the default state and the order of
 * grabs when registering. They also cover Escape and Return grabs that follow the flags,
 * registration failures, latch carry-over, the thread callbacks run on, and callbacks posted
 * before destruction.
 */
#include "control/HotkeyManager.h"
#include "fakes/FakeHotkeyBackend.h"
#include "fakes/HotkeyActionLog.h"

#include <QCoreApplication>
#include <QThread>

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace parlino;
using parlino::testing::FakeHotkeyBackend;
using parlino::testing::loggingCallbacks;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Same field order as the event struct: type, key, flags, auto-repeat, modifier press.
HotkeyEvent down(std::uint16_t key, std::uint64_t flags, bool autoRepeat = false) {
    return {HotkeyEvent::Type::keyDown, key, flags, autoRepeat, false};
}
HotkeyEvent up(std::uint16_t key, std::uint64_t flags) {
    return {HotkeyEvent::Type::keyUp, key, flags, false, false};
}
HotkeyEvent modifier(std::uint16_t key, std::uint64_t flags, bool isPress) {
    return {HotkeyEvent::Type::flagsChanged, key, flags, false, isPress};
}

// Callbacks are posted rather than called inline, so without this call no action is logged after a
// delivery.
void runPostedCallbacks() {
    QCoreApplication::processEvents();
}

// A manager on a fake backend, with callbacks that record their calls and keep the recording
// flag as the controller does.
class HotkeyManagerTest : public ::testing::Test {
protected:
    // The backend's ownership moves into the manager. The raw pointer stays valid only while the
    // manager lives, and the tests use it to set results and read calls.
    HotkeyManagerTest() {
        auto backend = std::make_unique<FakeHotkeyBackend>();
        fake = backend.get();
        manager = std::make_unique<HotkeyManager>(std::move(backend));
        manager->setCallbacks(loggingCallbacks(*manager, actions));
    }

    // Delivers the event and lets the posted callback run, as the next event would find it.
    bool deliver(const HotkeyEvent& event) {
        // The fake returns the manager's swallow decision before any posted callback has run.
        const bool swallowed = fake->deliver(event);
        runPostedCallbacks();
        return swallowed;
    }

    FakeHotkeyBackend* fake = nullptr;
    std::unique_ptr<HotkeyManager> manager;
    std::vector<std::string> actions;
};

TEST_F(HotkeyManagerTest, StartsUnregisteredWithTheDefaultShortcut) {
    EXPECT_FALSE(manager->isRegistered());
    EXPECT_EQ(manager->hotkeyCode(), 49);
    EXPECT_EQ(manager->hotkeyModifiers(), 0x80000u);
    EXPECT_FALSE(manager->isRecording());
    EXPECT_FALSE(manager->isProcessing());
    // While unregistered, even the default shortcut passes and no callback is posted.
    EXPECT_FALSE(deliver(down(VirtualKey::Space, EventFlag::Option)));
    EXPECT_THAT(actions, IsEmpty());
}

TEST_F(HotkeyManagerTest, RegisterGrabsTheShortcutAndTheKeysThatMatterNow) {
    manager->setHotkeyCode(VirtualKey::F5);
    manager->setHotkeyModifiers(EventFlag::Control | EventFlag::Command);
    manager->setRecording(true);
    // Registering first stops the backend, then starts it and grabs the shortcut. Recording is
    // already set, so Escape is grabbed as well. Return is not grabbed because nothing is
    // processing. The string 'grab 96 0x140000' is the F5 code with Control | Command as set
    // above.
    ASSERT_TRUE(manager->registerHotkey());
    EXPECT_TRUE(manager->isRegistered());
    EXPECT_THAT(fake->calls, ElementsAre("stop", "start", "grab 96 0x140000", "cancel keys on"));
}

TEST_F(HotkeyManagerTest, EscapeAndReturnGrabsFollowTheFlagsOnlyWhileRegistered) {
    manager->setRecording(true);
    ASSERT_TRUE(manager->registerHotkey());
    fake->calls.clear();
    // Trace: processing on gives 'skip keys on'. Recording set again to true makes no call, since
    // only a change grabs. Recording off gives 'cancel keys off' and processing off gives 'skip
    // keys off'. Unregistering gives 'stop', and setting recording afterwards makes no call.
    manager->setProcessing(true);
    manager->setRecording(true);
    manager->setRecording(false);
    manager->setProcessing(false);
    manager->unregister();
    manager->setRecording(true);
    EXPECT_THAT(fake->calls,
                ElementsAre("skip keys on", "cancel keys off", "skip keys off", "stop"));
    EXPECT_FALSE(manager->isRegistered());
}

TEST_F(HotkeyManagerTest, EscapeIsGrabbedWhileRecordingOrTypingAndStopsTheTyping) {
    ASSERT_TRUE(manager->registerHotkey());
    fake->calls.clear();
    // Escape is grabbed while recording or typing. Turning on the second flag, or turning off the
    // first, makes no call, so only two calls are logged.
    manager->setTyping(true);
    manager->setRecording(true);
    manager->setTyping(false);
    manager->setRecording(false);
    EXPECT_THAT(fake->calls, ElementsAre("cancel keys on", "cancel keys off"));

    manager->setTyping(true);
    // The first Escape is swallowed and ends typing. The second one then passes, leaving a single
    // 'stop typing'.
    EXPECT_TRUE(deliver(down(VirtualKey::Escape, 0)));
    EXPECT_FALSE(manager->isTyping());
    EXPECT_FALSE(deliver(down(VirtualKey::Escape, 0)));
    EXPECT_THAT(actions, ElementsAre("stop typing"));
}

// startResult is what the backend's start returns and grabResult is what grabbing the shortcut
// returns. calls is the expected call log.
struct RegisterFailure {
    const char* name;
    bool startResult;
    HotkeyGrabResult grabResult;
    std::vector<std::string> calls;
};

class HotkeyManagerRegisterFailure : public HotkeyManagerTest,
                                     public ::testing::WithParamInterface<RegisterFailure> {};

TEST_P(HotkeyManagerRegisterFailure, ReturnsFalseHoldsNothingAndPassesEverything) {
    const auto& c = GetParam();
    fake->startResult = c.startResult;
    fake->grabResult = c.grabResult;
    manager->setRecording(true);
    EXPECT_FALSE(manager->registerHotkey());
    EXPECT_FALSE(manager->isRegistered());
    // A refused grab is followed by 'stop', and a failed start attempts no grab. Neither case
    // grabs Escape, even though recording is set.
    EXPECT_THAT(fake->calls, ElementsAreArray(c.calls));
    EXPECT_FALSE(deliver(down(VirtualKey::Space, EventFlag::Option)));
    EXPECT_FALSE(deliver(down(VirtualKey::Escape, 0)));
    EXPECT_THAT(actions, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HotkeyManagerRegisterFailure,
    ::testing::Values(
        RegisterFailure{
            "Taken", true, HotkeyGrabResult::taken, {"stop", "start", "grab 49 0x80000", "stop"}},
        RegisterFailure{"GrabUnavailable",
                        true,
                        HotkeyGrabResult::unavailable,
                        {"stop", "start", "grab 49 0x80000", "stop"}},
        RegisterFailure{"NoDisplay", false, HotkeyGrabResult::grabbed, {"stop", "start"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Event sequences through the manager, with the latch carried from event to event and the
// recording flag kept by the callbacks.
struct Sequence {
    // One expected swallow result per event, in order, plus the actions logged over the whole
    // sequence.
    const char* name;
    std::uint16_t hotkeyCode;
    std::uint64_t hotkeyModifiers;
    std::vector<HotkeyEvent> events;
    std::vector<bool> swallowed;
    std::vector<std::string> actions;
};

class HotkeyManagerSequence : public HotkeyManagerTest,
                              public ::testing::WithParamInterface<Sequence> {};

TEST_P(HotkeyManagerSequence, SwallowsAndActsPerPress) {
    const auto& s = GetParam();
    manager->setHotkeyCode(s.hotkeyCode);
    manager->setHotkeyModifiers(s.hotkeyModifiers);
    ASSERT_TRUE(manager->registerHotkey());
    std::vector<bool> swallowed;
    // Only the manager carries the latch between these deliveries.
    for (const auto& event : s.events)
        swallowed.push_back(deliver(event));
    EXPECT_EQ(swallowed, s.swallowed);
    EXPECT_EQ(actions, s.actions);
}

constexpr auto kOption = EventFlag::Option;
constexpr auto kSpace = VirtualKey::Space;

// In PassedPressKeepsItsRelease, Space pressed without Option passes and leaves the latch free.
// Its auto-repeat with Option is swallowed silently, and its release passes, so the window that
// saw the press also sees the release.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HotkeyManagerSequence,
    ::testing::Values(
        Sequence{"PressRepeatsReleaseThenNextPress",
                 kSpace,
                 kOption,
                 {down(kSpace, kOption), down(kSpace, kOption, true), down(kSpace, kOption, true),
                  up(kSpace, kOption), down(kSpace, kOption), up(kSpace, kOption)},
                 {true, true, true, true, true, true},
                 {"start", "stop"}},
        // Space held first keeps its own release when Option joins during its auto-repeat.
        Sequence{"PassedPressKeepsItsRelease",
                 kSpace,
                 kOption,
                 {down(kSpace, 0), down(kSpace, kOption, true), up(kSpace, kOption)},
                 {false, true, false},
                 {}},
        // Right Option as the shortcut while Left Option stays held: the release of Right
        // Option still carries the Option flag, yet frees the latch for the next press.
        Sequence{"ModifierShortcutWithSameModifierHeld",
                 VirtualKey::RightOption,
                 kOption,
                 {modifier(VirtualKey::Option, kOption, true),
                  modifier(VirtualKey::RightOption, kOption, true),
                  modifier(VirtualKey::RightOption, kOption, false),
                  modifier(VirtualKey::RightOption, kOption, true),
                  modifier(VirtualKey::RightOption, kOption, false),
                  modifier(VirtualKey::Option, 0, false)},
                 {false, true, true, true, true, false},
                 {"start", "stop"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first press sets the latch, and no release follows it. The second press acts only
// because unregistering and registering again free the latch.
TEST_F(HotkeyManagerTest, RegisterAndUnregisterClearTheLatch) {
    ASSERT_TRUE(manager->registerHotkey());
    EXPECT_TRUE(deliver(down(kSpace, kOption)));
    manager->unregister();
    ASSERT_TRUE(manager->registerHotkey());
    // No release came in between: without the reset this press would be swallowed silently.
    EXPECT_TRUE(deliver(down(kSpace, kOption)));
    EXPECT_THAT(actions, ElementsAre("start", "stop"));
}

TEST_F(HotkeyManagerTest, CallbacksRunOnTheMainThreadAfterTheEventWasDecided) {
    ASSERT_TRUE(manager->registerHotkey());
    QThread* ranOn = nullptr;
    manager->onRecordStart = [&] { ranOn = QThread::currentThread(); };
    bool swallowed = false;
    // Delivery happens on another thread, as a platform event thread would do it. The swallow
    // result comes back there, while the callback waits for the main thread's event loop.
    std::thread platformThread([&] { swallowed = fake->deliver(down(kSpace, kOption)); });
    platformThread.join();
    EXPECT_TRUE(swallowed);
    EXPECT_EQ(ranOn, nullptr);
    runPostedCallbacks();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

// The swallow decision does not depend on a callback being set.
TEST_F(HotkeyManagerTest, UnsetCallbackStillSwallows) {
    manager->onCancel = nullptr;
    manager->setRecording(true);
    ASSERT_TRUE(manager->registerHotkey());
    EXPECT_TRUE(deliver(down(VirtualKey::Escape, 0)));
}

TEST_F(HotkeyManagerTest, CallbackPostedBeforeDestructionDoesNotRun) {
    ASSERT_TRUE(manager->registerHotkey());
    bool ran = false;
    manager->onRecordStart = [&] { ran = true; };
    EXPECT_TRUE(fake->deliver(down(kSpace, kOption)));
    // Destroying the manager before the event loop runs must drop its posted callback, so the
    // callback never runs.
    manager.reset();
    runPostedCallbacks();
    EXPECT_FALSE(ran);
}

} // namespace
