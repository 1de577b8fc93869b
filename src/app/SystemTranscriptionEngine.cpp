#include "app/SystemTranscriptionEngine.h"

#include "audio/RecordingJournal.h"
#include "platform/pulse/AudioBufferRecorder.h"
#include "platform/pulse/SoundServerInputDevices.h"
#include "speech/TranscriptionEngine.h"

namespace parlino {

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
