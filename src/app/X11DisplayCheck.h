#pragma once

#include <QString>

#include <optional>

namespace parlino {

// Whether the X display that $DISPLAY names can be opened, asked before the application object
// exists (Qt aborts the process when its platform cannot start). Returns nothing when it can,
// otherwise the line to print: that Parlino needs an X11 session, naming the display it tried.
//
// Any thread. Opens and closes a connection of its own; blocks for as long as connecting takes
// (a display across the network can take the system's TCP connect time-out).
std::optional<QString> x11DisplayProblem();

} // namespace parlino
