#pragma once

#include <QString>

namespace parlino::paths {

// Parlino's data folder: $XDG_DATA_HOME/Parlino (default ~/.local/share/Parlino).
QString appDataDir();
// The recording journal's folder: <appDataDir>/Recovery.
QString recoveryDir();
// Downloaded recognition models: <appDataDir>/Models.
QString modelsDir();

// Creates `path` and its missing parents, and makes `path` itself private to the user (0700),
// also when it already existed. Returns false when it could not be created.
bool ensurePrivateDir(const QString& path);

} // namespace parlino::paths
