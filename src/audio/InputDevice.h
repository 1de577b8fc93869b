#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>

namespace parlino::AudioDeviceHelper {

// An input device as the settings list it. On PulseAudio: the source's index (valid while the
// source exists), its name (persistent across restarts and re-plugging) and its description.
struct InputDevice {
    std::uint32_t id = 0;
    QString uid;  // "" when the source reports no name
    QString name; // "" when the source reports no description

    friend bool operator==(const InputDevice&, const InputDevice&) = default;
};

inline size_t qHash(const InputDevice& device, size_t seed = 0) {
    return qHashMulti(seed, device.id, device.uid, device.name);
}

} // namespace parlino::AudioDeviceHelper
