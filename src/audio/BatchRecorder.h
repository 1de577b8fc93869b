#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace parlino {

// The batch path's recorder as the transcription engine drives it: 16 kHz mono float samples from
// one input device, an optional energy gate, a level meter, and samples handed out to the
// journal and at the end of a recording.
//
// Threading: the engine calls these operations one at a time (never two at once); the blocking
// ones (start, restartEngine, resumeCapture) are run on a worker thread so that the engine's
// executor stays free. The implementation guards what its own threads (capture, the delayed stop
// on the main thread) share with those calls.
class BatchRecorder {
public:
    // Receives the newest level values (at most 30, each 0...1); called on the main thread.
    using EnergyCallback = std::function<void(const std::vector<float>&)>;

    virtual ~BatchRecorder() = default;

    // Opens the input device and starts capture. Blocks until the first settling is done.
    // Throws ParlinoError (noMicrophoneHardware, microphoneUnavailable) or another Error.
    virtual void start() = 0;
    // Restarts capture on the held device with a fresh capture state; false when that failed or
    // nothing is held. Blocks.
    virtual bool restartEngine() = 0;
    // Prepares a kept recorder for a new recording (cancels the delayed stop, restarts a stopped
    // stream, resets the capture state with the warm-up). Never throws. Blocks.
    virtual void resumeCapture(EnergyCallback onEnergyUpdate) = 0;
    // Ends capture and drops the captured samples; releases the device at once or 1.5 s later.
    virtual void pauseCapture(bool stopImmediately) = 0;
    // Releases everything at once. Also done by the destructor.
    virtual void shutdown() = 0;

    // Ends capture and returns every sample of the recording; the device is released 1.5 s later
    // unless a resume comes first.
    virtual std::vector<float> harvestSamples() = 0;
    // The samples captured since the previous drain (all of them after a reset).
    virtual std::vector<float> drainJournalSamples() = 0;

    // Set on a fresh recorder before start().
    virtual void setOnEnergyUpdate(EnergyCallback onEnergyUpdate) = 0;

    // An audio configuration change made this recorder unusable for the next start.
    virtual bool engineConfigStale() const = 0;
    // Buffers accepted since the last reset.
    virtual int totalFrameCount() const = 0;
    // Some sample since the last reset had a magnitude above 1e-7.
    virtual bool hasReceivedNonZeroAudio() const = 0;
};

// Creates a recorder for one input device (nullopt or empty: the system default input).
using BatchRecorderFactory = std::function<std::shared_ptr<BatchRecorder>(
    bool skipSilence, const std::optional<QString>& preferredDeviceUID)>;

} // namespace parlino
