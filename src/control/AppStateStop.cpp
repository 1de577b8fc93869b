// The end of a dictation: the stop with its transcription, clean-up, copy, history and delivery,
// and the cancel.

#include "control/AppState.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/PasteManager.h"
#include "control/TranscriptCleanup.h"
#include "speech/TranscriptionEngine.h"

using namespace std::chrono_literals;

namespace parlino {

// Lets a stop or cancel wait out a start that is still running. Cancelling m_startWaits cuts the
// live path's retry pauses short, and taking m_startLock shows when the start's locked section has
// ended. Returns true only if the controller still exists and that start left it recording.
QCoro::Task<bool> AppState::waitForStart() {
    QPointer<AppState> self(this);
    // The live path's waits between attempts end at once; a running engine call is awaited.
    if (m_startWaits)
        m_startWaits->cancel();
    // The lock is only a signal that the start is done, so it is released at once and holds
    // nothing up.
    auto startLock = co_await m_startLock.lock();
    startLock.unlock();
    co_return self&& m_isRecording;
}

// Handles a stop both while recording and while a start has not yet reached recording. A stop or
// cancel already under way makes it return at once, so a second key press runs no second stop. The
// steps run in order: transcribe, clean up, copy the local text, add it to history, polish if
// enabled, paste, show the ready status, then finishStop.
QCoro::Task<> AppState::stopRecordingAndPaste() {
    qCDebug(lcAppState) << "stopRecordingAndPaste requested";
    const bool starting = m_isStartingRecording && !m_isRecording;
    if (!(m_isRecording || starting) || m_isTransitioning)
        co_return;
    QPointer<AppState> self(this);
    // Set before the first await, so a cancel or another stop that arrives during the waits below
    // returns at its guard.
    setTransitioning(true);
    m_hotkeyManager->setRecording(false);
    m_hotkeyManager->setProcessing(false);
    cancelRecordingTimer();
    if (m_isStartingRecording) {
        const bool recording = co_await waitForStart();
        if (!self)
            co_return;
        if (!recording) { // the start was abandoned or its failure already ended it
            setTransitioning(false);
            co_return;
        }
    }
    cancelRecordingTimer(); // set again by a start that began meanwhile

    // Read once, so hiding the overlay here and the polish branch below agree. Without a polish
    // the overlay goes now; with one it stays up through the polish.
    const bool willPolish = isCloudPolishEnabled();
    setStatus(AppStatus::plain(AppStatus::Kind::finishing));
    if (!willPolish)
        hideOverlay();

    const auto engine = m_transcriptionEngine; // outlives its running operation
    QString raw;
    std::optional<QString> failure;
    // Nothing is copied or added to history. The noInputDevice line shows for one second, then the
    // usual ending runs.
    if (m_captureFailed) {
        // Capture never ran: there is nothing to transcribe.
        hideOverlay();
        setLiveText({});
        setAudioLevels({});
        co_await showTransientStatus(AppStatus::plain(AppStatus::Kind::noInputDevice), 1s);
        if (self)
            finishStop();
        co_return;
    }
    // Only the second path's exceptions are caught; describeError turns them into the message
    // shown in the error status for three seconds.
    if (m_recordingPath == RecordingPath::live) {
        raw = co_await engine->stopWhisperStreaming();
    } else {
        try {
            const auto language =
                m_settings ? std::optional<QString>(m_settings->preferredLanguage()) : std::nullopt;
            raw = co_await engine->stopParakeetRecordingAndTranscribe(
                settingOr(&AppSettings::foregroundVoiceIsolation, true), language);
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
    }
    // The engine copy above outlived the await, but the controller may be gone, and every member
    // below needs it.
    if (!self)
        co_return;

    if (failure) {
        qCWarning(lcAppState, "Transcription failed: %s", qUtf8Printable(*failure));
        hideOverlay();
        co_await showTransientStatus(AppStatus::error(*failure), 3s);
        if (self)
            finishStop();
        co_return;
    }

    const QString text = cleanTranscript(raw, settingOr(&AppSettings::removeFillerWords, true));
    // Text that is empty after clean-up ends the stop with noSpeech for two seconds: nothing is
    // copied, stored or pasted.
    if (text.isEmpty()) {
        setLiveText({});
        setAudioLevels({});
        hideOverlay();
        co_await showTransientStatus(AppStatus::plain(AppStatus::Kind::noSpeech), 2s);
        if (self)
            finishStop();
        co_return;
    }

    // The local text is on the clipboard while a polish runs.
    m_pasteManager->copyText(text);
    setLastTranscription(text);
    addToHistory(text);
    QString final = text;
    if (willPolish) {
        final = co_await polishTranscriptIfEnabled(text);
        if (!self)
            co_return;
        // A polish that yields nothing falls back to the local text, so the paste never delivers
        // an empty string.
        if (final.isEmpty())
            final = text;
    }
    // A changed polish becomes a second history entry. For example, "hello there" polished to
    // "Hello there." gives two entries, while an unchanged result gives only one.
    if (final != text)
        addToHistory(final);
    setLastTranscription(final);
    setLiveText({});
    setAudioLevels({});
    hideOverlay();
    // Delivers on its own time; nothing waits for it.
    m_pasteManager->pasteText(final, m_settings ? m_settings->pasteMode() : PasteMode::automatic);
    setStatus(readyStatus());
    finishStop();
}

// The shared ending of every stop outcome: it clears the recording, processing and transition
// flags, resumes media, and only then runs runPendingLoad.
void AppState::finishStop() {
    hideOverlay();
    setIsRecording(false);
    m_hotkeyManager->setRecording(false);
    m_hotkeyManager->setProcessing(false);
    setTransitioning(false);
    resumeMediaIfPaused();
    runPendingLoad();
}

// Uses the same guard and start wait as the stop, but the engine discards what was captured. It
// shows "cancelled" for one second before finishCancel.
QCoro::Task<> AppState::cancelRecording() {
    const bool starting = m_isStartingRecording && !m_isRecording;
    if (!(m_isRecording || starting) || m_isTransitioning)
        co_return;
    QPointer<AppState> self(this);
    setTransitioning(true);
    cancelRecordingTimer();
    hideOverlay();
    if (m_isStartingRecording) {
        const bool recording = co_await waitForStart();
        if (!self)
            co_return;
        if (!recording) {
            setTransitioning(false);
            co_return;
        }
        // Done again because a start that completed during the wait may have set the timer and
        // shown the overlay.
        cancelRecordingTimer();
        hideOverlay();
    }

    const auto engine = m_transcriptionEngine;
    if (m_recordingPath == RecordingPath::live)
        co_await engine->stopWhisperStreaming(); // its text is dropped
    else
        co_await engine->cancelParakeetRecording();
    if (!self)
        co_return;
    setLiveText({});
    setAudioLevels({});
    co_await showTransientStatus(AppStatus::plain(AppStatus::Kind::cancelled), 1s);
    if (self)
        finishCancel();
}

// Unlike finishStop, it neither hides the overlay, since cancelRecording already did, nor clears
// the hotkey manager's processing flag.
void AppState::finishCancel() {
    setIsRecording(false);
    m_hotkeyManager->setRecording(false);
    setTransitioning(false);
    resumeMediaIfPaused();
    runPendingLoad();
}

} // namespace parlino
