// The controller's side of capturing a new shortcut: while a capture is open the global shortcut
// stays unregistered whatever would register it, a capture is refused during a dictation, and a
// new shortcut that another application holds leaves the previous one in place.

#include "unit/control/ControllerFixture.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;
using Kind = AppStatus::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

constexpr std::uint64_t kCtrlShift = EventFlag::Control | EventFlag::Shift;

class ShortcutCapture : public ControllerOnFakes {
protected:
    HotkeyEvent press(std::uint16_t keyCode, std::uint64_t flags) const {
        return {HotkeyEvent::Type::keyDown, keyCode, flags, false, false};
    }
    // Whether the backend was asked to grab anything since the calls were last cleared.
    bool grabbedAgain() const {
        return std::any_of(keyboard->calls.begin(), keyboard->calls.end(),
                           [](const std::string& call) { return call.rfind("grab", 0) == 0; });
    }
};

TEST_F(ShortcutCapture, WhileOpenNothingRegistersTheShortcutAndAfterwardsTheStoredOneIsApplied) {
    auto& state = makeConfigured();
    QSignalSpy activeChanged(&state, &AppState::shortcutCaptureActiveChanged);
    ASSERT_TRUE(state.setShortcutCaptureActive(true));
    EXPECT_TRUE(state.shortcutCaptureActive());
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_FALSE(state.hotkeyManager().isRegistered());
    keyboard->calls.clear();

    // Every path that registers the shortcut: the panel, a grant, activation, wake, device
    // changes and a start's checks.
    EXPECT_FALSE(state.applyHotkeyFromSettings());
    state.requestHotkeyPermissions();
    notifications->onActivation();
    notifications->onWake();
    inputDevices->onChange();
    state.startRecording();
    settle();
    advance(10s);
    EXPECT_FALSE(grabbedAgain()) << ::testing::PrintToString(keyboard->calls);
    EXPECT_FALSE(state.hotkeyManager().isRegistered());
    EXPECT_FALSE(state.isRecording());
    // The user sees no missing shortcut: it is away on purpose.
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_TRUE(state.hotkeyReady());

    makeSettings().setHotkeyKeyCode(VirtualKey::ANSI_D);
    makeSettings().setHotkeyModifiers(uint(kCtrlShift));
    ASSERT_TRUE(state.setShortcutCaptureActive(false));
    EXPECT_EQ(activeChanged.count(), 2);
    EXPECT_FALSE(grabbedAgain());
    EXPECT_TRUE(state.applyHotkeyFromSettings());
    EXPECT_THAT(keyboard->calls, Contains("grab 2 0x60000"));
    EXPECT_TRUE(state.hotkeyManager().isRegistered());
    EXPECT_TRUE(keyboard->deliver(press(VirtualKey::ANSI_D, kCtrlShift)));
    runUntil([&] { return state.isRecording() && !starting(); });
}

TEST_F(ShortcutCapture, TheStartUpPollWaitsWhileACaptureIsOpen) {
    auto& state = makeState();
    keyboard->grabResult = HotkeyGrabResult::taken;
    state.configure(makeSettings());
    runUntil([&] { return !state.modelName().isEmpty(); });
    ASSERT_EQ(state.status(), AppStatus::plain(Kind::needsAccessibility));

    ASSERT_TRUE(state.setShortcutCaptureActive(true));
    keyboard->grabResult = HotkeyGrabResult::grabbed;
    keyboard->calls.clear();
    advance(6s);
    EXPECT_FALSE(grabbedAgain()) << ::testing::PrintToString(keyboard->calls);

    state.setShortcutCaptureActive(false);
    EXPECT_TRUE(state.applyHotkeyFromSettings());
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
}

TEST_F(ShortcutCapture, ANewShortcutHeldElsewhereIsReportedAndThePreviousOneKept) {
    auto& state = makeConfigured();
    QSignalSpy taken(&state, &AppState::shortcutTaken);
    keyboard->heldElsewhere.insert({VirtualKey::ANSI_D, kCtrlShift});
    ASSERT_TRUE(state.setShortcutCaptureActive(true));
    makeSettings().setHotkeyKeyCode(VirtualKey::ANSI_D);
    makeSettings().setHotkeyModifiers(uint(kCtrlShift));
    keyboard->calls.clear();
    state.setShortcutCaptureActive(false);
    // Registered, though not the new one.
    EXPECT_TRUE(state.applyHotkeyFromSettings());

    ASSERT_EQ(taken.count(), 1);
    EXPECT_EQ(taken.front(), (QVariantList{int(VirtualKey::ANSI_D), uint(kCtrlShift)}));
    EXPECT_EQ(makeSettings().hotkeyKeyCode(), int(VirtualKey::Space));
    EXPECT_EQ(makeSettings().hotkeyModifiers(), uint(EventFlag::Option));
    EXPECT_THAT(keyboard->calls, Contains("grab 49 0x80000"));
    EXPECT_TRUE(state.hotkeyManager().isRegistered());
    EXPECT_TRUE(state.hotkeyReady());
    EXPECT_EQ(state.status(), AppStatus::ready(parakeetV3Name));
    EXPECT_TRUE(keyboard->deliver(press(VirtualKey::Space, EventFlag::Option)));

    // Outside a capture (a reset or a stored change applied directly) the same holds, and the
    // kept shortcut is the one registered last.
    taken.clear();
    makeSettings().setHotkeyKeyCode(VirtualKey::F5);
    makeSettings().setHotkeyModifiers(0);
    ASSERT_TRUE(state.applyHotkeyFromSettings());
    keyboard->heldElsewhere.insert({VirtualKey::F6, 0});
    makeSettings().setHotkeyKeyCode(VirtualKey::F6);
    EXPECT_TRUE(state.applyHotkeyFromSettings());
    EXPECT_EQ(taken.count(), 1);
    EXPECT_EQ(makeSettings().hotkeyKeyCode(), int(VirtualKey::F5));
}

