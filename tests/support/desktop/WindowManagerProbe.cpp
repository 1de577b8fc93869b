/*
 * Implements the probe and the foreign window over plain Xlib, each object on a connection of its
 * own to the display that DISPLAY names. Reads go through property(), which returns a property's
 * 32-bit items masked to 32 bits. Requests go through sendToRoot(), which flushes at once so the
 * window manager gets them before a test starts waiting. switchToWorkspace is the only method here
 * that waits itself; after the other requests the caller waits for the effect.
 */
#include "support/desktop/WindowManagerProbe.h"

#include "support/WaitFor.h"

#include <algorithm>
#include <cstring>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace parlino::testing {
namespace {

// A request's source indication: a pager, which a window manager obeys at once.
constexpr long sourcePager = 2;

// With False the atom is created when the server has none of that name yet, so an unknown name
// still yields a usable atom.
Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

} // namespace

// Opens the display in DISPLAY; the pointer is null when that fails, which the destructor allows
// for.
WindowManagerProbe::WindowManagerProbe()
    : m_display(XOpenDisplay(nullptr)) {}

WindowManagerProbe::~WindowManagerProbe() {
    if (m_display)
        XCloseDisplay(m_display);
}

// Asks for up to 1024 items of type `type`; the result is empty when the property is absent, has
// another type or is not of format 32.
std::vector<unsigned long> WindowManagerProbe::property(WindowId window, const char* name,
                                                        const char* type) const {
    std::vector<unsigned long> values;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, window, atom(m_display, name), 0, 1024, False,
                           atom(m_display, type), &actualType, &format, &count, &remaining,
                           &data) == Success &&
        format == 32 && data) {
        // Xlib hands 32-bit items as longs, sign-extended.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // Example: a stored 0xFFFFFFFF ("every workspace") arrives on a 64-bit build as the long
        // -1; the mask turns it back into 0xFFFFFFFF, the value workspaceOf documents.
        for (unsigned long i = 0; i < count; ++i)
            values.push_back(items[i] & 0xFFFFFFFFUL);
    }
    if (data)
        XFree(data);
    return values;
}

// The event names `window` but goes to the root with the substructure masks, where an EWMH window
// manager listens. The event is zeroed first, so data items not given stay 0; items past the fifth
// are dropped.
void WindowManagerProbe::sendToRoot(WindowId window, const char* message, std::vector<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(m_display, message);
    event.xclient.format = 32;
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), event.xclient.data.l);
    XSendEvent(m_display, DefaultRootWindow(m_display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(m_display);
}

std::optional<unsigned long> WindowManagerProbe::currentWorkspace() const {
    const auto values = property(DefaultRootWindow(m_display), "_NET_CURRENT_DESKTOP", "CARDINAL");
    return values.empty() ? std::nullopt : std::optional(values.front());
}

bool WindowManagerProbe::switchToWorkspace(unsigned long workspace) {
    sendToRoot(DefaultRootWindow(m_display), "_NET_CURRENT_DESKTOP",
               {long(workspace), CurrentTime});
    // The optional is compared with the number, so while the root has no _NET_CURRENT_DESKTOP the
    // wait never succeeds and ends false at the limit.
    return waitUntil([&] { return currentWorkspace() == workspace; });
}

std::optional<unsigned long> WindowManagerProbe::workspaceOf(WindowId window) const {
    const auto values = property(window, "_NET_WM_DESKTOP", "CARDINAL");
    return values.empty() ? std::nullopt : std::optional(values.front());
}

std::vector<std::string> WindowManagerProbe::states(WindowId window) const {
    std::vector<std::string> names;
    for (unsigned long state : property(window, "_NET_WM_STATE", "ATOM")) {
        if (char* name = XGetAtomName(m_display, state)) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

void WindowManagerProbe::minimise(WindowId window) {
    // An ICCCM request to iconify: IconicState as the first datum, sent on the client's window
    // itself.
    sendToRoot(window, "WM_CHANGE_STATE", {IconicState});
}

bool WindowManagerProbe::isMinimised(WindowId window) const {
    const auto values = property(window, "WM_STATE", "WM_STATE");
    // WM_STATE is set by the window manager; its first item is the state, so a window it never
    // managed counts as not minimised.
    return !values.empty() && values.front() == IconicState;
}

bool WindowManagerProbe::isViewable(WindowId window) const {
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped, so an unmapped frame makes a
    // mapped client window not viewable.
    return XGetWindowAttributes(m_display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

std::optional<WindowManagerProbe::WindowId> WindowManagerProbe::activeWindow() const {
    const auto values = property(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", "WINDOW");
    // A value of 0 is None, which also means that no window is active.
    return values.empty() || values.front() == 0 ? std::nullopt : std::optional(values.front());
}

void WindowManagerProbe::activate(WindowId window) {
    // The items are the source (pager), the time and the requester's active window, 0 for none.
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {sourcePager, CurrentTime, 0});
}

// Climbs parents until the next one is the root: for a window the window manager reparented this
// gives its frame, for an unmanaged one the window itself. A failed query or a parent of 0 ends
// the climb at the current window.
WindowManagerProbe::WindowId WindowManagerProbe::topLevelOf(WindowId window) const {
    const Window root = DefaultRootWindow(m_display);
    for (;;) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, window, &rootReturn, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

bool WindowManagerProbe::isStackedAbove(WindowId upper, WindowId lower) const {
    const Window upperTop = topLevelOf(upper);
    const Window lowerTop = topLevelOf(lower);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return false;
    // Bottom to top.
    Window* const end = children + count;
    const auto* upperAt = std::find(children, end, upperTop);
    const auto* lowerAt = std::find(children, end, lowerTop);
    const bool above = upperAt != end && lowerAt != end && upperAt > lowerAt;
    XFree(children);
    return above;
}

// A white 320 by 240 window at (40, 40) on a connection separate from the application's, so it
// belongs to another client. The full-screen state is set before mapping, where EWMH has a window
// manager read it; XSync waits until the server has handled the map, not until the window manager
// has managed the window.
ForeignWindow::ForeignWindow(Kind kind)
    : m_display(XOpenDisplay(nullptr))
    , m_window(0) {
    if (!m_display)
        return;
    const Window root = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, root, 40, 40, 320, 240, 0, 0,
                                   WhitePixel(m_display, DefaultScreen(m_display)));
    if (kind == Kind::fullScreen) {
        const Atom fullScreen = atom(m_display, "_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(m_display, m_window, atom(m_display, "_NET_WM_STATE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&fullScreen), 1);
    }
    XMapWindow(m_display, m_window);
    XSync(m_display, False);
}

// Nothing to undo when the display never opened; otherwise the window is destroyed before its
// connection closes.
ForeignWindow::~ForeignWindow() {
    if (!m_display)
        return;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

} // namespace parlino::testing
