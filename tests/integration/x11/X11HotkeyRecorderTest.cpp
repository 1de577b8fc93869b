// Shortcut capture against a real X server: keys injected through XTest while a real window of
// another client has the focus; what reaches that window shows what the capture let through.
#include "XKeyHarness.h"
#include "fakes/HotkeyActionLog.h"
#include "support/WaitFor.h"

#include "control/HotkeyManager.h"
#include "control/VirtualKey.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11HotkeyRecorder.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, KeyPress ...) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace parlino;
using namespace std::chrono_literals;
using parlino::testing::KeyInjector;
using parlino::testing::KeyTargetWindow;
using parlino::testing::loggingCallbacks;
using parlino::testing::ServerAutoRepeat;
using parlino::testing::waitUntil;
using parlino::x11::X11HotkeyBackend;
using parlino::x11::X11HotkeyRecorder;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Never part of a shortcut here: its release marks the end of what a step injected.
constexpr KeySym kMarker = XK_F12;

constexpr std::uint32_t kShift = EventFlag::Shift;
constexpr std::uint32_t kControl = EventFlag::Control;
constexpr std::uint32_t kOption = EventFlag::Option;
constexpr std::uint32_t kCommand = EventFlag::Command;

struct Recorded {
    int keyCode;
    std::uint32_t modifiers;
    bool operator==(const Recorded&) const = default;
};

void PrintTo(const Recorded& recorded, std::ostream* out) {
    *out << "key " << recorded.keyCode << " modifiers " << std::hex << recorded.modifiers;
}

