/*
 * Builds the Linux set of desktop services in one place. Only the notifications object takes the
 * system bus, which is moved into it; the other services are built with their defaults.
 */
#include "app/DesktopServices.h"

#include "app/DesktopNotifications.h"
#include "app/PulseInputDeviceList.h"
#include "app/PulseMicrophoneAccess.h"
#include "app/SoundSettingsProgram.h"

namespace parlino {

DesktopServices makeDesktopServices(QDBusConnection systemBus) {
    DesktopServices services;
    services.inputDevices = std::make_unique<PulseInputDeviceList>();
    services.microphoneAccess = std::make_unique<PulseMicrophoneAccess>();
    services.systemNotifications = std::make_unique<DesktopNotifications>(std::move(systemBus));
    services.soundSettings = std::make_unique<SoundSettingsProgram>();
    return services;
}

} // namespace parlino
