#include "app/SystemTranscriptionEngine.h"

#include "audio/DeviceDiagnostics.h"
#include "audio/RecordingJournal.h"
#include "platform/pulse/AudioBufferRecorder.h"
#include "platform/pulse/AudioDeviceHelper.h"
#include "speech/InputDeviceQueries.h"
#include "speech/TranscriptionEngine.h"

namespace parlino {
namespace {

// The engine's device questions, answered by the sound server (blocking round trips, any thread).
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

} // namespace

std::shared_ptr<TranscriptionEngine> makeSystemTranscriptionEngine() {
    return TranscriptionEngine::create({
        .clock = systemClock(),
        .makeRecorder = audioBufferRecorderFactory(),
        .openJournal = []() -> std::unique_ptr<JournalWriter> {
            return std::make_unique<RecordingJournal>();
        },
        .inputDevices = std::make_shared<SoundServerInputDevices>(),
    });
}

} // namespace parlino
