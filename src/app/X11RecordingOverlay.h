#pragma once

#include "ui/RecordingOverlayPanel.h"

namespace parlino {

// The recording overlay's options on X11, besides its clock and motion preference:
// - focusedWindowFrame: the frame of the window the user works in (the window manager's active
//   window, else the input focus), asked on a connection of its own with its errors trapped;
//   a few round trips to the X server at each show.
// - setInputRegion: the Shape extension's input region of the overlay's window, set on Qt's own
//   connection so that it reaches the server after the window's creation (on a connection of its
//   own it could come first, and be lost, measured under Openbox with xcompmgr). Without the
//   extension the whole window keeps taking the mouse.
// - showOnEveryWorkspace: the workspace and stacking hints (see X11Workspaces.h).
// Without an X display both do nothing. Main thread.
RecordingOverlayPanel::Options x11RecordingOverlayOptions();

} // namespace parlino
