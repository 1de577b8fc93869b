/*
 * Wraps one Xlib connection per object, and each constructor throws when no display opens, so the
 * other methods use the connection unchecked. XWindowProbe reads focus, root properties, hints,
 * attributes and input shapes as an outside client, and injects pointer input through XTest.
 * ClickTargetWindow maps a plain top-level window on its own connection and collects the
 * first-button presses delivered to it. Calls whose answer must reflect earlier requests call
 * XSync first, so the server has handled everything already queued.
 */
#include "XWindowProbe.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <stdexcept>

// Last: Xlib's macros (None, Bool, ...) clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace parlino::testing {

XWindowProbe::XWindowProbe()
    : m_display(XOpenDisplay(nullptr)) {
    if (!m_display)
        throw std::runtime_error("no X display (DISPLAY unset or unreachable)");
}

XWindowProbe::~XWindowProbe() {
    XCloseDisplay(m_display);
}

unsigned long XWindowProbe::atom(const char* name) const {
    return XInternAtom(m_display, name, False);
}

unsigned long XWindowProbe::selectionOwner(const char* name) const {
    return XGetSelectionOwner(m_display, atom(name));
}

unsigned long XWindowProbe::inputFocus() const {
    // Waits until the server has handled this connection's earlier requests, such as injected
    // clicks, before asking.
    XSync(m_display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

std::vector<unsigned long> XWindowProbe::activeWindow() const {
    return property(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", "WINDOW");
}

void XWindowProbe::setActiveWindow(const std::vector<unsigned long>& window) {
    const Window root = DefaultRootWindow(m_display);
    if (window.empty()) {
        XDeleteProperty(m_display, root, atom("_NET_ACTIVE_WINDOW"));
    } else {
        // Copied into a Window because format-32 data is passed to Xlib as longs; one WINDOW item
        // replaces the old value.
        Window value = window.front();
        XChangeProperty(m_display, root, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    }
    XSync(m_display, False);
}

std::vector<unsigned long> XWindowProbe::property(unsigned long window, const char* name,
                                                  const char* type) const {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // Reads at most 64 items, since offset and length count 32-bit units. A missing property, or
    // one of another type, yields no items, so the result stays empty.
    if (XGetWindowProperty(m_display, window, atom(name), 0, 64, False, atom(type), &actualType,
                           &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items over as longs.
        if (format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

std::optional<bool> XWindowProbe::inputHint(unsigned long window) const {
    XWMHints* hints = XGetWMHints(m_display, window);
    if (!hints)
        return std::nullopt;
    // Hints without the InputHint flag give an empty result, the same as no hints at all.
    std::optional<bool> input;
    if (hints->flags & InputHint)
        input = hints->input != 0;
    XFree(hints);
    return input;
}

bool XWindowProbe::isOverrideRedirect(unsigned long window) const {
    XWindowAttributes attributes;
    // A failed attribute query counts as not override-redirect.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.override_redirect;
}

int XWindowProbe::viewableWindowsOfType(const char* windowType) const {
    XSync(m_display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are counted. Windows that are not viewable are skipped
    // before their property is read.
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return 0;
    int found = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        const auto types = property(children[i], "_NET_WM_WINDOW_TYPE", "ATOM");
        // Only the first listed type is compared, so a window listing `windowType` second is not
        // counted.
        if (!types.empty() && types.front() == atom(windowType))
            ++found;
    }
    if (children)
        XFree(children);
    return found;
}

std::vector<XWindowProbe::Rectangle> XWindowProbe::inputShape(unsigned long window) const {
    XSync(m_display, False);
    int count = 0;
    int ordering = 0;
    // When nothing comes back, count stays 0 and the result is empty; the array is freed only when
    // one was returned.
    XRectangle* rectangles = XShapeGetRectangles(m_display, window, ShapeInput, &count, &ordering);
    std::vector<Rectangle> shape;
    for (int i = 0; i < count; ++i)
        shape.push_back(
            {rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height});
    if (rectangles)
        XFree(rectangles);
    return shape;
}

void XWindowProbe::movePointer(int x, int y) {
    // Screen -1 means the pointer's current screen. The sync makes the move take effect before the
    // caller goes on.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XSync(m_display, False);
}

void XWindowProbe::click(int x, int y, unsigned button) {
    // Moves first so the press lands at x, y. Press and release go out together, and XSync waits
    // until the server has handled them.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

void XWindowProbe::drag(int fromX, int fromY, int toX, int toY, int steps) {
    XTestFakeMotionEvent(m_display, -1, fromX, fromY, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    // Integer steps: dragging from (0,0) to (100,50) in 10 steps puts step 3 at (30,15), and step
    // 10 lands exactly on the target. With steps of 0 or less no motion is sent, so the release
    // happens at the start.
    for (int step = 1; step <= steps; ++step)
        XTestFakeMotionEvent(m_display, -1, fromX + (toX - fromX) * step / steps,
                             fromY + (toY - fromY) * step / steps, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

ClickTargetWindow::ClickTargetWindow(int x, int y, int width, int height)
    : m_display(XOpenDisplay(nullptr)) {
    if (!m_display)
        throw std::runtime_error("no X display (DISPLAY unset or unreachable)");
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), x, y, unsigned(width),
                                   unsigned(height), 0, BlackPixel(m_display, screen),
                                   WhitePixel(m_display, screen));
    // Where it was asked to be, also under a window manager that places windows itself.
    XSizeHints hints{};
    // USPosition and USSize mark the geometry as user-given, which a window manager keeps instead
    // of placing the window itself.
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(m_display, m_window, &hints);
    // StructureNotifyMask brings the MapNotify awaited below; ButtonPressMask feeds presses().
    XSelectInput(m_display, m_window, ButtonPressMask | StructureNotifyMask);
    XMapWindow(m_display, m_window);
    XSync(m_display, False);
    // Bounded: it limits a failure, it times nothing.
    XEvent event;
    // Polls every 20 ms for up to 10 s. XCheckWindowEvent never blocks, and other structure events
    // it removes on the way are dropped.
    for (int waitedMs = 0; waitedMs < 10000; waitedMs += 20) {
        while (XCheckWindowEvent(m_display, m_window, StructureNotifyMask, &event))
            if (event.type == MapNotify)
                return;
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    // Records the failure without throwing, so the test continues and reports it.
    ADD_FAILURE() << "the click target window was not mapped";
}

ClickTargetWindow::~ClickTargetWindow() {
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

std::vector<ClickTargetWindow::Point> ClickTargetWindow::presses() {
    // Syncs so that presses injected earlier are queued. Presses of other buttons are dropped, and
    // m_presses keeps growing, so each call returns every press so far.
    XSync(m_display, False);
    XEvent event;
    while (XCheckWindowEvent(m_display, m_window, ButtonPressMask, &event))
        if (event.xbutton.button == Button1)
            m_presses.push_back({event.xbutton.x_root, event.xbutton.y_root});
    return m_presses;
}

} // namespace parlino::testing
