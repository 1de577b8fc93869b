// The global shortcut against a real X server: keys injected through XTest, a real window that
// has the focus records what reaches applications.
#include "XKeyHarness.h"
#include "fakes/HotkeyActionLog.h"

#include "control/HotkeyManager.h"
#include "control/ShortcutRules.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11KeyCodes.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, KeyPress ...) clash with names in other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace parlino;
using parlino::testing::KeyInjector;
using parlino::testing::KeyTargetWindow;
using parlino::testing::loggingCallbacks;
using parlino::testing::ServerAutoRepeat;
using parlino::x11::X11HotkeyBackend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Never part of a shortcut here: its release marks the end of what a step injected.
constexpr KeySym kMarker = XK_F12;

// The X11 backend with every event it hands to the shortcut recorded, so that a test can wait for
// the server's own auto-repeats to have arrived.
class ObservedBackend final : public HotkeyBackend {
public:
    bool start(EventHandler handler) override {
        return x11.start([this, handler = std::move(handler)](const HotkeyEvent& event) {
            {
                std::lock_guard lock(m_mutex);
                m_events.push_back(event);
            }
            m_arrived.notify_all();
            return handler(event);
        });
    }
    void stop() override { x11.stop(); }
    HotkeyGrabResult grabShortcut(std::uint16_t keyCode, std::uint64_t modifiers) override {
        return x11.grabShortcut(keyCode, modifiers);
    }
    void setCancelKeyGrabbed(bool grabbed) override { x11.setCancelKeyGrabbed(grabbed); }
    void setSkipKeysGrabbed(bool grabbed) override { x11.setSkipKeysGrabbed(grabbed); }

    // Waits until `count` events that satisfy `matches` have arrived; false when they have not
    // within a generous bound (a failure, not a measurement).
    bool waitFor(int count, const std::function<bool(const HotkeyEvent&)>& matches) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count_if(m_events.begin(), m_events.end(), matches) >= count;
        });
    }

    bool sawNothing() {
        std::lock_guard lock(m_mutex);
        return m_events.empty();
    }

    X11HotkeyBackend x11;

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<HotkeyEvent> m_events;
};

bool isSpaceRepeat(const HotkeyEvent& event) {
    return event.type == HotkeyEvent::Type::keyDown && event.keyCode == VirtualKey::Space &&
           event.isAutoRepeat;
}

bool isSpaceWithOption(const HotkeyEvent& event) {
    return event.type == HotkeyEvent::Type::keyDown && event.keyCode == VirtualKey::Space &&
           (event.flags & EventFlag::Option);
}

class X11HotkeyTest : public ::testing::Test {
protected:
    X11HotkeyTest() {
        auto observed = std::make_unique<ObservedBackend>();
        backend = observed.get();
        manager = std::make_unique<HotkeyManager>(std::move(observed));
        manager->setCallbacks(loggingCallbacks(*manager, actions));
    }

    // Waits until everything injected so far has reached the target or the shortcut, runs the
    // callbacks that were posted, and returns the keys the target received meanwhile.
    std::vector<std::string> settle() {
        keys.tap(kMarker);
        auto received = target.keysUntilMarker(kMarker);
        backend->x11.sync();
        QCoreApplication::processEvents();
        return received;
    }

    ServerAutoRepeat autoRepeat;
    KeyTargetWindow target;
    KeyInjector keys;
    ObservedBackend* backend = nullptr;
    std::unique_ptr<HotkeyManager> manager;
    std::vector<std::string> actions;
};

TEST_F(X11HotkeyTest, ShortcutStartsRepeatsAreSilentAndTheNextPressStops) {
    ASSERT_TRUE(manager->registerHotkey());
    autoRepeat.quick();
    keys.press(XK_Alt_L);
    keys.press(XK_space);
    ASSERT_TRUE(backend->waitFor(3, isSpaceRepeat));
    keys.release(XK_space);
    keys.release(XK_Alt_L);
    autoRepeat.slow();
    EXPECT_THAT(settle(), IsEmpty());
    EXPECT_THAT(actions, ElementsAre("start"));
    EXPECT_TRUE(manager->isRecording());

    // Released as xdotool does: Alt before Space.
    keys.press(XK_Alt_L);
    keys.press(XK_space);
    keys.release(XK_Alt_L);
    keys.release(XK_space);
    EXPECT_THAT(settle(), IsEmpty());
    EXPECT_THAT(actions, ElementsAre("start", "stop"));
}

TEST_F(X11HotkeyTest, ExtraModifiersMatchAndPlainSpaceReachesTheApplication) {
    ASSERT_TRUE(manager->registerHotkey());
    keys.chord({XK_Alt_L, XK_Shift_L, XK_space});
    EXPECT_THAT(settle(), IsEmpty());
    EXPECT_THAT(actions, ElementsAre("start"));

    keys.tap(XK_space);
    keys.chord({XK_Control_L, XK_space});
    EXPECT_THAT(settle(), ElementsAre("+space", "-space", "+space", "-space"));
    EXPECT_THAT(actions, ElementsAre("start"));
}

