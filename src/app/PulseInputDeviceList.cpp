#include "app/PulseInputDeviceList.h"

#include "platform/pulse/AudioDeviceHelper.h"

namespace parlino {

QList<AudioDeviceHelper::InputDevice> PulseInputDeviceList::availableInputDevices() const {
    const auto devices = AudioDeviceHelper::availableInputDevices();
    return QList<AudioDeviceHelper::InputDevice>(devices.begin(), devices.end());
}

std::optional<std::uint32_t> PulseInputDeviceList::defaultUsableInputDeviceID() const {
    return AudioDeviceHelper::defaultUsableInputDeviceID();
}

void PulseInputDeviceList::observeDeviceChanges(std::function<void()> onChange) {
    AudioDeviceHelper::observeDeviceChanges(std::move(onChange));
}

} // namespace parlino
