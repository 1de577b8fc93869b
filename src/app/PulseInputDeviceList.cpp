/*
 * Forwards each InputDeviceList call to the static functions of AudioDeviceHelper. The class keeps
 * no state of its own.
 */
#include "app/PulseInputDeviceList.h"

#include "platform/pulse/AudioDeviceHelper.h"

namespace parlino {

std::optional<QList<AudioDeviceHelper::InputDevice>>
PulseInputDeviceList::availableInputDevices() const {
    const auto devices = AudioDeviceHelper::listedInputDevices();
    if (!devices)
        return std::nullopt;
    // Copies the helper's devices into a QList. A missing list stays nullopt, which is distinct
    // from an empty one.
    return QList<AudioDeviceHelper::InputDevice>(devices->begin(), devices->end());
}

std::optional<std::uint32_t> PulseInputDeviceList::defaultUsableInputDeviceID() const {
    return AudioDeviceHelper::defaultUsableInputDeviceID();
}

void PulseInputDeviceList::observeDeviceChanges(std::function<void()> onChange) {
    AudioDeviceHelper::observeDeviceChanges(std::move(onChange));
}

} // namespace parlino
