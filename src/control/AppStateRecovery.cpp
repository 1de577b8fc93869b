// Recordings left in the journal by an earlier run: transcribed once per launch after the first
// transducer load from disk, added to the history, the newest copied; never pasted.

#include "control/AppState.h"

#include "audio/RecordingJournal.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/PasteManager.h"
#include "control/TranscriptCleanup.h"
#include "speech/TranscriptionEngine.h"

using namespace std::chrono_literals;

namespace parlino {

void AppState::recoverInterruptedRecordings() {
    if (m_didAttemptRecovery)
        return;
    m_didAttemptRecovery = true; // also when nothing is found: a launch looks once
    const QPointer<AppState> self(this);
    // Listing the journals reads the disk: it runs in the task, off the main thread.
    spawnOnMainThread([self]() -> QCoro::Task<> {
        if (self)
            co_await self->runRecovery();
    });
}

QCoro::Task<> AppState::runRecovery() {
    QPointer<AppState> self(this);
    const auto pending = co_await RecordingJournal::pendingRecoveriesAsync();
    if (!self || pending.empty())
        co_return;
    qCInfo(lcAppState, "Found %ld interrupted recording(s) to recover", long(pending.size()));
    const auto engine = m_transcriptionEngine;
    std::optional<QString> last;
    for (const auto& journal : pending) {
        auto recovery = co_await RecordingJournal::loadRecoveryAsync(journal);
        if (!self)
            co_return;
        if (!recovery)
            continue;
        const auto text =
            co_await engine->recoverJournaledRecording(std::move(*recovery), preferredLanguage());
        if (!self)
            co_return;
        if (!text)
            continue;
        const QString cleaned =
            cleanTranscript(*text, settingOr(&AppSettings::removeFillerWords, true));
        // While a dictation runs or starts, its status line, overlay and shortcut flags stay its
        // own: "Polishing" would replace the recording's card, and a start's checks would find
        // a status that no start may leave.
        const QString final = co_await polishTranscriptIfEnabled(cleaned, !isDictationBusy());
        if (!self)
            co_return;
        if (final.isEmpty())
            continue;
        addToHistory(final);
        last = final;
    }
    // A recording that runs now keeps the clipboard and the status line, and so does its stop:
    // the stop copies its text and then presses the paste keys, and a copy between the two would
    // paste the recovered text into the user's window. A start still in its checks or showing its
    // failure keeps neither (it may begin from "recovered").
    if (!last || m_isRecording || m_isTransitioning)
        co_return;
    setLastTranscription(*last);
    m_pasteManager->copyText(*last);
    co_await showTransientStatus(AppStatus::plain(AppStatus::Kind::recovered), 6s);
}

} // namespace parlino
