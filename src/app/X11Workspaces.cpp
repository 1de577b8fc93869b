#include "app/X11Workspaces.h"

#include <QGuiApplication>
#include <QWindow>

#include <optional>

// Last: Xlib's macros (None, Bool, ...) clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace parlino {
namespace {

// _NET_WM_DESKTOP's value for a window on every workspace.
constexpr unsigned long everyWorkspace = 0xFFFFFFFF;
// A request's source indication: an ordinary application.
constexpr long sourceApplication = 1;

Display* qtDisplay() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// A CARDINAL property of one value; none when the window lacks it.
std::optional<unsigned long> cardinal(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, atom(display, name), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &remaining, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1)
        // Xlib hands 32-bit items as longs, sign-extended.
        value = reinterpret_cast<unsigned long*>(data)[0] & 0xFFFFFFFFUL;
    if (data)
        XFree(data);
    return value;
}

// The window's WM_STATE (NormalState, IconicState, ...) as the window manager set it; none before
// the window manager manages the window.
std::optional<long> wmState(Display* display, Window window) {
    const Atom wmStateAtom = atom(display, "WM_STATE");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> state;
    if (XGetWindowProperty(display, window, wmStateAtom, 0, 1, False, wmStateAtom, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == wmStateAtom && format == 32 && count == 1)
        state = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return state;
}

} // namespace

void bringToCurrentWorkspace(QWindow& window) {
    Display* display = qtDisplay();
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    const auto id = static_cast<Window>(window.winId());
    const std::optional<unsigned long> current = cardinal(display, root, "_NET_CURRENT_DESKTOP");
    const std::optional<unsigned long> own = cardinal(display, id, "_NET_WM_DESKTOP");
    if (current && own && *own != everyWorkspace && *own != *current) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = atom(display, "_NET_WM_DESKTOP");
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(*current);
        event.xclient.data.l[1] = sourceApplication;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    // After the move, so that the window manager restores the window here. Qt maps a minimised
    // window again only when its own record says minimised, which it may not when the window
    // manager iconified the window; the window manager's WM_STATE is the truth.
    if (wmState(display, id) == IconicState)
        XMapWindow(display, id);
    XFlush(display);
}

void showOnEveryWorkspace(QWindow& window) {
    Display* display = qtDisplay();
    if (!display)
        return;
    const auto id = static_cast<Window>(window.winId());
    const unsigned long desktop = everyWorkspace;
    XChangeProperty(display, id, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    // Qt adds its own states to these when it maps the window.
    const Atom states[] = {atom(display, "_NET_WM_STATE_STICKY"),
                           atom(display, "_NET_WM_STATE_ABOVE")};
    XChangeProperty(display, id, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 2);
    XFlush(display);
}

} // namespace parlino
