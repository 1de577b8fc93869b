#pragma once

#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/X11Windows.h"

#include <optional>

namespace parlino::testing {

// Clicks Parlino's tray icon as a user does and waits until Parlino has received the click (its
// log says "Tray icon clicked"); false when no click reached it.
//
// The click waits for what makes it count: Parlino's start-up work done, so that its loop takes
// the click at once, and the icon placed where the click reaches it (the tray host embeds and
// places an icon a while after it appears). A click that Parlino still has not received after a
// while is made again: the tray host moved the icon meanwhile, or the press came within a double
// click's time of the previous one.
bool clickTrayIcon(const X11Windows& display, ParlinoProcess& parlino);

// Opens Parlino's tray menu as a user does (the third button on the tray icon) and returns the
// menu's window once it shows; none when it did not show. Waits for what makes the click count,
// as clickTrayIcon does.
std::optional<X11Windows::WindowId> openTrayMenu(const X11Windows& display,
                                                 ParlinoProcess& parlino);

} // namespace parlino::testing
