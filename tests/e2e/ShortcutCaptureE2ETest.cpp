// Capturing a new shortcut in the settings window of the real binary: the keys go to the capture
// through an active keyboard grab, refused combinations are explained, and the captured one
// replaces Alt+Space at once; closing the window gives the keyboard back.
#include "e2e/ParlinoE2ETest.h"

#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"

#include <QString>

#include <cstring>
#include <optional>
#include <utility>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace parlino::testing {
namespace {

using namespace std::chrono_literals;

const QString settingsTitle = QStringLiteral("Parlino Settings");
const QString captureStarted = QStringLiteral("Settings: shortcut capture started");
// The recorder holds the keyboard (again, after a refusal).
const QString captureListens = QStringLiteral("Hotkey: Shortcut capture started");
const QString keyboardAccessLine = QStringLiteral("Keyboard access is required");
const QString downloadLine = QStringLiteral("Ready to download Parakeet v3 - Multilingual");

// Points inside the 560 x 520 settings window, from its layout: the Shortcut tab's button in the
// header's tab bar, and the tab's "Capture New Shortcut" button.
constexpr int kShortcutTabX = 394;
constexpr int kShortcutTabY = 119;
constexpr int kCaptureButtonX = 105;
constexpr int kCaptureButtonY = 301;

// A client of its own that looks at and acts on other clients' windows.
class Desktop {
public:
    Desktop()
        : m_display(XOpenDisplay(nullptr)) {}
    ~Desktop() {
        if (m_display)
            XCloseDisplay(m_display);
    }

    std::optional<Window> windowTitled(const X11Windows& windows, qint64 pid,
                                       const QString& title) const {
        for (const X11Windows::WindowId window : windows.shownWindowsOf(pid)) {
            char* name = nullptr;
            const bool named = XFetchName(m_display, window, &name) && name;
            const bool matches = named && QString::fromUtf8(name) == title;
            if (name)
                XFree(name);
            if (matches)
                return Window(window);
        }
        return std::nullopt;
    }

    // Clicks the point (x, y) of `window`.
    void click(Window window, int x, int y) {
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY,
                              &child);
        m_pointer.click(rootX, rootY);
    }

    // Asks the window to close, as a window manager's close button does.
    void requestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
    }

    // Whether this client can take the whole keyboard, that is, no one else holds it; a grab that
    // succeeds is released again.
    bool canGrabKeyboard() {
        const int status = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False,
                                         GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
        return status == GrabSuccess;
    }

private:
    Display* m_display;
    XWindowProbe m_pointer;
};

