#pragma once

#include "audio/LiveAudioSource.h"
#include "platform/pulse/PulseRecordStream.h"

#include <memory>
#include <mutex>

namespace parlino {

// The live transcriber's microphone on the sound server: a 16 kHz mono float record stream on
// the shared connection, opened by name on the source it was asked for (or the default usable
// input) and never moved to another one.
//
// Threading: startRecording and stopRecording block (bounded) and must not run on the engine
// thread; samples are delivered on the engine thread.
class PulseLiveAudioSource final : public LiveAudioSource,
                                   private pulse::PulseRecordStream::Listener {
public:
    PulseLiveAudioSource() = default;
    ~PulseLiveAudioSource() override;

    // Throws ParlinoError: noMicrophoneHardware when no device is named and no usable input
    // exists; microphoneUnavailable when the server cannot be reached, the device is gone or
    // unusable, or the stream cannot be opened on it.
    void startRecording(std::optional<DeviceID> device, SampleCallback onSamples) override;
    void stopRecording() override;

private:
    void onCaptureBuffer(std::span<const float> samples) override;
    void onStreamEvent(Event event, const QString& detail) override;

    std::mutex m_mutex;
    SampleCallback m_onSamples; // written before the stream opens, read on the engine thread
    std::unique_ptr<pulse::PulseRecordStream> m_stream;
};

} // namespace parlino
