/*
 * Decides whether a recorder is really delivering audio by polling its frame counter and its
 * non-zero-audio flag on the given clock, and logs the counters when it is not.
 */
#include "speech/batch/RecorderHealthCheck.h"

#include "common/Logging.h"

namespace parlino {
namespace {

void logFailedCheck(int initialFrames, int finalFrames, int growthEvents, bool audioLive) {
    qCWarning(lcAudio,
              "Recorder health check failed: initialFrames=%d, finalFrames=%d, growthEvents=%d, "
              "audioLive=%s",
              initialFrames, finalFrames, growthEvents, audioLive ? "true" : "false");
}

} // namespace

QCoro::Task<bool> recorderHasHealthyInputFlow(std::shared_ptr<const BatchRecorder> recorder,
                                              Clock& clock, std::optional<int> maxSteps,
                                              std::optional<int> minFrames) {
    const int steps = maxSteps.value_or(kHealthCheckDefaultPolls);
    const int minimum = minFrames.value_or(kHealthCheckDefaultMinFrames);
    const int initial = recorder->totalFrameCount();
    int last = initial;
    int growth = 0;
    bool live = false;

    // Zero or negative steps fail at once, without sleeping, but still log the counters.
    if (steps <= 0) {
        logFailedCheck(initial, initial, 0, recorder->hasReceivedNonZeroAudio());
        co_return false;
    }
    for (int step = 0; step < steps; ++step) {
        co_await clock.sleep(kHealthCheckPollInterval);
        const int frames = recorder->totalFrameCount();
        // growth counts polls that saw the counter rise, not how many frames arrived.
        if (frames > last)
            ++growth;
        last = frames;
        live = recorder->hasReceivedNonZeroAudio();
        // Example with the default minimum of 2: initial 0, poll one sees 1 frame, poll two sees 3
        // frames; growth is 2, so the check passes if the audio is live. With initial 10 and 12
        // frames at the first poll, 12 - 10 >= 2 passes at once.
        if (live && frames >= minimum && (growth >= 2 || frames - initial >= minimum))
            co_return true;
    }
    logFailedCheck(initial, last, growth, live);
    co_return false;
}

} // namespace parlino
