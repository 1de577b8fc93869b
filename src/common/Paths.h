#pragma once

#include <QString>

namespace parlino::paths {

// Parlino's data folder: $XDG_DATA_HOME/Parlino (default ~/.local/share/Parlino).
QString appDataDir();
// The recording journal's folder: <appDataDir>/Recovery.
QString recoveryDir();
// Downloaded recognition models: <appDataDir>/Models.
QString modelsDir();

// Parlino's state folder: $XDG_STATE_HOME/Parlino (default ~/.local/state/Parlino). A relative
// $XDG_STATE_HOME is ignored, as the base directory rules ask.
QString appStateDir();
// Crash reports waiting to be sent: <appStateDir>/CrashReports.
QString crashReportsDir();

// Creates `path` and its missing parents, and makes `path` itself private to the user (0700),
// also when it already existed. Returns false when it could not be created.
bool ensurePrivateDir(const QString& path);

} // namespace parlino::paths
