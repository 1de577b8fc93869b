#pragma once

namespace parlino {

// The application's id in reverse-DNS form: the D-Bus name of the running instance, the name of
// the installed desktop entry, icon and AppStream metadata, and the desktop file name windows are
// matched to. The build names the installed files after the same id (PARLINO_APPLICATION_ID in the
// top CMakeLists.txt); the tests of the installation and of the autostart entry pin both.
inline constexpr char applicationId[] = "com.parlinoapp.Parlino";

} // namespace parlino
