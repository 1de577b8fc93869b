#include "XWindowProbe.h"

#include <stdexcept>

// Last: Xlib's macros (None, Bool, ...) clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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

unsigned long XWindowProbe::inputFocus() const {
    XSync(m_display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

std::vector<unsigned long> XWindowProbe::activeWindow() const {
    return property(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", "WINDOW");
}

void XWindowProbe::setActiveWindow(unsigned long window) {
    Window value = window;
    XChangeProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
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
    std::optional<bool> input;
    if (hints->flags & InputHint)
        input = hints->input != 0;
    XFree(hints);
    return input;
}

bool XWindowProbe::isOverrideRedirect(unsigned long window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.override_redirect;
}

int XWindowProbe::viewableWindowsOfType(const char* windowType) const {
    XSync(m_display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return 0;
    int found = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        const auto types = property(children[i], "_NET_WM_WINDOW_TYPE", "ATOM");
        if (!types.empty() && types.front() == atom(windowType))
            ++found;
    }
    if (children)
        XFree(children);
    return found;
}

void XWindowProbe::click(int x, int y) {
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

} // namespace parlino::testing
