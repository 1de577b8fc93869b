#pragma once

#include "ui/RecordingOverlayPanel.h"

namespace parlino {

// The recording overlay's options on X11, besides its clock:
// - reduceMotion: whether the desktop has animations turned off (reducesMotion), read anew at each
//   call from the display's XSETTINGS manager (Gtk/EnableAnimations) and the user's kdeglobals
//   (AnimationDurationFactor): two round trips to the X server and a small file's read.
// - focusedWindowFrame: the frame of the window the user works in (the window manager's active
//   window, else the input focus): a few round trips to the X server at each show.
// Both ask the X server on a connection of their own, its errors trapped.
// - setInputRegion: the Shape extension's input region of the overlay's window, set on Qt's own
//   connection so that it reaches the server after the window's creation (on a connection of its
//   own it could come first, and be lost, measured under Openbox with xcompmgr). Without the
//   extension the whole window keeps taking the mouse.
// - showOnEveryWorkspace: the workspace and stacking hints (see X11Workspaces.h).
// Without an X display only kdeglobals counts for the motion, and the others do nothing.
// Main thread.
RecordingOverlayPanel::Options x11RecordingOverlayOptions();

} // namespace parlino
