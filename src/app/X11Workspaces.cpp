#include "app/X11Workspaces.h"

#include "platform/x11/X11WindowProperty.h"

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

} // namespace

void bringToCurrentWorkspace(QWindow& window) {
    Display* display = qtDisplay();
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    const auto id = static_cast<Window>(window.winId());
    const std::optional<unsigned long> current =
        x11::readFirstItem32(display, root, atom(display, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    const std::optional<unsigned long> own =
        x11::readFirstItem32(display, id, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL);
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
    const Atom wmState = atom(display, "WM_STATE");
    if (x11::readFirstItem32(display, id, wmState, wmState) == IconicState)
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
