#pragma once

#include "audio/LiveAudioSource.h"

#include <memory>
#include <optional>

namespace parlino {

// The live transcriber's audio source pinned to the input device the user chose: every call is
// forwarded to `base`; a recording started without naming a device records from the pinned one,
// a device named explicitly is used as named.
class PinnedInputAudioProcessor final : public LiveAudioSource {
public:
    PinnedInputAudioProcessor(std::unique_ptr<LiveAudioSource> base,
                              std::optional<DeviceID> pinnedInputDeviceID)
        : m_base(std::move(base))
        , m_pinnedInputDeviceID(pinnedInputDeviceID) {}

    void startRecording(std::optional<DeviceID> device, SampleCallback onSamples) override {
        m_base->startRecording(device ? device : m_pinnedInputDeviceID, std::move(onSamples));
    }
    void stopRecording() override { m_base->stopRecording(); }

    std::optional<DeviceID> pinnedInputDeviceID() const { return m_pinnedInputDeviceID; }

private:
    std::unique_ptr<LiveAudioSource> m_base;
    std::optional<DeviceID> m_pinnedInputDeviceID;
};

} // namespace parlino