TEST_F(ShortcutCapture, AStoredShortcutHeldElsewhereWithNothingToKeepStillReportsTheMissingOne) {
    auto& state = makeState();
    QSignalSpy taken(&state, &AppState::shortcutTaken);
    keyboard->grabResult = HotkeyGrabResult::taken;
    state.configure(makeSettings());
    runUntil([&] { return !state.modelName().isEmpty(); });
    EXPECT_EQ(state.status(), AppStatus::plain(Kind::needsAccessibility));
    EXPECT_EQ(taken.count(), 0);
    EXPECT_EQ(makeSettings().hotkeyKeyCode(), int(VirtualKey::Space));
}

// The window manager holds Alt+Space at start-up: the controller names the taken shortcut until
// a registration works, announcing each real change once.
TEST_F(ShortcutCapture, TheTakenShortcutIsNamedUntilAWorkingOneIsRegistered) {
    auto& state = makeState();
    QSignalSpy changed(&state, &AppState::takenShortcutNameChanged);
    keyboard->heldElsewhere.insert({VirtualKey::Space, EventFlag::Option});
    state.configure(makeSettings());
    runUntil([&] { return !state.modelName().isEmpty(); });
    EXPECT_EQ(state.takenShortcutName(), QStringLiteral("Alt+Space"));
    // The poll and the panel try again and fail again: nothing new to announce.
    advance(AppState::accessibilityPollInterval * 3);
    EXPECT_FALSE(state.applyHotkeyFromSettings());
    EXPECT_EQ(changed.count(), 1);

    // While a capture is open nothing is registered, and the name stays.
    ASSERT_TRUE(state.setShortcutCaptureActive(true));
    EXPECT_EQ(state.takenShortcutName(), QStringLiteral("Alt+Space"));
    makeSettings().setHotkeyKeyCode(VirtualKey::ANSI_D);
    makeSettings().setHotkeyModifiers(uint(kCtrlShift));
    state.setShortcutCaptureActive(false);
    EXPECT_TRUE(state.applyHotkeyFromSettings());
    EXPECT_EQ(state.takenShortcutName(), QString());
    EXPECT_EQ(changed.count(), 2);

    // A new shortcut held elsewhere leaves the working one registered: nothing is taken.
    keyboard->heldElsewhere.insert({VirtualKey::F6, 0});
    makeSettings().setHotkeyKeyCode(VirtualKey::F6);
    makeSettings().setHotkeyModifiers(0);
    EXPECT_TRUE(state.applyHotkeyFromSettings());
    EXPECT_EQ(state.takenShortcutName(), QString());

    // A keyboard that cannot be reached says nothing about who holds the shortcut.
    makeSettings().setHotkeyKeyCode(VirtualKey::Space);
    makeSettings().setHotkeyModifiers(EventFlag::Option);
    keyboard->startResult = false;
    EXPECT_FALSE(state.applyHotkeyFromSettings());
    EXPECT_EQ(state.takenShortcutName(), QString());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ShortcutCapture, IsRefusedWhileARecordingItsStartOrItsStopRuns) {
    auto& state = makeConfigured();
    QSignalSpy canCaptureChanged(&state, &AppState::canCaptureShortcutChanged);
    EXPECT_TRUE(state.canCaptureShortcut());

    state.startRecording(); // the start is under way until its checks have run
    EXPECT_FALSE(state.canCaptureShortcut());
    EXPECT_FALSE(state.setShortcutCaptureActive(true));
    runUntil([&] { return state.isRecording() && !starting(); });
    EXPECT_FALSE(state.canCaptureShortcut());
    EXPECT_FALSE(state.setShortcutCaptureActive(true));

    spawn(state.stopRecordingAndPaste());
    ASSERT_TRUE(AppStateTestAccess::isTransitioning(state));
    EXPECT_FALSE(state.canCaptureShortcut());
    EXPECT_FALSE(state.setShortcutCaptureActive(true));
    EXPECT_FALSE(state.shortcutCaptureActive());
    EXPECT_TRUE(state.hotkeyManager().isRegistered());

    runUntil([&] { return idle(); });
    EXPECT_TRUE(state.canCaptureShortcut());
    EXPECT_EQ(canCaptureChanged.count(), 2); // busy once, free again
    EXPECT_TRUE(state.setShortcutCaptureActive(true));
}

} // namespace
