#pragma once

#include "control/SystemServices.h"

#include <QDBusConnection>

#include <memory>

namespace parlino {

// The Linux implementations of the controller's desktop services.
struct DesktopServices {
    std::unique_ptr<InputDeviceList> inputDevices;
    std::unique_ptr<MicrophoneAccess> microphoneAccess;
    std::unique_ptr<SystemNotifications> systemNotifications;
    std::unique_ptr<SoundSettingsLauncher> soundSettings;
};

// Main thread, after the QGuiApplication exists. Wake is watched on `systemBus` when it is
// connected; the other services need no bus.
DesktopServices makeDesktopServices(QDBusConnection systemBus = QDBusConnection::systemBus());

} // namespace parlino
