#include "platform/x11/X11FocusedWindow.h"

#include "platform/x11/X11WindowProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QByteArray>
#include <QList>

namespace parlino::x11 {
namespace {

// A window manager nests client windows a few levels deep at most.
constexpr int maxAncestors = 16;

Window activeWindow(Display* display) {
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active == None)
        return None;
    return readFirstItem32(display, DefaultRootWindow(display), active, XA_WINDOW).value_or(None);
}

std::optional<WindowClass> classOfWindowOrAncestor(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    for (int depth = 0; depth < maxAncestors && window != None && window != root; ++depth) {
        // "instance\0class\0", in Latin-1 (ICCCM).
        const QByteArray value = readWindowProperty(display, window, XA_WM_CLASS, XA_STRING, 256);
        if (!value.isEmpty()) {
            const QList<QByteArray> parts = value.split('\0');
            return WindowClass{QString::fromLatin1(parts.value(0)),
                               QString::fromLatin1(parts.value(1))};
        }
        Window treeRoot = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &treeRoot, &parent, &children, &childCount))
            return std::nullopt; // the window is gone
        if (children)
            XFree(children);
        window = parent;
    }
    return std::nullopt;
}

// The window itself when it is a child of the root, else its ancestor that is; None when the
// window is gone or is the root.
Window topLevelOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    for (int depth = 0; depth < maxAncestors && window != None && window != root; ++depth) {
        Window treeRoot = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &treeRoot, &parent, &children, &childCount))
            return None; // the window is gone
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return None;
}

Window inputFocus(Display* display) {
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    return focus == PointerRoot ? None : focus;
}

// The geometry of the window's top-level window, when that is viewable.
std::optional<QRect> topLevelFrame(Display* display, Window window) {
    const Window topLevel = topLevelOf(display, window);
    if (topLevel == None)
        return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, topLevel, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    // A child of the root: its position is already in the root's coordinates.
    return QRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                 attributes.height + 2 * attributes.border_width);
}

} // namespace

std::optional<QRect> focusedWindowFrame(Display* display) {
    if (const Window active = activeWindow(display))
        if (auto frame = topLevelFrame(display, active))
            return frame;
    return topLevelFrame(display, inputFocus(display));
}

std::optional<WindowClass> focusedWindowClass(Display* display) {
    if (const Window active = activeWindow(display))
        if (auto found = classOfWindowOrAncestor(display, active))
            return found;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus == None || focus == PointerRoot)
        return std::nullopt;
    return classOfWindowOrAncestor(display, focus);
}

} // namespace parlino::x11
