#pragma once

#include "audio/DeviceDiagnostics.h"
#include "platform/pulse/AudioDeviceHelper.h"
#include "speech/InputDeviceQueries.h"

namespace parlino {

// The sound server's input devices as the transcription engine queries them. Each call is a few
// blocking round trips to the server (AudioDeviceHelper); the engine makes them on a worker.
class SoundServerInputDevices final : public InputDeviceQueries {
public:
    std::optional<DeviceID>
    usableInputDeviceID(const std::optional<QString>& preferredDeviceUID) const override {
        return AudioDeviceHelper::usableInputDeviceID(preferredDeviceUID);
    }

    bool isBluetooth(DeviceID device) const override {
        return transport::isBluetooth(AudioDeviceHelper::transportType(device));
    }
};

} // namespace parlino
