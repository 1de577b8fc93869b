#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace parlino {

// The audio-capture source that the live transcriber records through: the sound server's input
// in the application, a sound file in tests and benchmarks.
class LiveAudioSource {
public:
    // An input device as the device queries name it (on PulseAudio: a source index).
    using DeviceID = std::uint32_t;
    // Receives captured 16 kHz mono float samples, in order, on the source's own capture thread.
    // Must not block; it must not call back into the source.
    using SampleCallback = std::function<void(std::span<const float> samples)>;

    virtual ~LiveAudioSource() = default;

    // Starts capture from `device`, or from the source's own default when none is named, and
    // delivers samples to `onSamples` until stopRecording(). Blocking (bounded); callable once.
    // Throws Error when capture cannot start; whatever it had opened is released by then.
    virtual void startRecording(std::optional<DeviceID> device, SampleCallback onSamples) = 0;

    // Ends capture and releases the device. When it returns, `onSamples` is not running and is
    // never called again. Blocking (bounded); idempotent; also done by the destructor.
    virtual void stopRecording() = 0;
};

// Creates a fresh, not yet started source for one live recording.
using LiveAudioSourceFactory = std::function<std::unique_ptr<LiveAudioSource>()>;

} // namespace parlino
