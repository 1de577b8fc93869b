// The start of a dictation: the start checks, the capture set-up on the live or the buffered path,
// the live start attempts and state handler, and the recording's time limit.

#include "control/AppState.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/ParlinoError.h"
#include "control/AppSettings.h"
#include "control/MediaController.h"
#include "control/TranscriptCleanup.h"
#include "speech/TranscriptionEngine.h"

#include <array>

using namespace std::chrono_literals;

namespace parlino {
namespace {

// Turns a flag into text for the log lines in this file.
const char* boolText(bool value) {
    return value ? "true" : "false";
}

// The waits before the live path's start attempts.
constexpr std::array<std::chrono::milliseconds, 3> liveAttemptWaits{0ms, 1500ms, 2500ms};
// Level values kept from a live streaming state.
constexpr std::size_t liveLevelCount = 30;

// Empty groups are left out so no stray spaces appear: ["hello","there"] and [] give "hello
// there", and two empty lists give "".
QString joinSegments(const QStringList& confirmed, const QStringList& unconfirmed) {
    QStringList parts;
    for (const QString& part : {confirmed.join(u' '), unconfirmed.join(u' ')})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(u' ');
}

QList<float> lastLevels(const std::vector<float>& levels) {
    const std::size_t first = levels.size() > liveLevelCount ? levels.size() - liveLevelCount : 0;
    return QList<float>(levels.begin() + std::ptrdiff_t(first), levels.end());
}

// Logged once the recording's stream is open: what the microphone picks up from then on is part
// of the recording. The status line shows "Listening..." before the sound server has opened it.
void logCaptureRunning() {
    qCDebug(lcAppState) << "Capture running";
}

} // namespace

// Only a Whisper model takes the live path; any other engine, and an unknown id, take the buffered
// path.
AppState::RecordingPath AppState::selectedPath() const {
    const auto info = AppSettings::modelInfo(selectedModelId());
    return info && info->engine == EngineType::whisper ? RecordingPath::live
                                                       : RecordingPath::buffered;
}

// Also used to defer model loads, so a model is never swapped during any of these phases.
bool AppState::isDictationBusy() const {
    return m_isRecording || m_isStartingRecording || m_isTransitioning;
}

// The checks here refuse a second start at once; runRecordingPreflight makes the slower checks
// later.
void AppState::startRecording() {
    qCDebug(lcAppState) << "startRecording requested";
    if (!canAttempt() || m_isRecording || m_isStartingRecording) {
        qCDebug(lcAppState, "startRecording blocked: canAttempt=%s, isRecording=%s, starting=%s",
                boolText(canAttempt()), boolText(m_isRecording), boolText(m_isStartingRecording));
        return;
    }
    if (m_isTransitioning) {
        qCWarning(lcAppState) << "isTransitioning was stuck — resetting for new recording";
        setTransitioning(false);
    }
    // The flag is raised before the task is spawned, so a repeated hotkey press is refused at the
    // first check.
    setStartingRecording(true);
    // The status may stay "ready" through the start's checks.
    m_idleMemoryRelease.work();
    const QPointer<AppState> self(this);
    spawnOnMainThread([self]() -> QCoro::Task<> {
        if (self)
            co_await self->runRecordingStart();
    });
}

QCoro::Task<> AppState::runRecordingStart() {
    QPointer<AppState> self(this);
    // A fresh holder gives each start its own token, which runLiveStartAttempts uses to cut short
    // its waits.
    m_startWaits.emplace();
    // Starts run one at a time; the guard is passed down, so a failed buffered start can release
    // it early.
    auto startLock = co_await m_startLock.lock();
    if (!self)
        co_return;
    const bool passed = co_await runRecordingPreflight();
    if (!self)
        co_return;
    // A stop or cancel that came during the checks abandons the start (the guard below).
    if (passed)
        co_await beginRecording(startLock);
    if (!self)
        co_return;
    // This runs whether or not the recording began. runPendingLoad still waits while a recording
    // is live.
    setStartingRecording(false);
    runPendingLoad();
}

// The checks run in a fixed order: shortcut capture, hotkey, microphone permission, then input
// device. The first failure sets its status and stops, except that an open shortcut capture only
// logs.
QCoro::Task<bool> AppState::runRecordingPreflight() {
    QPointer<AppState> self(this);
    if (m_shortcutCaptureActive) {
        qCInfo(lcAppState) << "Recording not started: a shortcut capture is open";
        co_return false;
    }
    if (!m_hotkeyManager->isRegistered() && !applyHotkeyFromSettings()) {
        setStatus(AppStatus::plain(AppStatus::Kind::needsAccessibility));
        co_return false;
    }
    switch (microphoneAuthorization()) {
    case MicrophoneAuthorization::restricted:
    case MicrophoneAuthorization::denied:
        setMicrophoneAuthorized(false);
        setStatus(AppStatus::plain(AppStatus::Kind::needsMicrophone));
        openSoundSettings();
        co_return false;
    case MicrophoneAuthorization::notDetermined: {
        // The user is asked only when permission was never decided; the controller may be gone
        // when the answer comes.
        const bool granted = co_await m_microphoneAccess->requestAccess();
        if (!self)
            co_return false;
        setMicrophoneAuthorized(granted);
        if (!granted) {
            setStatus(AppStatus::plain(AppStatus::Kind::needsMicrophone));
            co_return false;
        }
        break;
    }
    case MicrophoneAuthorization::authorized:
        setMicrophoneAuthorized(true);
        break;
    }
    if (!hasUsableInputDevice()) {
        setStatus(AppStatus::plain(AppStatus::Kind::noInputDevice));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AppState::beginRecording(AsyncMutex::Guard& startLock) {
    // The state is checked again because the preflight awaited, and a stop or cancel may have come
    // in the meantime.
    if (!canAttempt() || m_isRecording || m_isTransitioning) {
        qCDebug(lcAppState,
                "beginRecording blocked: canAttempt=%s, isRecording=%s, isTransitioning=%s",
                boolText(canAttempt()), boolText(m_isRecording), boolText(m_isTransitioning));
        co_return;
    }
    QPointer<AppState> self(this);
    const RecordingPath path = selectedPath();
    const bool pauseMedia = settingOr(&AppSettings::pauseSystemAudio, false);
    if (path == RecordingPath::live && pauseMedia && m_mediaController) {
        // Media is paused before capture on this path.
        const bool paused = co_await m_mediaController->pauseIfPlaying();
        if (!self)
            co_return;
        m_didPauseSystemAudio = paused;
        // The pause awaited, so a stop, or the loss of permission to start, is checked again;
        // media already paused is then resumed.
        if (m_isTransitioning || !canAttempt()) { // ended or overtaken during the pause
            resumeMediaIfPaused();
            co_return;
        }
    }

    // The capture set-up; the path is latched for the stop and the cancel.
    const std::uint64_t generation = ++m_recordingGeneration;
    m_recordingPath = path;
    m_captureFailed = false;
    setIsRecording(true);
    m_hotkeyManager->setRecording(true);
    m_hotkeyManager->setProcessing(false);
    setLiveText({});
    setAudioLevels({});
    setStatus(AppStatus::plain(AppStatus::Kind::recording));
    showOverlay();
    // The time limit is tied to this generation, so a timer from an earlier recording cannot stop
    // this one.
    startRecordingTimer(generation);

    if (path == RecordingPath::live)
        co_await runLiveStartAttempts(generation, preferredLanguage(), preferredMicrophone(),
                                      settingOr(&AppSettings::removeFillerWords, true));
    else
        co_await startBufferedCapture(generation, startLock);
}

QCoro::Task<> AppState::startBufferedCapture(std::uint64_t generation,
                                             AsyncMutex::Guard& startLock) {
    QPointer<AppState> self(this);
    const auto engine = m_transcriptionEngine; // outlives its running operation
    std::optional<QString> failure;
    try {
        co_await engine->startParakeetRecording(
            settingOr(&AppSettings::skipSilence, false), preferredMicrophone(),
            [self, generation](const std::vector<float>& levels) {
                // Level updates from an ended or replaced recording are dropped.
                if (self && self->m_recordingGeneration == generation && self->m_isRecording)
                    self->setAudioLevels(QList<float>(levels.begin(), levels.end()));
            });
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    // A start that finishes after its recording has ended stops here without any further change.
    if (!self || generation != m_recordingGeneration || !m_isRecording)
        co_return;
    if (failure) {
        qCWarning(lcAppState, "Failed to start recording: %s", qUtf8Printable(*failure));
        if (m_isTransitioning) {
            // A stop or cancel waits for this start; it ends the recording.
            m_captureFailed = true;
            co_return;
        }
        undoCaptureSetUp();
        // The lock is released before the one-second status, so a new start need not wait for that
        // status to end.
        startLock.unlock();
        co_await showTransientStatus(AppStatus::plain(AppStatus::Kind::noInputDevice), 1s);
        co_return;
    }
    logCaptureRunning();
    if (settingOr(&AppSettings::pauseSystemAudio, false) && m_mediaController) {
        // Media is paused after capture has started on this path.
        const bool paused = co_await m_mediaController->pauseIfPlaying();
        if (!self)
            co_return;
        // If the recording ended during the pause, the media it paused is resumed at once.
        if (generation == m_recordingGeneration && m_isRecording) {
            m_didPauseSystemAudio = paused;
        } else if (paused) {
            m_didPauseSystemAudio = true; // the recording it was for has ended
            resumeMediaIfPaused();
        }
    }
}

QCoro::Task<> AppState::runLiveStartAttempts(std::uint64_t generation,
                                             std::optional<QString> language,
                                             std::optional<QString> microphone,
                                             bool removeFillers) {
    QPointer<AppState> self(this);
    const auto engine = m_transcriptionEngine;
    // The waits between attempts end early when the start's token is cancelled.
    const CancellationToken waits = m_startWaits ? m_startWaits->token() : CancellationToken();
    const int attempts = int(liveAttemptWaits.size());
    std::exception_ptr lastError;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const auto wait = liveAttemptWaits[std::size_t(attempt - 1)];
        if (wait > 0ms) {
            qCInfo(lcAppState, "Live transcription start attempt %d of %d after %lld ms", attempt,
                   attempts, static_cast<long long>(wait.count()));
            co_await m_clock.sleep(wait, waits);
            if (!self)
                co_return;
        }
        // A recording ended meanwhile is not started again.
        if (generation != m_recordingGeneration || !m_isRecording || m_isTransitioning)
            co_return;
        try {
            // A successful start returns; a failure keeps only the latest error and goes on to the
            // next attempt.
            co_await engine->startWhisperStreaming(language, microphone,
                                                   liveStateHandler(generation, removeFillers));
            logCaptureRunning();
            co_return;
        } catch (...) {
            lastError = std::current_exception();
        }
        if (!self)
            co_return;
    }
    // After three failures, nothing is reported for a recording that has already ended or been
    // replaced.
    if (generation != m_recordingGeneration || !m_isRecording)
        co_return;
    AppStatus failed = AppStatus::error(QString());
    try {
        std::rethrow_exception(lastError);
    } catch (const ParlinoError& error) {
        // Both microphone codes show the no-input status instead of the error text.
        const bool noMicrophone = error.code() == ParlinoError::Code::microphoneUnavailable ||
                                  error.code() == ParlinoError::Code::noMicrophoneHardware;
        failed = noMicrophone ? AppStatus::plain(AppStatus::Kind::noInputDevice)
                              : AppStatus::error(error.description());
    } catch (const std::exception& error) {
        failed = AppStatus::error(describeError(error));
    }
    qCWarning(lcAppState, "Live transcription did not start: %s",
              qUtf8Printable(failed.displayText()));
    if (m_isTransitioning) {
        m_captureFailed = true; // the waiting stop or cancel ends the recording
        co_return;
    }
    // The status is set before undoing, so the failure stays on screen.
    setStatus(failed);
    undoCaptureSetUp();
}

WhisperRecognizer::StateCallback AppState::liveStateHandler(std::uint64_t generation,
                                                            bool removeFillers) {
    const QPointer<AppState> self(this);
    // Called on the transcriber's thread: the text is cleaned there, then handed over.
    return [self, generation, removeFillers](const WhisperStreamingState& state) {
        const QString text = cleanTranscript(
            joinSegments(state.confirmedSegments, state.unconfirmedSegments), removeFillers);
        const QList<float> levels = lastLevels(state.bufferEnergy);
        // The cleaned text and levels are applied only while the same recording still runs.
        postToMainThread([self, generation, text, levels] {
            if (!self || self->m_recordingGeneration != generation || !self->m_isRecording)
                return;
            self->setLiveText(text);
            self->setAudioLevels(levels);
        });
    };
}

// Reverses the set-up done by beginRecording. The generation is kept, and with m_isRecording
// false, late callbacks are ignored.
void AppState::undoCaptureSetUp() {
    setIsRecording(false);
    m_hotkeyManager->setRecording(false);
    cancelRecordingTimer();
    hideOverlay();
    resumeMediaIfPaused();
}

void AppState::startRecordingTimer(std::uint64_t generation) {
    // Any earlier timer is cancelled first, so only one limit runs.
    cancelRecordingTimer();
    m_recordingTimerTask.emplace();
    runRecordingTimer(m_recordingTimerTask->token(), generation);
}

QCoro::Task<> AppState::runRecordingTimer(CancellationToken token, std::uint64_t generation) {
    QPointer<AppState> self(this);
    co_await m_clock.sleep(maxRecordingDuration, token);
    // After the sleep the timer checks that it was not cancelled and that its recording is still
    // the current one.
    if (!self || token.isCancelled() || generation != m_recordingGeneration || !m_isRecording)
        co_return;
    qCInfo(lcAppState, "Max recording duration reached (%ld min), auto-stopping",
           long(std::chrono::duration_cast<std::chrono::minutes>(maxRecordingDuration).count()));
    // The stop runs as a task of its own: it cancels this timer, which must not cut it short.
    spawnOnMainThread([self]() -> QCoro::Task<> {
        if (self)
            co_await self->stopRecordingAndPaste();
    });
}

// Cancels the timer's token and drops the holder; a call with no running timer does nothing
// harmful.
void AppState::cancelRecordingTimer() {
    if (m_recordingTimerTask)
        m_recordingTimerTask->cancel();
    m_recordingTimerTask.reset();
}

} // namespace parlino