TEST_F(X11HotkeyTest, SpaceHeldBeforeAltKeepsItsReleaseAndStartsNothing) {
    ASSERT_TRUE(manager->registerHotkey());
    autoRepeat.quick();
    keys.press(XK_space);
    keys.press(XK_Alt_L);
    // Space's auto-repeat now carries Alt.
    ASSERT_TRUE(backend->waitFor(2, isSpaceWithOption));
    keys.release(XK_space);
    keys.release(XK_Alt_L);
    autoRepeat.slow();
    // The target, without detectable auto-repeat, may see repeats from before Alt as pairs.
    const auto received = settle();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front(), "+space");
    EXPECT_EQ(received.back(), "-space");
    EXPECT_THAT(actions, IsEmpty());
}

TEST_F(X11HotkeyTest, EscapeCancelsWhileRecordingAndReachesTheApplicationWhenIdle) {
    ASSERT_TRUE(manager->registerHotkey());
    keys.tap(XK_Escape);
    EXPECT_THAT(settle(), ElementsAre("+Escape", "-Escape"));

    manager->setRecording(true);
    keys.chord({XK_Shift_L, XK_Escape});
    EXPECT_THAT(settle(), IsEmpty());
    EXPECT_THAT(actions, ElementsAre("cancel"));

    // The cancel handler cleared the recording flag, which released Escape again.
    keys.tap(XK_Escape);
    EXPECT_THAT(settle(), ElementsAre("+Escape", "-Escape"));
    EXPECT_THAT(actions, ElementsAre("cancel"));
}

TEST_F(X11HotkeyTest, ReturnAndKeypadEnterSkipWhileProcessingButNotWithSuper) {
    ASSERT_TRUE(manager->registerHotkey());
    manager->setProcessing(true);
    keys.chord({XK_Super_L, XK_Return});
    EXPECT_THAT(settle(), ElementsAre("+Return", "-Return"));
    keys.tap(XK_Return);
    EXPECT_THAT(settle(), IsEmpty());
    manager->setProcessing(true);
    keys.tap(XK_KP_Enter);
    EXPECT_THAT(settle(), IsEmpty());
    EXPECT_THAT(actions, ElementsAre("skip", "skip"));

    keys.tap(XK_Return);
    EXPECT_THAT(settle(), ElementsAre("+Return", "-Return"));
}

TEST_F(X11HotkeyTest, ModifierKeyShortcutFiresOncePerPressWithTheSameModifierHeld) {
    manager->setHotkeyCode(VirtualKey::RightOption);
    manager->setHotkeyModifiers(EventFlag::Option);
    ASSERT_TRUE(manager->registerHotkey());
    keys.press(XK_Alt_L);
    keys.press(XK_Alt_R);
    settle();
    EXPECT_THAT(actions, ElementsAre("start"));
    keys.release(XK_Alt_R);
    settle();
    EXPECT_THAT(actions, ElementsAre("start"));
    keys.press(XK_Alt_R);
    settle();
    EXPECT_THAT(actions, ElementsAre("start", "stop"));
    keys.release(XK_Alt_R);
    keys.release(XK_Alt_L);
    keys.tap(XK_Alt_R);
    settle();
    EXPECT_THAT(actions, ElementsAre("start", "stop", "start"));
}

// Another X client that grabs Alt+Space the way a desktop shortcut daemon would.
class CombinationHolder {
public:
    CombinationHolder()
        : m_display(XOpenDisplay(nullptr)) {
        XGrabKey(m_display, XKeysymToKeycode(m_display, XK_space), Mod1Mask,
                 DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
    }
    ~CombinationHolder() { XCloseDisplay(m_display); }

    int pressesReceived() {
        int presses = 0;
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            presses += event.type == KeyPress ? 1 : 0;
        }
        return presses;
    }

private:
    Display* m_display;
};

TEST_F(X11HotkeyTest, CombinationHeldByAnotherClientFailsAndEverythingPasses) {
    auto holder = std::make_unique<CombinationHolder>();
    EXPECT_FALSE(manager->registerHotkey());
    EXPECT_FALSE(manager->isRegistered());
    manager->setRecording(true);
    keys.chord({XK_Alt_L, XK_space});
    keys.tap(XK_Escape);
    EXPECT_THAT(settle(), ElementsAre("+Escape", "-Escape"));
    EXPECT_EQ(holder->pressesReceived(), 1);
    EXPECT_THAT(actions, IsEmpty());

    holder.reset();
    EXPECT_TRUE(manager->registerHotkey());
}

TEST_F(X11HotkeyTest, RefusedGrabLeavesNoPartOfTheCombinationGrabbed) {
    CombinationHolder holder;
    ASSERT_TRUE(backend->start([](const HotkeyEvent&) { return true; }));
    EXPECT_EQ(backend->grabShortcut(VirtualKey::Space, EventFlag::Option), HotkeyGrabResult::taken);
    // Alt+Shift+Space was grabbed on the way, before the refusal of Alt+Space came in.
    keys.chord({XK_Alt_L, XK_Shift_L, XK_space});
    EXPECT_THAT(settle(), ElementsAre("+space", "-space"));
    EXPECT_TRUE(backend->sawNothing());
    backend->stop();
}

