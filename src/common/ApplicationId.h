#pragma once

namespace parlino {

// The application's id in reverse-DNS form: the D-Bus name of the running instance, the name of
// the installed desktop entry, icon and AppStream metadata, and the desktop file name windows are
// matched to. Given by the build (PARLINO_APPLICATION_ID in the top CMakeLists.txt), which also
// names the installed files after it.
inline constexpr char applicationId[] = PARLINO_APPLICATION_ID;

} // namespace parlino
