#pragma once

#include "audio/BatchRecorder.h"
#include "audio/JournalWriter.h"
#include "audio/RecordingJournal.h"
#include "common/BlockingCall.h"
#include "common/Cancellation.h"
#include "common/Clock.h"
#include "common/SerialExecutor.h"
#include "speech/InputDeviceQueries.h"
#include "speech/batch/ParakeetLoadPhase.h"
#include "speech/batch/ParakeetModelProvider.h"
#include "speech/batch/ParakeetRecognizer.h"
#include "speech/live/WhisperRecognizer.h"
#include "speech/models/ModelCatalogue.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace parlino {

// The one object through which the controller drives speech recognition: it owns the loaded
// recognizer, the batch recorder kept between recordings and the journal of the batch recording
// in progress.
//
// Every operation runs on the engine's own SerialExecutor, one at a time. An operation that waits
// (a timed wait, a blocking call, a recognizer call) gives the executor up until it resumes, so
// the journal flush or another caller's operation may run in that gap; operations keep using the
// recorder and recognizer they read at their start. Calls into the recorder, the journal and the
// device queries block, so they run in issue order on one worker thread of the engine (its I/O
// lane) and are awaited. Callers await the operations from any thread with an event loop (the
// main thread) and must keep the engine alive until they finish.
class TranscriptionEngine : public std::enable_shared_from_this<TranscriptionEngine> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    struct Dependencies {
        // Timed waits: retry pacing, health-check polls and the journal flush period.
        Clock& clock;
        BatchRecorderFactory makeRecorder;
        JournalWriterFactory openJournal;
        std::shared_ptr<const InputDeviceQueries> inputDevices;
        // Creates the Whisper recognizer from the model's location, the path a download returned
        // (speech/WhisperCppRecognizerLoader.h).
        WhisperRecognizerLoader loadWhisperRecognizer;
        // Downloads a Whisper model and returns its location (speech/WhisperModelDownloader.h).
        WhisperModelDownloader downloadWhisperModel;
        // The transducer model files and recognizers (speech/WhisperCppParakeetModels.h).
        std::shared_ptr<ParakeetModelProvider> parakeetModels;
        // The location of a Whisper model whose file is in place, also one placed by hand
        // without a download (speech/WhisperModelDownloader.h); none finds nothing.
        InstalledWhisperModelFinder findInstalledWhisperModel;
    };

    // The engine is always shared: its journal task holds it weakly.
    static std::shared_ptr<TranscriptionEngine> create(Dependencies dependencies);
    TranscriptionEngine(Passkey, Dependencies dependencies);
    // Releases the recorder and closes an open journal without deleting it (it stays on disk for
    // recovery). No operation may be running.
    ~TranscriptionEngine();

    TranscriptionEngine(const TranscriptionEngine&) = delete;
    TranscriptionEngine& operator=(const TranscriptionEngine&) = delete;

    // Drops every recognizer and the kept recorder (the microphone is released at once). A batch
    // recording in progress is not transcribed; its journal is kept on disk for the next launch.
    // Never fails.
    QCoro::Task<> unloadCurrentEngine();

    // Drops the kept recorder so that the next batch recording starts a fresh one. Leaves the
    // journal alone. Never fails.
    QCoro::Task<> invalidateAudioEngine();

    // Begins a batch recording: opens a new journal (a leftover one is deleted), then returns once
    // a recorder delivers live audio. Reuses the kept recorder when a short check shows live
    // audio; otherwise tries each device candidate (`preferredDeviceUID` when non-empty, then the
    // system default) three times. `skipSilence` and `preferredDeviceUID` apply to fresh
    // recorders only. `onEnergyUpdate` receives level values on the main thread. Throws
    // ParlinoError::microphoneUnavailable when no attempt produced live audio; the journal is
    // then deleted and no recorder is kept.
    QCoro::Task<> startParakeetRecording(bool skipSilence,
                                         std::optional<QString> preferredDeviceUID,
                                         BatchRecorder::EnergyCallback onEnergyUpdate);

    // Deletes the journal of the recording and ends capture; the recorder stays kept and releases
    // the microphone 1.5 s later unless the next recording resumes it first. Never fails.
    QCoro::Task<> cancelParakeetRecording();

    // Makes the transducer model of `version` ready: its files are made present (downloaded when
    // missing), loaded, and a recognizer is initialised with them (three attempts, 0.5 s and then
    // 1 s apart). The recognizer's warm-up then runs in the background (a recognition that comes
    // meanwhile cuts it short), so the load returns as soon as the recognizer is ready.
    // `onProgress` is run on the main thread for each phase, in the order downloading(0),
    // downloading(0.7), loading(0.75), loading(0.9), initializing, and the load waits for it.
    // Throws the download's, the load's or the third initialisation's Error; no recognizer is kept
    // then.
    QCoro::Task<> loadParakeetModel(ParakeetModelVersion version,
                                    std::function<void(ParakeetLoadPhase)> onProgress);

    // Ends the batch recording after a 0.35 s tail and transcribes all of it; returns the text
    // trimmed, "" when nothing usable was recorded or recognised. With `foregroundVoiceIsolation`
    // an empty first result is retried once on the foreground-filtered audio. `preferredLanguage`
    // becomes the language hint when it is one the model knows. The journal is deleted once a
    // text is returned and kept for the next launch when this throws: ParlinoError::modelNotLoaded
    // (no recorder, or no recognizer) or the recognizer's Error.
    QCoro::Task<QString>
    stopParakeetRecordingAndTranscribe(bool foregroundVoiceIsolation,
                                       std::optional<QString> preferredLanguage);

    // Transcribes a recording left in the journal by an earlier run and returns its trimmed text,
    // or nullopt when no transducer recognizer is loaded (the journal stays untouched), when the
    // text is empty, or when recognition failed. The attempt is counted in the journal before
    // recognition; its files are removed afterwards, except after a failure that a later attempt
    // may not meet (the recognizer unloaded meanwhile), which keeps them for the next launch.
    // Never fails.
    QCoro::Task<std::optional<QString>>
    recoverJournaledRecording(RecordingJournal::Recovery recovery,
                              std::optional<QString> preferredLanguage);

    // Whether part of the model files of `version` is on disk already, so that a download would
    // resume it. Touches only the file system; runs on the caller's thread.
    bool hasPartialParakeetModel(ParakeetModelVersion version) const;
    // Whether the complete model files of `version` are on disk, so that a load needs no
    // download. Touches only the file system; runs on the caller's thread.
    bool hasCompleteParakeetModel(ParakeetModelVersion version) const;

    // Moves model files kept under an earlier layout into place; true when it moved any. The
    // model store has had one layout only (one verified ggml file per model), so there is never
    // anything to move: false. Touches nothing.
    static bool migrateLegacyParakeetCache(ParakeetModelVersion version);

    // Creates the Whisper recognizer from the model folder at `folder` (it runs one warm-up
    // decoding) and keeps it, replacing an earlier one. Throws the creation's Error; the kept
    // recognizer is then unchanged.
    QCoro::Task<> loadWhisperModel(QString folder);

    // The location of the Whisper model `variant` of the model repository `from` when its file is
    // in place (for instance placed by hand, without a download), for loadWhisperModel; nullopt
    // when it is not. Touches only the file system; runs on the caller's thread.
    std::optional<QString> installedWhisperModel(const QString& variant, const QString& from) const;

    // Downloads the Whisper model `variant` of the model repository `from` and returns the local
    // folder that holds it. `progressCallback` receives the completed fraction (0...1) on the
    // downloading thread. Throws the download's Error.
    QCoro::Task<QString> downloadWhisperModel(QString variant, QString from,
                                              std::function<void(double)> progressCallback);

    // Starts live transcription from the input device `preferredDeviceUID` names when it is
    // usable, else from the default usable input; `language` nullopt detects the language.
    // `onStateChange` receives every state on the transcriber's thread. Throws
    // ParlinoError (modelNotLoaded, tokenizerUnavailable, noMicrophoneHardware) or the
    // transcriber's start error, which leaves the microphone released.
    QCoro::Task<> startWhisperStreaming(std::optional<QString> language,
                                        std::optional<QString> preferredDeviceUID,
                                        WhisperRecognizer::StateCallback onStateChange);

    // Stops live transcription and returns the final text of its last state ("" when no
    // transcription runs or none was reported). Never fails.
    QCoro::Task<QString> stopWhisperStreaming();

    // Blocks until the executor and the I/O and recognizer lanes have run what was queued on them
    // before the call. For tests and shutdown; never call it on the executor.
    void flush();

