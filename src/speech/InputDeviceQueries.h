#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace parlino {

// The facts about input devices that the transcription engine needs. Calls may block briefly
// (a round trip to the sound server); the engine runs them on a worker thread. Implementations
// are safe to call from any thread.
class InputDeviceQueries {
public:
    using DeviceID = std::uint32_t;

    virtual ~InputDeviceQueries() = default;

    // The device a recorder created for `preferredDeviceUID` records from: with a non-empty UID
    // that device when it is usable (no fallback), otherwise the default usable input device.
    virtual std::optional<DeviceID>
    usableInputDeviceID(const std::optional<QString>& preferredDeviceUID) const = 0;

    // Whether the device is connected over Bluetooth (classic or LE). False when it is gone or its
    // transport cannot be read.
    virtual bool isBluetooth(DeviceID device) const = 0;
};

} // namespace parlino
