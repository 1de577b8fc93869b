#pragma once

namespace parlino {

// Runs Parlino: the controller with its global shortcut, and the tray icon that shows the
// controller's status. Returns the process's exit code.
int runApplication(int argc, char** argv);

} // namespace parlino
