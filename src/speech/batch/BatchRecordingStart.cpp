// The batch recording start of TranscriptionEngine: reuse of the kept recorder, fresh attempts per
// device candidate, and the Bluetooth allowances.
#include "speech/TranscriptionEngine.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/ParlinoError.h"
#include "speech/batch/RecorderHealthCheck.h"

#include <array>
#include <chrono>
#include <vector>

namespace parlino {
namespace {

using namespace std::chrono_literals;

// One attempt per entry and device candidate; a zero wait is skipped.
constexpr std::array kAttemptWaits{0ms, 1500ms, 2500ms};
// Three attempts per candidate with waits of 0, 1.5 and 2.5 s, so one candidate costs at least 4 s
// of waiting before it is given up; a preferred device plus the default allow up to six attempts.
constexpr int kAttemptsPerCandidate = static_cast<int>(kAttemptWaits.size());
constexpr auto kPauseAfterDroppingKeptRecorder = 400ms;
// The kept recorder gets three health polls and needs at least one frame; fresh attempts use
// recorderHasHealthyInputFlow's own defaults instead.
constexpr int kKeptRecorderHealthPolls = 3;
constexpr int kKeptRecorderMinFrames = 1;
// A Bluetooth headset's input link may still be negotiating: it delivers zero-filled buffers, or
// none at all for a while.
constexpr auto kBluetoothWaitBeforeRestart = 2s;
// On a Bluetooth input, one counted frame is enough to accept a recorder whose health check
// failed, since its buffers may be zero-filled while the link negotiates.
constexpr int kBluetoothMinFrames = 1;

// nullopt is the system default candidate, so it is logged as "default".
QString deviceLabel(const std::optional<QString>& deviceUID) {
    return deviceUID ? *deviceUID : QStringLiteral("default");
}

// For example, 1500ms gives "1.5 seconds".
QString secondsText(std::chrono::milliseconds delay) {
    return QStringLiteral("%1 seconds").arg(std::chrono::duration<double>(delay).count());
}

} // namespace

// The journal is opened before any recorder starts; if every fresh attempt fails,
// startFreshRecorder deletes it again.
QCoro::Task<>
TranscriptionEngine::startBatchRecording(bool skipSilence,
                                         std::optional<QString> preferredDeviceUID,
                                         BatchRecorder::EnergyCallback onEnergyUpdate) {
    co_await startJournaling();
    if (m_audioRecorder.recorder) {
        const bool reused = co_await reuseKeptRecorder(onEnergyUpdate);
        if (reused)
            co_return;
    }
    co_await startFreshRecorder(skipSilence, std::move(preferredDeviceUID),
                                std::move(onEnergyUpdate));
}

// True when the kept recorder captures again; otherwise it has been dropped and shut down.
QCoro::Task<bool>
TranscriptionEngine::reuseKeptRecorder(BatchRecorder::EnergyCallback onEnergyUpdate) {
    // A copy, because the executor is given up at each await and another operation may replace
    // m_audioRecorder meanwhile.
    const KeptRecorder kept = m_audioRecorder;
    // A stale recorder is not resumed at all; it goes straight to being dropped.
    if (kept.recorder->engineConfigStale()) {
        qCInfo(lcAudio, "Cached audio engine is stale, creating fresh engine");
    } else {
        co_await onIoLane([recorder = kept.recorder, onEnergyUpdate] {
            recorder->resumeCapture(onEnergyUpdate);
        });
        const bool healthy = co_await recorderHasHealthyInputFlow(
            kept.recorder, m_clock, kKeptRecorderHealthPolls, kKeptRecorderMinFrames);
        if (healthy) {
            qCInfo(lcAudio, "Reusing cached audio engine for recording");
            co_return true;
        }
        // Frames arrived but did not pass the health check; the Bluetooth query runs only in that
        // case because of the short-circuit.
        if (kept.recorder->totalFrameCount() >= kBluetoothMinFrames &&
            co_await isBluetoothInput(kept.deviceUID)) {
            qCInfo(lcAudio, "Reusing cached BT engine despite zero-filled buffers — HFP still "
                            "negotiating");
            co_return true;
        }
        qCWarning(lcAudio, "Cached audio engine no longer healthy, creating fresh engine");
    }
    // Cleared only if no other operation replaced the kept recorder while this one waited.
    if (m_audioRecorder.recorder == kept.recorder)
        m_audioRecorder = {};
    co_await shutDown(kept.recorder);
    // The pause comes after shutdown, before the first fresh attempt.
    co_await m_clock.sleep(kPauseAfterDroppingKeptRecorder);
    co_return false;
}

QCoro::Task<>
TranscriptionEngine::startFreshRecorder(bool skipSilence, std::optional<QString> preferredDeviceUID,
                                        BatchRecorder::EnergyCallback onEnergyUpdate) {
    // An empty UID counts as none: "" gives the candidates [default], "X" gives [X, default].
    const bool hasPreferredDevice = preferredDeviceUID && !preferredDeviceUID->isEmpty();
    std::vector<std::optional<QString>> candidates;
    if (hasPreferredDevice)
        candidates.push_back(preferredDeviceUID);
    candidates.push_back(std::nullopt);

    for (const auto& candidate : candidates) {
        // The allowances follow the device this candidate records from.
        const bool bluetooth = co_await isBluetoothInput(candidate);
        for (int attempt = 1; attempt <= kAttemptsPerCandidate; ++attempt) {
            const auto wait = kAttemptWaits[attempt - 1];
            if (wait > 0ms) {
                qCInfo(lcAudio, "No live audio — retrying (attempt %d/%d, waiting %s)…", attempt,
                       kAttemptsPerCandidate, qUtf8Printable(secondsText(wait)));
                co_await m_clock.sleep(wait);
            }
            // Each attempt builds a new recorder; tryFreshRecorder shuts down the ones that fail.
            auto recorder = m_makeRecorder(skipSilence, candidate);
            recorder->setOnEnergyUpdate(onEnergyUpdate);
            const auto outcome = co_await tryFreshRecorder(recorder, candidate, bluetooth);
            if (outcome == AttemptOutcome::failed)
                continue;
            // Kept for every accepted outcome, with the candidate it was made for, so a later
            // reuse can repeat the Bluetooth check on the same device.
            m_audioRecorder = {recorder, candidate};
            switch (outcome) {
            case AttemptOutcome::healthy:
                if (hasPreferredDevice && !candidate)
                    qCWarning(lcAudio,
                              "Using system default microphone after preferred device startup "
                              "failure");
                if (attempt > 1)
                    qCInfo(lcAudio, "Microphone recovered on attempt %d", attempt);
                break;
            case AttemptOutcome::acceptedZeroFilledBluetooth:
                qCInfo(lcAudio,
                       "Accepting BT engine with zero-filled buffers — HFP still negotiating "
                       "(attempt %d)",
                       attempt);
                break;
            case AttemptOutcome::recoveredByRestart:
                qCInfo(lcAudio, "Microphone recovered via IO restart on attempt %d", attempt);
                break;
            case AttemptOutcome::failed:
                break;
            }
            co_return;
        }
        qCWarning(lcAudio, "Recorder audio frames stalled for device %s after %d attempts",
                  qUtf8Printable(deviceLabel(candidate)), kAttemptsPerCandidate);
    }
    // Reached only when every attempt of every candidate failed; no recorder was stored, because
    // failed attempts never reach the assignment above.
    co_await finishJournaling(/*discard=*/true);
    // A start failure of a single recorder (no hardware included) only costs an attempt.
    throw ParlinoError(ParlinoError::Code::microphoneUnavailable);
}

// Starts `recorder` and checks its input; a failed attempt has shut the recorder down.
QCoro::Task<TranscriptionEngine::AttemptOutcome>
TranscriptionEngine::tryFreshRecorder(std::shared_ptr<BatchRecorder> recorder,
                                      std::optional<QString> candidate, bool bluetooth) {
    bool healthy = false;
    bool restarted = false;
    std::optional<QString> failure;
    try {
        // A throw from start or from the later steps is caught below, and the attempt counts as
        // failed.
        co_await onIoLane([recorder] { recorder->start(); });
        healthy = co_await recorderHasHealthyInputFlow(recorder, m_clock);
        // Bluetooth only: with at least one frame the recorder is accepted as it is. Otherwise it
        // waits 2 s, restarts the engine, and checks again only if the restart reported success.
        if (!healthy && bluetooth) {
            if (recorder->totalFrameCount() >= kBluetoothMinFrames)
                co_return AttemptOutcome::acceptedZeroFilledBluetooth;
            co_await m_clock.sleep(kBluetoothWaitBeforeRestart);
            restarted = co_await onIoLane([recorder] { return recorder->restartEngine(); });
            if (restarted)
                healthy = co_await recorderHasHealthyInputFlow(recorder, m_clock);
        }
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    // Both a caught failure and a plain unhealthy result reach the shutdown; only the failure is
    // logged here.
    if (failure)
        qCWarning(lcAudio, "Recorder start failed for device %s: %s",
                  qUtf8Printable(deviceLabel(candidate)), qUtf8Printable(*failure));
    else if (healthy)
        co_return restarted ? AttemptOutcome::recoveredByRestart : AttemptOutcome::healthy;
    co_await shutDown(std::move(recorder));
    co_return AttemptOutcome::failed;
}

QCoro::Task<bool> TranscriptionEngine::isBluetoothInput(std::optional<QString> deviceUID) {
    co_return co_await onIoLane([devices = m_inputDevices, deviceUID] {
        // The candidate (nullopt for the default) is mapped to a usable device first; when none is
        // usable the answer is false.
        const auto device = devices->usableInputDeviceID(deviceUID);
        return device && devices->isBluetooth(*device);
    });
}

} // namespace parlino
