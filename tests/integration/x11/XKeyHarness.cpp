/*
 * Provides the X11 harness for the integration tests: a focused window that reports which keys
 * reached it, an XTest key injector, and a guard over the server's auto-repeat rate. Each object
 * opens its own display connection. The injector syncs after every fake event, so the server has
 * handled it before the call returns. keysUntilMarker then reads the window's events until the
 * marker key's release, which shows that everything injected before it has arrived.
 */
#include "XKeyHarness.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <stdexcept>

// Last: Xlib's macros (None, Bool, KeyPress ...) clash with names in other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace parlino::testing {
namespace {

// Generous: it bounds a failure, it does not time anything.
constexpr int kEventWaitMs = 10000;

Display* openDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        throw std::runtime_error("no X display (DISPLAY unset or unreachable)");
    return display;
}

// Waits for the next event; false when none arrives within the bound.
bool nextEvent(Display* display, XEvent* event) {
    // Looks at queued events first; only when none are queued does it poll the socket, and a
    // timeout, a poll error or still nothing readable gives false.
    if (XPending(display) == 0) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, kEventWaitMs) <= 0 || XPending(display) == 0)
            return false;
    }
    XNextEvent(display, event);
    return true;
}

} // namespace

KeyTargetWindow::KeyTargetWindow(int x, int y, int width, int height)
    : m_display(openDisplay()) {
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), x, y, unsigned(width),
                                   unsigned(height), 0, BlackPixel(m_display, screen),
                                   WhitePixel(m_display, screen));
    XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(m_display, m_window);
    XEvent event;
    // Waits until the window is mapped, because X refuses to focus a window that is not viewable.
    while (nextEvent(m_display, &event) && event.type != MapNotify) {
    }
    focus();
}

KeyTargetWindow::~KeyTargetWindow() {
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

void KeyTargetWindow::focus() {
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XSync(m_display, False);
}

std::vector<std::string> KeyTargetWindow::keysUntilMarker(unsigned long markerKeysym) {
    std::vector<std::string> keys;
    XEvent event;
    while (nextEvent(m_display, &event)) {
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        // Group 0, level 0 ignores the shift state, so Shift+d still reads as "d".
        const KeySym keysym = XkbKeycodeToKeysym(m_display, event.xkey.keycode, 0, 0);
        const bool press = event.type == KeyPress;
        // The marker's press is skipped; only its release ends the read.
        if (keysym == markerKeysym) {
            if (!press)
                return keys;
            continue;
        }
        // Modifier keys are left out, so a chord like Alt+space reports only "+space", "-space".
        if (IsModifierKey(keysym))
            continue;
        keys.push_back((press ? "+" : "-") + std::string(XKeysymToString(keysym)));
    }
    ADD_FAILURE() << "the marker key never reached the target window";
    return keys;
}

KeyInjector::KeyInjector()
    : m_display(openDisplay()) {}

KeyInjector::~KeyInjector() {
    XCloseDisplay(m_display);
}

void KeyInjector::press(unsigned long keysym) {
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), True, CurrentTime);
    XSync(m_display, False);
}

void KeyInjector::release(unsigned long keysym) {
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), False, CurrentTime);
    XSync(m_display, False);
}

void KeyInjector::tap(unsigned long keysym) {
    press(keysym);
    release(keysym);
}

void KeyInjector::chord(const std::vector<unsigned long>& keysyms) {
    for (const auto keysym : keysyms)
        press(keysym);
    // Releases in reverse order: {Alt, Shift, space} releases space, then Shift, then Alt.
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
        release(*it);
}

ServerAutoRepeat::ServerAutoRepeat()
    : m_display(openDisplay()) {
    // The server's current rate is saved for the destructor; slow() makes the first repeat wait 60
    // s.
    XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &m_delayMs, &m_intervalMs);
    slow();
}

ServerAutoRepeat::~ServerAutoRepeat() {
    set(m_delayMs, m_intervalMs);
    XCloseDisplay(m_display);
}

void ServerAutoRepeat::quick() {
    set(30, 10);
}

void ServerAutoRepeat::slow() {
    set(60000, 1000);
}

void ServerAutoRepeat::set(unsigned delayMs, unsigned intervalMs) {
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, delayMs, intervalMs);
    XSync(m_display, False);
}

} // namespace parlino::testing
