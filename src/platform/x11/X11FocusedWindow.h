#pragma once

#include "control/DeliveryPlatform.h"

#include <QRect>

#include <optional>

using Display = struct _XDisplay;

namespace parlino::x11 {

// The WM_CLASS of the window the user works in: the window manager's _NET_ACTIVE_WINDOW, else
// the window with the input focus, walking up to the first ancestor that has a WM_CLASS.
// Nothing when no window has the focus or the window vanished meanwhile (the caller traps the
// display's errors). Blocking: a few round trips to the X server.
std::optional<WindowClass> focusedWindowClass(Display* display);

// Where the window the user works in lies (the same window: _NET_ACTIVE_WINDOW, else the input
// focus), in the root window's pixels: the geometry of its top-level window, which is the window
// manager's frame around it when there is one. Nothing when no window has the focus, it is not
// viewable or it vanished meanwhile (the caller traps the display's errors). Blocking: a few
// round trips to the X server.
std::optional<QRect> focusedWindowFrame(Display* display);

} // namespace parlino::x11