class ShortcutCaptureE2E : public ParlinoE2ETest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ParlinoE2ETest::SetUp());
        ASSERT_NO_FATAL_FAILURE(useTinyParakeet());
        ASSERT_NO_FATAL_FAILURE(launchUntil(readyLine));
    }

    // Opens the settings window as a second launch does, on its Shortcut tab, and starts a
    // capture.
    void openCapture() {
        if (!settingsWindow) {
            const qsizetype from = parlino->mark();
            ParlinoProcess second(home);
            ASSERT_TRUE(second.start());
            ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Reopen requested"), from));
            ASSERT_TRUE(waitUntil([&] {
                settingsWindow = desktop.windowTitled(display, parlino->pid(), settingsTitle);
                return settingsWindow.has_value();
            }));
            // Its items stand where its layouts put them from the first frame on.
            ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Settings window drawn"), from));
            // The tab's page is laid out by the frame that draws it: the capture button's place
            // shows the button from then on.
            const QRect buttonPlace(kCaptureButtonX - 20, kCaptureButtonY - 4, 40, 8);
            const QByteArray generalTab = display.pixels(*settingsWindow, buttonPlace);
            desktop.click(*settingsWindow, kShortcutTabX, kShortcutTabY);
            ASSERT_TRUE(waitUntil([&] {
                return display.pixels(*settingsWindow, buttonPlace) != generalTab;
            })) << "the Shortcut tab was not drawn";
            // Beyond the double-click interval: the next click is a click of its own.
            waitUntil([] { return false; }, 1s);
        }
        const std::optional<int> buttonY = captureButtonY();
        ASSERT_TRUE(buttonY) << "no capture button under the shortcut";
        const qsizetype from = parlino->mark();
        desktop.click(*settingsWindow, kCaptureButtonX, *buttonY);
        ASSERT_TRUE(parlino->waitForLine(captureStarted, from));
    }

    // The capture button's middle row at kCaptureButtonX: where the layout puts it, or lower
    // while a notice that another application holds the shortcut stands above it (its height
    // follows the notice's line breaks). The first pixel of the button's blue from the top.
    std::optional<int> captureButtonY() {
        constexpr int searchedRows = 160;
        constexpr int buttonHalfHeight = 10;
        const int top = kCaptureButtonY - buttonHalfHeight;
        const QByteArray column =
            display.pixels(*settingsWindow, QRect(kCaptureButtonX, top, 1, searchedRows));
        for (int row = 0; row < int(column.size() / sizeof(quint32)); ++row) {
            quint32 pixel = 0;
            std::memcpy(&pixel, column.constData() + row * sizeof pixel, sizeof pixel);
            const int red = int((pixel >> 16) & 0xff);
            const int green = int((pixel >> 8) & 0xff);
            const int blue = int(pixel & 0xff);
            if (blue > 200 && green > 90 && red < 90)
                return top + row + buttonHalfHeight;
        }
        return std::nullopt;
    }

    // Presses the keys (in order, released in reverse) and waits for `line` in the log.
    bool pressAndSee(const std::vector<unsigned long>& keysyms, const QString& line) {
        const qsizetype from = parlino->mark();
        keys.chord(keysyms);
        return parlino->waitForLine(line, from);
    }

    // The number of "Global key grab registered" lines after `from`: each registration of the
    // shortcut, once its grab is in place.
    qsizetype registrationsAfter(qsizetype from) {
        return parlino->output().mid(from).count(QStringLiteral("Global key grab registered"));
    }

    Desktop desktop;
    std::optional<Window> settingsWindow;
};

TEST_F(ShortcutCaptureE2E, TheCapturedShortcutReplacesAltSpaceAndRefusedOnesAreExplained) {
    ASSERT_NO_FATAL_FAILURE(openCapture());
    EXPECT_FALSE(desktop.canGrabKeyboard()) << "the capture holds the keyboard";

    // Refused, each with its message; the capture then listens again.
    for (const auto& [keysym, message] :
         {std::pair{XK_d, "D types a character"}, std::pair{XK_Escape, "Escape is reserved"},
          std::pair{XK_Return, "Return and Enter are reserved"}}) {
        const qsizetype from = parlino->mark();
        keys.tap(keysym);
        EXPECT_TRUE(parlino->waitForLine(QString::fromUtf8(message), from)) << message;
        ASSERT_TRUE(parlino->waitForLine(captureListens, from));
    }
    const qsizetype beforeCapture = parlino->mark();
    ASSERT_TRUE(pressAndSee({XK_Control_L, XK_Shift_L, XK_d},
                            QStringLiteral("Settings: shortcut captured: \"Ctrl+Shift+D\"")));
    EXPECT_TRUE(desktop.canGrabKeyboard()) << "the capture ended";
    // The captured shortcut is registered right after the line above.
    ASSERT_TRUE(waitUntil([&] { return registrationsAfter(beforeCapture) >= 1; })) << output();

    // Alt+Space no longer records. Parlino takes the keys in the order they are pressed: had
    // Alt+Space started a recording, the first Ctrl+Shift+D would stop it and the second start
    // another, which never turns ready.
    ASSERT_TRUE(target.showFocused());
    SpokenAudio speech(QStringLiteral("A new shortcut."));
    ASSERT_TRUE(speech.isValid());
    ASSERT_TRUE(speech.startPlaying());
    const qsizetype beforeAltSpace = parlino->mark();
    pressShortcut(); // Alt+Space
    keys.chord({XK_Control_L, XK_Shift_L, XK_d});
    ASSERT_TRUE(speakIntoStartingRecording(speech, *parlino, beforeAltSpace)) << output();
    ASSERT_TRUE(parlino->waitForStatus(recordingLine)) << parlino->currentStatus().toStdString();
    keys.chord({XK_Control_L, XK_Shift_L, XK_d});
    ASSERT_TRUE(parlino->waitForStatus(readyLine)) << parlino->currentStatus().toStdString();
    EXPECT_EQ(parlino->statusLines(beforeAltSpace).count(recordingLine), 1)
        << parlino->statusLines(beforeAltSpace).join('\n').toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return home.setting(QStringLiteral("hotkeyKeyCode")).toInt() == 2; }));
}