// A code that names no key is told apart from a keyboard that cannot be reached, so that the
// controller can fall back to another shortcut; every key the shortcut rules accept is one this
// server's keyboard has, whatever its layout puts on it.
TEST_F(X11HotkeyTest, ACodeWithoutAKeyIsReportedAndEveryAcceptedKeyExists) {
    ASSERT_TRUE(backend->start([](const HotkeyEvent&) { return false; }));
    EXPECT_EQ(backend->grabShortcut(0xFFFF, EventFlag::Option), HotkeyGrabResult::noSuchKey);
    EXPECT_EQ(backend->grabShortcut(VirtualKey::Function, EventFlag::Option),
              HotkeyGrabResult::noSuchKey);
    for (int keyCode = 0; keyCode < 0x80; ++keyCode) {
        const std::uint64_t modifiers = EventFlag::Control | EventFlag::Option;
        if (shortcutRefusal(keyCode, std::uint32_t(modifiers)))
            continue;
        EXPECT_EQ(backend->grabShortcut(std::uint16_t(keyCode), modifiers),
                  HotkeyGrabResult::grabbed)
            << keyCode;
    }
    backend->stop();
}

TEST_F(X11HotkeyTest, AfterUnregisterEverythingPasses) {
    ASSERT_TRUE(manager->registerHotkey());
    manager->setRecording(true);
    manager->setProcessing(true);
    manager->unregister();
    EXPECT_FALSE(manager->isRegistered());
    keys.chord({XK_Alt_L, XK_space});
    keys.tap(XK_Escape);
    keys.tap(XK_Return);
    EXPECT_THAT(settle(),
                ElementsAre("+space", "-space", "+Escape", "-Escape", "+Return", "-Return"));
    EXPECT_THAT(actions, IsEmpty());
}

// The translation table against the server's own keymap: X keycodes are evdev codes + 8.
TEST(X11KeyCodes, VirtualKeysLandOnTheKeysOfTheServersKeymap) {
    struct Expected {
        std::uint16_t virtualKey;
        KeySym keysym;
    };
    const Expected expected[] = {
        {VirtualKey::ANSI_A, XK_a},
        {VirtualKey::ANSI_Q, XK_q},
        {VirtualKey::ANSI_Z, XK_z},
        {VirtualKey::ANSI_1, XK_1},
        {VirtualKey::ANSI_0, XK_0},
        {VirtualKey::ANSI_Minus, XK_minus},
        {VirtualKey::ANSI_Equal, XK_equal},
        {VirtualKey::ANSI_LeftBracket, XK_bracketleft},
        {VirtualKey::ANSI_Semicolon, XK_semicolon},
        {VirtualKey::ANSI_Quote, XK_apostrophe},
        {VirtualKey::ANSI_Grave, XK_grave},
        {VirtualKey::ANSI_Backslash, XK_backslash},
        {VirtualKey::ANSI_Comma, XK_comma},
        {VirtualKey::ANSI_Slash, XK_slash},
        {VirtualKey::Return, XK_Return},
        {VirtualKey::Tab, XK_Tab},
        {VirtualKey::Space, XK_space},
        {VirtualKey::Delete, XK_BackSpace},
        {VirtualKey::ForwardDelete, XK_Delete},
        {VirtualKey::Escape, XK_Escape},
        {VirtualKey::F1, XK_F1},
        {VirtualKey::F5, XK_F5},
        {VirtualKey::F12, XK_F12},
        {VirtualKey::LeftArrow, XK_Left},
        {VirtualKey::UpArrow, XK_Up},
        {VirtualKey::Home, XK_Home},
        {VirtualKey::PageDown, XK_Next},
        {VirtualKey::ANSI_KeypadEnter, XK_KP_Enter},
        {VirtualKey::ANSI_KeypadMultiply, XK_KP_Multiply},
        {VirtualKey::ANSI_KeypadPlus, XK_KP_Add},
        {VirtualKey::ANSI_Keypad5, XK_KP_Begin},
        {VirtualKey::ANSI_KeypadDecimal, XK_KP_Delete},
        {VirtualKey::Command, XK_Super_L},
        {VirtualKey::RightCommand, XK_Super_R},
        {VirtualKey::Option, XK_Alt_L},
        {VirtualKey::RightOption, XK_Alt_R},
        {VirtualKey::Control, XK_Control_L},
        {VirtualKey::RightControl, XK_Control_R},
        {VirtualKey::Shift, XK_Shift_L},
        {VirtualKey::RightShift, XK_Shift_R},
        {VirtualKey::CapsLock, XK_Caps_Lock},
    };
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const auto& key : expected) {
        const auto xKeyCode = x11::xKeyCodeForVirtualKey(key.virtualKey);
        ASSERT_TRUE(xKeyCode) << key.virtualKey;
        EXPECT_STREQ(XKeysymToString(XkbKeycodeToKeysym(display, *xKeyCode, 0, 0)),
                     XKeysymToString(key.keysym))
            << "virtual key " << key.virtualKey;
    }
    XCloseDisplay(display);
}

} // namespace
