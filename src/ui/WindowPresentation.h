#pragma once

#include <functional>

class QWindow;

namespace parlino {

// Moves a shown window onto the workspace (virtual desktop) the user is on and restores it there
// when the window manager holds it minimised; the window system's part, which Qt does not cover
// or covers only as far as Qt has seen the window minimised. May do nothing (no window manager,
// or one without workspaces).
using BringToCurrentWorkspace = std::function<void(QWindow& window)>;

// Brings an application window that exists once back to the user, however they left it: shown
// when it was closed, restored when it was minimised, moved to the current workspace when it was
// left on another one, and (with `activate`) raised and given the focus. Main thread.
enum class Activation { activate, keepFocus };
void bringWindowBack(QWindow& window, const BringToCurrentWorkspace& bringToCurrentWorkspace,
                     Activation activation);

} // namespace parlino
