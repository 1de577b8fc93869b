#pragma once

#include <QtGui/qwindowdefs.h>

using Display = struct _XDisplay;

namespace parlino {

// Tells whether a window of this process holds the X input focus. Unlike QWindow::isActive, the
// answer is unchanged while another connection holds a keyboard grab (a grab only sends focus
// events; the focus itself stays), so it tells a grab from the user moving to another window.
//
// Main thread. Each question is one or a few round trips to the X server on a connection of its
// own. Without a display every answer is "holds the focus" (nothing to compare with).
class X11InputFocus {
public:
    X11InputFocus();
    ~X11InputFocus();
    X11InputFocus(const X11InputFocus&) = delete;
    X11InputFocus& operator=(const X11InputFocus&) = delete;

    // Whether the focus is `window` or one of its descendants.
    bool holdsFocus(WId window) const;

private:
    Display* m_display = nullptr;
};

} // namespace parlino
