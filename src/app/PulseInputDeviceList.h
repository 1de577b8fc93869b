#pragma once

#include "control/SystemServices.h"

namespace parlino {

// The sound server's inputs through the PulseAudio device helper. Queries block like the
// helper's (a few bounded round trips); the change listener is the process's only one.
class PulseInputDeviceList final : public InputDeviceList {
public:
    std::optional<QList<AudioDeviceHelper::InputDevice>> availableInputDevices() const override;
    std::optional<std::uint32_t> defaultUsableInputDeviceID() const override;
    void observeDeviceChanges(std::function<void()> onChange) override;
};

} // namespace parlino
