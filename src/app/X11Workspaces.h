#pragma once

class QWindow;

namespace parlino {

// The workspaces (virtual desktops) of an EWMH window manager, for the application's own windows.
// They speak on Qt's own X connection, so that each request reaches the server after the
// window's creation and mapping. Without an X display, or without a window manager that keeps
// workspaces, they change nothing. Main thread; each makes a round trip or two to the X server.

// Moves a managed window that is on another workspace onto the one the user is on (a request to
// the window manager, _NET_WM_DESKTOP; a window on every workspace stays there), and restores it
// there when the window manager holds it iconified (minimised): the window is mapped again, as a
// client restores an iconic window.
void bringToCurrentWorkspace(QWindow& window);

// Asks for the window on every workspace and above ordinary windows (_NET_WM_DESKTOP 0xFFFFFFFF,
// _NET_WM_STATE_STICKY and _NET_WM_STATE_ABOVE), as the window manager reads them when the window
// is mapped. Creates the native window; call before it is first shown.
void showOnEveryWorkspace(QWindow& window);

} // namespace parlino
