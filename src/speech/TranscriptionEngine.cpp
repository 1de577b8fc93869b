#include "speech/TranscriptionEngine.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/MainThread.h"

#include <chrono>
#include <utility>

namespace parlino {
namespace {

// At most this much of a recording is missing from its journal when the process dies.
constexpr std::chrono::seconds kJournalFlushInterval{2};

} // namespace

std::shared_ptr<TranscriptionEngine> TranscriptionEngine::create(Dependencies dependencies) {
    return std::make_shared<TranscriptionEngine>(Passkey{}, std::move(dependencies));
}

TranscriptionEngine::TranscriptionEngine(Passkey, Dependencies dependencies)
    : m_clock(dependencies.clock)
    , m_makeRecorder(std::move(dependencies.makeRecorder))
    , m_openJournal(std::move(dependencies.openJournal))
    , m_inputDevices(std::move(dependencies.inputDevices))
    , m_loadWhisperRecognizer(std::move(dependencies.loadWhisperRecognizer))
    , m_downloadWhisperModel(std::move(dependencies.downloadWhisperModel))
    , m_findInstalledWhisperModel(std::move(dependencies.findInstalledWhisperModel))
    , m_parakeetModels(std::move(dependencies.parakeetModels))
    , m_executor(QStringLiteral("TranscriptionEngine")) {
    // One thread: recorder and journal calls never overlap and keep the order they were issued
    // in, so a flush's append always lands before the keep or discard that follows it.
    m_ioLane.setMaxThreadCount(1);
    m_ioLane.setObjectName(QStringLiteral("TranscriptionEngine I/O"));
    m_recognizerLane.setMaxThreadCount(1);
    m_recognizerLane.setObjectName(QStringLiteral("TranscriptionEngine recognizer"));
}

TranscriptionEngine::~TranscriptionEngine() {
    // Wakes the journal task now; it finds the engine gone and ends.
    if (m_journalTask)
        m_journalTask->cancel();
    // The lane waits for its calls when it is destroyed: a warm-up need not finish first.
    cancelWarmUp();
}

void TranscriptionEngine::flush() {
    m_recognizerLane.waitForDone();
    m_ioLane.waitForDone();
    m_executor.flush();
}

QCoro::Task<> TranscriptionEngine::unloadCurrentEngine() {
    return m_executor.run([this] { return unloadOnExecutor(); });
}

QCoro::Task<> TranscriptionEngine::invalidateAudioEngine() {
    return m_executor.run([this] { return invalidateOnExecutor(); });
}

QCoro::Task<>
TranscriptionEngine::startParakeetRecording(bool skipSilence,
                                            std::optional<QString> preferredDeviceUID,
                                            BatchRecorder::EnergyCallback onEnergyUpdate) {
    return m_executor.run([this, skipSilence, preferredDeviceUID = std::move(preferredDeviceUID),
                           onEnergyUpdate = std::move(onEnergyUpdate)] {
        return startBatchRecording(skipSilence, preferredDeviceUID, onEnergyUpdate);
    });
}

QCoro::Task<> TranscriptionEngine::cancelParakeetRecording() {
    return m_executor.run([this] { return cancelOnExecutor(); });
}

QCoro::Task<> TranscriptionEngine::unloadOnExecutor() {
    cancelWarmUp();
    // The streamer is released without a stop call; its late states are refused.
    m_streamTranscriber.reset();
    m_liveSession = 0;
    m_latestState.reset();
    m_whisperRecognizer.reset();
    co_await finishJournaling(/*discard=*/false);
    // Cleared before the clean-up runs, so that no operation picks up a recognizer being torn
    // down; the call keeps it alive until it returns.
    if (auto recognizer = std::exchange(m_parakeetRecognizer, nullptr))
        co_await onRecognizerLane([recognizer] { recognizer->cleanup(); });
    if (auto recorder = std::exchange(m_audioRecorder, {}).recorder)
        co_await shutDown(std::move(recorder));
}

QCoro::Task<> TranscriptionEngine::invalidateOnExecutor() {
    if (auto recorder = std::exchange(m_audioRecorder, {}).recorder)
        co_await shutDown(std::move(recorder));
}

QCoro::Task<> TranscriptionEngine::cancelOnExecutor() {
    co_await finishJournaling(/*discard=*/true);
    if (auto recorder = m_audioRecorder.recorder)
        co_await onIoLane([recorder] { recorder->pauseCapture(/*stopImmediately=*/false); });
}

QCoro::Task<> TranscriptionEngine::shutDown(std::shared_ptr<BatchRecorder> recorder) {
    co_await onIoLane([recorder] { recorder->shutdown(); });
}

QCoro::Task<> TranscriptionEngine::startJournaling() {
    co_await finishJournaling(/*discard=*/true);
    std::shared_ptr<JournalWriter> journal;
    try {
        journal = co_await onIoLane(
            [open = m_openJournal] { return std::shared_ptr<JournalWriter>(open()); });
    } catch (const std::exception& error) {
        // The recording goes on without crash recovery.
        qCWarning(lcAudio, "Could not open recording journal: %s",
                  qUtf8Printable(describeError(error)));
        co_return;
    }
    if (!journal)
        co_return;
    m_journal = std::move(journal);
    CancellationSource task;
    m_journalTask = task;
    spawnOnMainThread([weakEngine = weak_from_this(), &clock = m_clock, token = task.token()] {
        return runJournalTask(weakEngine, clock, token);
    });
}

QCoro::Task<> TranscriptionEngine::finishJournaling(bool discard) {
    if (m_journalTask) {
        m_journalTask->cancel();
        m_journalTask.reset();
    }
    co_await closeJournal(std::exchange(m_journal, nullptr), discard);
}

QCoro::Task<> TranscriptionEngine::closeJournal(std::shared_ptr<JournalWriter> journal,
                                                bool discard) {
    if (!journal)
        co_return;
    co_await onIoLane([journal, discard] {
        if (discard)
            journal->discard();
        else
            journal->keep();
    });
}

QCoro::Task<> TranscriptionEngine::flushJournal() {
    auto journal = m_journal;
    auto recorder = m_audioRecorder.recorder;
    if (!journal || !recorder)
        co_return;
    co_await onIoLane([journal, recorder] {
        const auto samples = recorder->drainJournalSamples();
        if (!samples.empty())
            journal->append(samples);
    });
}

// Runs on the main thread, not on the executor, and holds the engine only while a flush runs.
QCoro::Task<> TranscriptionEngine::runJournalTask(std::weak_ptr<TranscriptionEngine> weakEngine,
                                                  Clock& clock, CancellationToken token) {
    while (!token.isCancelled()) {
        co_await clock.sleep(kJournalFlushInterval, token);
        if (token.isCancelled())
            co_return;
        const auto engine = weakEngine.lock();
        if (!engine)
            co_return;
        co_await engine->m_executor.run([raw = engine.get()] { return raw->flushJournal(); });
    }
}

} // namespace parlino
