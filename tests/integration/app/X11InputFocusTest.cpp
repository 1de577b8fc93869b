// The input-focus check against the test display: a window that has the focus holds it also while
// another connection grabs the keyboard (the case QWindow::isActive gets wrong), and no longer
// once the focus moves to another window.
#include "app/X11InputFocus.h"

#include "support/WaitFor.h"

#include <QRasterWindow>

#include <gmock/gmock.h>

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using parlino::X11InputFocus;
using parlino::testing::waitUntil;

namespace {

TEST(X11InputFocusTest, AKeyboardGrabLeavesTheFocusAndAFocusChangeTakesIt) {
    QRasterWindow ours;
    ours.resize(120, 80);
    ours.show();
    QRasterWindow other;
    other.resize(120, 80);
    other.setPosition(300, 0);
    other.show();
    ASSERT_TRUE(waitUntil([&] { return ours.isExposed() && other.isExposed(); }));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, Window(ours.winId()), RevertToParent, CurrentTime);
    XSync(display, False);

    const X11InputFocus focus;
    EXPECT_TRUE(focus.holdsFocus(ours.winId()));
    EXPECT_FALSE(focus.holdsFocus(other.winId()));

    ASSERT_EQ(XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(display, False);
    waitUntil([] { return false; }, 600ms); // Qt's own deferred focus-out passes meanwhile
    EXPECT_FALSE(ours.isActive()) << "Qt takes the grab for a focus loss";
    EXPECT_TRUE(focus.holdsFocus(ours.winId()));

    XSetInputFocus(display, Window(other.winId()), RevertToParent, CurrentTime);
    XSync(display, False);
    EXPECT_FALSE(focus.holdsFocus(ours.winId()));
    EXPECT_TRUE(focus.holdsFocus(other.winId()));

    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
}

} // namespace
