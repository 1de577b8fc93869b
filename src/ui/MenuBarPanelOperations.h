#pragma once

#include "control/HotkeyBackend.h"

#include <functional>

namespace parlino {

class SoundSettingsLauncher;

// What the tray panel calls besides the controller's own operations: the start-up and permission
// operations, the windows and the desktop. Handed in by the application (or by tests, with
// recorders). Each is called on the main thread and returns at once. An empty operation hides the
// control that would call it, so the panel never offers what the application cannot do.
struct MenuBarPanelOperations {
    // Loads the selected model, downloading it first when it is missing.
    std::function<void()> loadSelectedModel;
    // Tries to register the global shortcut again; says why it failed.
    std::function<HotkeyGrabResult()> requestHotkeyPermissions;
    // Reads the list of microphones again (before "Retry" starts a recording).
    std::function<void()> refreshMicrophones;
    // Registers the stored shortcut; called when the panel opens while it is not registered.
    std::function<void()> applyHotkeyFromSettings;
    // The desktop's sound settings; null or unavailable hides the links to them.
    SoundSettingsLauncher* soundSettings = nullptr;
    std::function<void()> openSettingsWindow;
    std::function<void()> openSupport;
    std::function<void()> quit;
};

} // namespace parlino