// Another client's view of the keyboard: whether it can take the keyboard itself.
class OtherClient {
public:
    OtherClient()
        : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient() { XCloseDisplay(m_display); }
    bool grabKeyboard() {
        const int status = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False,
                                         GrabModeAsync, GrabModeAsync, CurrentTime);
        XSync(m_display, False);
        return status == GrabSuccess;
    }
    void ungrabKeyboard() {
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

class X11HotkeyRecorderTest : public ::testing::Test {
protected:
    X11HotkeyRecorderTest() {
        recorder = std::make_unique<X11HotkeyRecorder>();
        watch(*recorder);
    }

    void watch(X11HotkeyRecorder& watched) {
        watched.onKeyRecorded = [this](int keyCode, std::uint32_t modifiers) {
            recorded.push_back({keyCode, modifiers});
        };
        watched.onModifiersChanged = [this](std::uint32_t modifiers) {
            modifierChanges.push_back(modifiers);
        };
    }

    bool waitForRecorded(std::size_t count) {
        return waitUntil([&] { return recorded.size() >= count; }, 10s);
    }

    // Waits until everything injected so far has reached the target window or the capture, and
    // returns the keys the target received meanwhile.
    std::vector<std::string> settle() {
        keys.tap(kMarker);
        auto received = target.keysUntilMarker(kMarker);
        QCoreApplication::processEvents();
        return received;
    }

    ServerAutoRepeat autoRepeat;
    KeyTargetWindow target; // has the focus throughout
    KeyInjector keys;
    std::unique_ptr<X11HotkeyRecorder> recorder;
    std::vector<Recorded> recorded;
    std::vector<std::uint32_t> modifierChanges;
};

TEST_F(X11HotkeyRecorderTest, RecordsAKeyWithItsModifiersWhileAnotherWindowHasTheFocus) {
    ASSERT_TRUE(recorder->startRecording());
    EXPECT_TRUE(recorder->isRecording());
    keys.press(XK_Control_L);
    keys.press(XK_Shift_L);
    keys.tap(XK_d);
    ASSERT_TRUE(waitForRecorded(1));
    keys.release(XK_Shift_L);
    keys.release(XK_Control_L);

    EXPECT_THAT(recorded, ElementsAre(Recorded{VirtualKey::ANSI_D, kControl | kShift}));
    EXPECT_THAT(modifierChanges, ElementsAre(kControl, kControl | kShift));
    EXPECT_FALSE(recorder->isRecording());
    // The press went to the capture alone; afterwards the keyboard is the focused window's again.
    EXPECT_THAT(settle(), Not(Contains("+d")));
    keys.tap(XK_x);
    EXPECT_THAT(settle(), ElementsAre("+x", "-x"));
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(X11HotkeyRecorderTest, TakesCombinationsThatAnotherClientGrabbed) {
    // Alt+Space as a window manager would hold it: a passive grab of another client.
    Display* windowManager = XOpenDisplay(nullptr);
    XGrabKey(windowManager, XKeysymToKeycode(windowManager, XK_space), Mod1Mask,
             DefaultRootWindow(windowManager), False, GrabModeAsync, GrabModeAsync);
    XSync(windowManager, False);

    ASSERT_TRUE(recorder->startRecording());
    keys.press(XK_Alt_L);
    keys.tap(XK_space);
    keys.release(XK_Alt_L);
    ASSERT_TRUE(waitForRecorded(1));
    EXPECT_THAT(recorded, ElementsAre(Recorded{VirtualKey::Space, kOption}));
    XCloseDisplay(windowManager);
}

TEST_F(X11HotkeyRecorderTest, ModifierOnlyShortcutsRecordTheLastChangeThatLeftOneHeld) {
    ASSERT_TRUE(recorder->startRecording());
    keys.tap(XK_Control_R);
    ASSERT_TRUE(waitForRecorded(1));
    EXPECT_THAT(recorded, ElementsAre(Recorded{VirtualKey::RightControl, kControl}));
    EXPECT_THAT(modifierChanges, ElementsAre(kControl, 0u));
    // Another press after the capture ended records nothing.
    keys.tap(XK_Control_R);
    settle();
    EXPECT_EQ(recorded.size(), 1u);

    // Super, then Alt, Alt released, then Super: the release of Alt left Super held.
    modifierChanges.clear();
    ASSERT_TRUE(recorder->startRecording());
    keys.press(XK_Super_L);
    keys.press(XK_Alt_L);
    keys.release(XK_Alt_L);
    keys.release(XK_Super_L);
    ASSERT_TRUE(waitForRecorded(2));
    EXPECT_EQ(recorded.back(), (Recorded{VirtualKey::Option, kCommand}));
    EXPECT_THAT(modifierChanges, ElementsAre(kCommand, kCommand | kOption, kCommand, 0u));
}

TEST_F(X11HotkeyRecorderTest, ARecordedModifierOnlyShortcutFiresOncePerPress) {
    ASSERT_TRUE(recorder->startRecording());
    keys.tap(XK_Control_R);
    ASSERT_TRUE(waitForRecorded(1));

    auto backend = std::make_unique<X11HotkeyBackend>();
    X11HotkeyBackend* x11 = backend.get();
    HotkeyManager manager(std::move(backend));
    std::vector<std::string> actions;
    manager.setCallbacks(loggingCallbacks(manager, actions));
    manager.setShortcut(std::uint16_t(recorded[0].keyCode), recorded[0].modifiers);
    ASSERT_TRUE(manager.registerHotkey());
    // Each press once; the controller's flag is set between the presses, as a user's pace allows.
    for (const std::size_t pressed : {1u, 2u}) {
        keys.tap(XK_Control_R);
        settle();
        x11->sync();
        ASSERT_TRUE(waitUntil([&] { return actions.size() >= pressed; }, 10s));
    }
    settle();
    x11->sync();
    QCoreApplication::processEvents();
    EXPECT_THAT(actions, ElementsAre("start", "stop"));
}

TEST_F(X11HotkeyRecorderTest, KeysHeldBeforeTheStartAndAutoRepeatsRecordNothing) {
    autoRepeat.quick();
    keys.press(XK_a); // repeating on the server from now on
    ASSERT_TRUE(recorder->startRecording());
    // Let repeats arrive; what would record them is handled on the loop.
    waitUntil([] { return false; }, 300ms);
    keys.release(XK_a);
    autoRepeat.slow();
    keys.tap(XK_F5);
    ASSERT_TRUE(waitForRecorded(1));
    EXPECT_THAT(recorded, ElementsAre(Recorded{VirtualKey::F5, 0}));
}

class ReleaseTest : public X11HotkeyRecorderTest,
                    public ::testing::WithParamInterface<const char*> {};

TEST_P(ReleaseTest, TheKeyboardIsFreeAgainAfterwards) {
    ASSERT_TRUE(recorder->startRecording());
    OtherClient other;
    EXPECT_FALSE(other.grabKeyboard());

    if (std::string(GetParam()) == "cancel")
        recorder->stopRecording();
    else
        recorder.reset();
    EXPECT_TRUE(recorded.empty());
    keys.tap(XK_y);
    EXPECT_THAT(settle(), ElementsAre("+y", "-y"));
    EXPECT_TRUE(other.grabKeyboard());
    other.ungrabKeyboard();
    if (recorder)
        recorder->stopRecording(); // a second stop does nothing
}

INSTANTIATE_TEST_SUITE_P(EndedBy, ReleaseTest, ::testing::Values("cancel", "destruction"));

TEST_F(X11HotkeyRecorderTest, StartFailsHoldingNothingWhileAnotherClientHasTheKeyboard) {
    OtherClient other;
    ASSERT_TRUE(other.grabKeyboard());
    EXPECT_FALSE(recorder->startRecording());
    EXPECT_FALSE(recorder->isRecording());
    other.ungrabKeyboard();

    // Nothing stayed behind: the target gets keys, and a new start works.
    keys.tap(XK_x);
    EXPECT_THAT(settle(), ElementsAre("+x", "-x"));
    ASSERT_TRUE(recorder->startRecording());
    keys.tap(XK_F5);
    ASSERT_TRUE(waitForRecorded(1));
}

// A grab on the settings window itself moves no focus: the window is not told it lost the
// keyboard (which would end the capture), while a grab on another window tells it.
TEST(X11HotkeyRecorderFocus, AGrabOnTheFocusedWindowLeavesItsFocusAlone) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 100, 100, 0,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, FocusChangeMask | StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    // Whether the window's focus events since the last call leave it without the focus.
    auto lostFocus = [&] {
        XSync(display, False);
        std::optional<int> last;
        while (XCheckWindowEvent(display, window, FocusChangeMask, &event)) {
            last = event.type;
        }
        return last == FocusOut;
    };
    lostFocus();

    X11HotkeyRecorder onWindow(window);
    ASSERT_TRUE(onWindow.startRecording());
    EXPECT_FALSE(lostFocus());
    onWindow.stopRecording();
    EXPECT_FALSE(lostFocus());

    X11HotkeyRecorder onRoot;
    ASSERT_TRUE(onRoot.startRecording());
    EXPECT_TRUE(lostFocus());
    onRoot.stopRecording();
    EXPECT_FALSE(lostFocus());

    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

TEST(X11HotkeyRecorderFocus, AnUnmappedWindowCannotBeGrabbed) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSync(display, False);
    X11HotkeyRecorder recorder(window);
    EXPECT_FALSE(recorder.startRecording());
    recorder.setGrabWindow(0x7fffff0); // no such window
    EXPECT_FALSE(recorder.startRecording());
    EXPECT_FALSE(recorder.isRecording());
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