TEST_F(ShortcutCaptureE2E, ACombinationAnotherApplicationHoldsLeavesAltSpaceInPlace) {
    ForeignKeyGrab held(XK_d, ControlMask | ShiftMask);
    ASSERT_TRUE(held.isHeld());
    ASSERT_NO_FATAL_FAILURE(openCapture());
    // The capture still receives it: its grab of the whole keyboard comes first.
    const qsizetype beforeCapture = parlino->mark();
    ASSERT_TRUE(pressAndSee({XK_Control_L, XK_Shift_L, XK_d},
                            QStringLiteral("Settings: shortcut captured: \"Ctrl+Shift+D\"")));
    EXPECT_TRUE(parlino->waitForLine(
        QStringLiteral("Ctrl+Shift+D is held by another application; keeping Alt+Space")));
    // The settings file is written on a later turn of Parlino's loop.
    EXPECT_TRUE(
        waitUntil([&] { return home.setting(QStringLiteral("hotkeyKeyCode")).toInt() == 49; }));
    // The controller registers the kept shortcut, and the settings window once more after it;
    // each registration releases the grab for a moment, and a press then would reach the focused
    // window. Both come before the loop's next turn.
    ASSERT_TRUE(waitUntil([&] { return registrationsAfter(beforeCapture) >= 2; })) << output();

    ASSERT_TRUE(target.showFocused());
    pressShortcut();
    ASSERT_TRUE(parlino->waitForStatus(recordingLine)) << parlino->currentStatus().toStdString();
}

TEST_F(ShortcutCaptureE2E, ClosingTheWindowDuringACaptureGivesTheKeyboardBack) {
    ASSERT_NO_FATAL_FAILURE(openCapture());
    EXPECT_FALSE(desktop.canGrabKeyboard());
    const qsizetype from = parlino->mark();
    desktop.requestClose(*settingsWindow);
    ASSERT_TRUE(waitUntil([&] { return desktop.canGrabKeyboard(); }));
    EXPECT_TRUE(parlino->waitForLine(QStringLiteral("Settings: shortcut capture cancelled"), from));
    // The stored shortcut works again.
    ASSERT_TRUE(target.showFocused());
    pressShortcut();
    ASSERT_TRUE(parlino->waitForStatus(recordingLine)) << parlino->currentStatus().toStdString();
}

// The first run on a desktop that keeps Alt+Space for its window menu, with no model yet: once
// another shortcut is captured, the status turns from the missing keyboard access to the offered
// download at once, without waiting for a press of the new shortcut.
class ShortcutCaptureWithoutModel : public ShortcutCaptureE2E {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ParlinoE2ETest::SetUp()); }
};

TEST_F(ShortcutCaptureWithoutModel, ACapturedShortcutLeadsOnToTheModelDownload) {
    ForeignKeyGrab windowMenu(XK_space, Mod1Mask);
    ASSERT_TRUE(windowMenu.isHeld());
    ASSERT_NO_FATAL_FAILURE(launch());
    // The first load offers the download; the poll then says again what is missing.
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Status line: ") + downloadLine)) << output();
    ASSERT_TRUE(parlino->waitForStatus(keyboardAccessLine))
        << parlino->currentStatus().toStdString();

    ASSERT_NO_FATAL_FAILURE(openCapture());
    const qsizetype beforeCapture = parlino->mark();
    ASSERT_TRUE(pressAndSee({XK_Control_L, XK_Alt_L, XK_g},
                            QStringLiteral("Settings: shortcut captured: \"Ctrl+Alt+G\"")));
    ASSERT_TRUE(waitUntil([&] { return registrationsAfter(beforeCapture) >= 1; })) << output();
    EXPECT_TRUE(parlino->waitForStatus(downloadLine)) << parlino->currentStatus().toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return home.setting(QStringLiteral("hotkeyKeyCode")).toInt() == 5; }));
}

} // namespace
} // namespace parlino::testing
