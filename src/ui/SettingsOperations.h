#pragma once

#include "control/HotkeyBackend.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace parlino {

class SoundSettingsLauncher;

// What the settings window calls besides the settings store: the controller's start-up, shortcut
// and model operations and the desktop. Handed in by the application (or by tests, with
// recorders). Each is called on the main thread and returns at once. An empty operation hides or
// disables the control that would call it.
struct SettingsOperations {
    // Registers the stored shortcut; says how the registration ended.
    std::function<HotkeyGrabResult()> applyHotkeyFromSettings;
    // Tries to register the global shortcut again and, when it works, continues the start-up;
    // says how the registration ended.
    std::function<HotkeyGrabResult()> requestHotkeyPermissions;
    // Reads the list of microphones again.
    std::function<void()> refreshMicrophones;
    // Loads the selected model from what is on disk (never downloads).
    std::function<void()> loadModel;
    // Loads the selected model, downloading it first when it is missing.
    std::function<void()> loadSelectedModel;
    // Tells the controller that a shortcut capture is open (true) or over (false); while it is
    // open nothing registers the global shortcut again. False when the controller refuses to
    // open one (a dictation is starting, recording or stopping).
    std::function<bool(bool)> setShortcutCaptureActive;
    // Why a captured shortcut cannot be used (the message to show), or nothing when it can.
    // Empty: every captured shortcut is taken.
    std::function<std::optional<QString>(int keyCode, std::uint32_t modifiers)> shortcutRefusal;
    // The desktop's sound settings; null or unavailable hides the links to them.
    SoundSettingsLauncher* soundSettings = nullptr;
};

} // namespace parlino
