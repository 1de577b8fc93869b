/*
 * Answers focus questions on its own Xlib connection, opened once in the constructor and closed in
 * the destructor. A failed open leaves the connection null, and then every answer is true.
 */
#include "app/X11InputFocus.h"

#include <X11/Xlib.h>

namespace parlino {

namespace {

// Bounds the walk up the window tree; real trees are a handful of levels deep.
constexpr int maxTreeDepth = 32;

} // namespace

X11InputFocus::X11InputFocus()
    : m_display(XOpenDisplay(nullptr)) {}

X11InputFocus::~X11InputFocus() {
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11InputFocus::holdsFocus(WId window) const {
    if (!m_display)
        return true;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(m_display, &focus, &revertTo);
    // Climbs from the focused window through its parents, since the focus may sit on a descendant
    // of our window. Depth is capped at maxTreeDepth levels.
    for (int depth = 0; depth < maxTreeDepth; ++depth) {
        if (focus == Window(window))
            return true;
        if (focus == None || focus == PointerRoot)
            return false;
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, focus, &root, &parent, &children, &count))
            return false;
        // Only the parent is needed, so the child list is freed at once.
        if (children)
            XFree(children);
        // Reaching the root without meeting our window means the focus is on a window outside
        // ours.
        if (parent == None || parent == root)
            return false;
        focus = parent;
    }
    return false;
}

} // namespace parlino