private:
    // The recorder kept between batch recordings and the device UID it was created for.
    struct KeptRecorder {
        std::shared_ptr<BatchRecorder> recorder;
        std::optional<QString> deviceUID;
    };
    enum class AttemptOutcome { failed, healthy, acceptedZeroFilledBluetooth, recoveredByRestart };

    // Runs a blocking call on the I/O lane and resumes on the executor with its result.
    template <typename Fn>
    auto onIoLane(Fn fn) {
        return runBlocking(std::move(fn), &m_ioLane);
    }
    // Runs a blocking call into the transducer recognizer component (presence test, load,
    // initialisation, recognition, clean-up) on its lane and resumes on the executor.
    template <typename Fn>
    auto onRecognizerLane(Fn fn) {
        return runBlocking(std::move(fn), &m_recognizerLane);
    }

    QCoro::Task<> unloadOnExecutor();
    QCoro::Task<> invalidateOnExecutor();
    QCoro::Task<> cancelOnExecutor();

    QCoro::Task<> startJournaling();
    QCoro::Task<> finishJournaling(bool discard);
    // Deletes the journal's files (discard) or closes it and leaves them for recovery.
    QCoro::Task<> closeJournal(std::shared_ptr<JournalWriter> journal, bool discard);
    QCoro::Task<> flushJournal();
    static QCoro::Task<> runJournalTask(std::weak_ptr<TranscriptionEngine> weakEngine, Clock& clock,
                                        CancellationToken token);

    QCoro::Task<> startBatchRecording(bool skipSilence, std::optional<QString> preferredDeviceUID,
                                      BatchRecorder::EnergyCallback onEnergyUpdate);
    QCoro::Task<bool> reuseKeptRecorder(BatchRecorder::EnergyCallback onEnergyUpdate);
    QCoro::Task<> startFreshRecorder(bool skipSilence, std::optional<QString> preferredDeviceUID,
                                     BatchRecorder::EnergyCallback onEnergyUpdate);
    QCoro::Task<AttemptOutcome> tryFreshRecorder(std::shared_ptr<BatchRecorder> recorder,
                                                 std::optional<QString> candidate, bool bluetooth);
    QCoro::Task<bool> isBluetoothInput(std::optional<QString> deviceUID);
    QCoro::Task<> shutDown(std::shared_ptr<BatchRecorder> recorder);

    // The warm-up of a newly loaded recognizer, on the recognizer lane; a recognition cuts it
    // short (ParakeetModelLoad.cpp).
    void startWarmUp(const std::shared_ptr<ParakeetRecognizer>& recognizer);
    void cancelWarmUp();
    // Runs a recognition on the recognizer lane after cutting a running warm-up short.
    template <typename Fn>
    auto recognize(Fn fn) {
        cancelWarmUp();
        return onRecognizerLane(std::move(fn));
    }

    // The transducer model load (ParakeetModelLoad.cpp).
    QCoro::Task<> loadParakeetOnExecutor(ParakeetModelVersion version,
                                         std::function<void(ParakeetLoadPhase)> onProgress);
    QCoro::Task<> reportLoadPhase(const std::function<void(ParakeetLoadPhase)>& onProgress,
                                  ParakeetLoadPhase phase);

    // The batch stop and the recovery (BatchTranscription.cpp).
    QCoro::Task<QString> stopBatchOnExecutor(bool foregroundVoiceIsolation,
                                             std::optional<QString> preferredLanguage);
    QCoro::Task<std::optional<QString>> recoverOnExecutor(RecordingJournal::Recovery recovery,
                                                          std::optional<QString> preferredLanguage);

    // The live path (TranscriptionEngineLive.cpp).
    QCoro::Task<> loadWhisperOnExecutor(QString folder);
    QCoro::Task<> startWhisperOnExecutor(std::optional<QString> language,
                                         std::optional<QString> preferredDeviceUID,
                                         WhisperRecognizer::StateCallback onStateChange);
    QCoro::Task<QString> stopWhisperOnExecutor();
    void storeLatestState(std::uint64_t session, std::uint64_t sequence,
                          WhisperStreamingState state);

    Clock& m_clock;
    BatchRecorderFactory m_makeRecorder;
    JournalWriterFactory m_openJournal;
    std::shared_ptr<const InputDeviceQueries> m_inputDevices;
    WhisperRecognizerLoader m_loadWhisperRecognizer;
    WhisperModelDownloader m_downloadWhisperModel;
    InstalledWhisperModelFinder m_findInstalledWhisperModel;
    std::shared_ptr<ParakeetModelProvider> m_parakeetModels;

    // Declared before the lane: the lane is destroyed first and waits for its calls, whose
    // continuations are posted to the executor.
    SerialExecutor m_executor;
    QThreadPool m_ioLane;
    // One call at a time: a recognition never competes with another for the cores, and a
    // clean-up queued behind a running call waits for it.
    QThreadPool m_recognizerLane;

    // Touched on the executor only.
    std::shared_ptr<WhisperRecognizer> m_whisperRecognizer;
    std::shared_ptr<WhisperStreamTranscriber> m_streamTranscriber;
    std::optional<WhisperStreamingState> m_latestState;
    // Live states carry their streaming session and their place in it: only the newest state of
    // the session in progress becomes m_latestState (0: no session).
    std::uint64_t m_liveSession = 0;
    std::uint64_t m_lastLiveSession = 0;
    std::uint64_t m_latestStateSequence = 0;
    std::shared_ptr<ParakeetRecognizer> m_parakeetRecognizer;
    // Set while a warm-up may run; cancelling it cuts the warm-up short.
    std::optional<CancellationSource> m_warmUp;
    KeptRecorder m_audioRecorder;
    std::shared_ptr<JournalWriter> m_journal;
    // Set exactly while m_journal is set; cancelling it ends the periodic flush.
    std::optional<CancellationSource> m_journalTask;
};

} // namespace parlino
