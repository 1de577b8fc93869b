// The transcription engine's live path: Whisper model load and download, and live streaming.

#include "speech/TranscriptionEngine.h"

#include "common/Error.h"
#include "common/ParlinoError.h"
#include "speech/live/LiveFinalText.h"

#include <QMetaObject>

#include <atomic>
#include <exception>
#include <utility>

namespace parlino {

namespace {

// The preferred device when it names a usable one, otherwise the default usable input. (The
// batch recorder does not fall back from a preferred device; the live path does.)
std::optional<InputDeviceQueries::DeviceID>
liveInputDevice(const InputDeviceQueries& devices,
                const std::optional<QString>& preferredDeviceUID) {
    if (preferredDeviceUID && !preferredDeviceUID->isEmpty()) {
        if (const auto preferred = devices.usableInputDeviceID(preferredDeviceUID))
            return preferred;
    }
    return devices.usableInputDeviceID(std::nullopt);
}

} // namespace

QCoro::Task<> TranscriptionEngine::loadWhisperModel(QString folder) {
    return m_executor.run(
        [this, folder = std::move(folder)] { return loadWhisperOnExecutor(folder); });
}

std::optional<QString> TranscriptionEngine::installedWhisperModel(const QString& variant,
                                                                  const QString& from) const {
    if (!m_findInstalledWhisperModel)
        return std::nullopt;
    return m_findInstalledWhisperModel(variant, from);
}

QCoro::Task<QString>
TranscriptionEngine::downloadWhisperModel(QString variant, QString from,
                                          std::function<void(double)> progressCallback) {
    return m_executor.run([this, variant = std::move(variant), from = std::move(from),
                           progress = std::move(progressCallback)]() -> QCoro::Task<QString> {
        if (!m_downloadWhisperModel)
            throw Error(QStringLiteral("Whisper models cannot be downloaded here"));
        co_return co_await m_downloadWhisperModel(variant, from, progress);
    });
}

QCoro::Task<>
TranscriptionEngine::startWhisperStreaming(std::optional<QString> language,
                                           std::optional<QString> preferredDeviceUID,
                                           WhisperRecognizer::StateCallback onStateChange) {
    return m_executor.run([this, language = std::move(language),
                           preferredDeviceUID = std::move(preferredDeviceUID),
                           onStateChange = std::move(onStateChange)] {
        return startWhisperOnExecutor(language, preferredDeviceUID, onStateChange);
    });
}

QCoro::Task<QString> TranscriptionEngine::stopWhisperStreaming() {
    return m_executor.run([this] { return stopWhisperOnExecutor(); });
}

QCoro::Task<> TranscriptionEngine::loadWhisperOnExecutor(QString folder) {
    if (!m_loadWhisperRecognizer)
        throw Error(QStringLiteral("Whisper models cannot be loaded here"));
    auto recognizer =
        co_await runBlocking([load = m_loadWhisperRecognizer, folder] { return load(folder); });
    m_whisperRecognizer = std::move(recognizer);
}

QCoro::Task<>
TranscriptionEngine::startWhisperOnExecutor(std::optional<QString> language,
                                            std::optional<QString> preferredDeviceUID,
                                            WhisperRecognizer::StateCallback onStateChange) {
    const auto recognizer = m_whisperRecognizer;
    if (!recognizer)
        throw ParlinoError(ParlinoError::Code::modelNotLoaded);
    if (!recognizer->hasTokenizer())
        throw ParlinoError(ParlinoError::Code::tokenizerUnavailable);
    m_latestState.reset();
    // From here on no state of an earlier recording is taken any more.
    m_liveSession = 0;

    const auto device = co_await onIoLane([devices = m_inputDevices, preferredDeviceUID] {
        return liveInputDevice(*devices, preferredDeviceUID);
    });
    if (!device)
        throw ParlinoError(ParlinoError::Code::noMicrophoneHardware);

    // Each state goes to the executor tagged with its session and its number in it, and then,
    // without waiting for that, to the caller. The transcriber never outlives the executor (the
    // engine owns it), so posting there is safe; the engine itself is held weakly.
    const std::uint64_t session = ++m_lastLiveSession;
    auto sequence = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto callback = [weakEngine = weak_from_this(), executor = m_executor.context(), session,
                     sequence, onStateChange](const WhisperStreamingState& state) {
        const std::uint64_t number = ++*sequence;
        QMetaObject::invokeMethod(
            executor,
            [weakEngine, session, number, state] {
                if (const auto engine = weakEngine.lock())
                    engine->storeLatestState(session, number, state);
            },
            Qt::QueuedConnection);
        if (onStateChange)
            onStateChange(state);
    };
    std::shared_ptr<WhisperStreamTranscriber> streamer =
        recognizer->makeStreamTranscriber(language, *device, std::move(callback));
    m_streamTranscriber = streamer;
    m_liveSession = session;
    m_latestStateSequence = 0;

    std::exception_ptr failure;
    try {
        co_await runBlocking([streamer] { streamer->start(); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Whatever part of the start succeeded is stopped before the error goes out, so the
        // microphone is never left open. The transcriber stays set until the next start or stop.
        co_await runBlocking([streamer] { streamer->stop(); });
        std::rethrow_exception(failure);
    }
}

QCoro::Task<QString> TranscriptionEngine::stopWhisperOnExecutor() {
    const auto streamer = m_streamTranscriber;
    if (!streamer)
        co_return QString();
    const std::uint64_t session = m_liveSession;
    // The final state has been posted to the executor when the stop returns, so it is stored
    // before this operation resumes.
    co_await runBlocking([streamer] { streamer->stop(); });

    // A start that came in meanwhile owns the transcriber field and the state from now on.
    if (m_streamTranscriber != streamer || m_liveSession != session)
        co_return QString();
    m_streamTranscriber.reset();
    m_liveSession = 0;
    const auto state = std::exchange(m_latestState, std::nullopt);
    co_return state ? assembleFinalText(*state) : QString();
}

void TranscriptionEngine::storeLatestState(std::uint64_t session, std::uint64_t sequence,
                                           WhisperStreamingState state) {
    if (session == 0 || session != m_liveSession || sequence <= m_latestStateSequence)
        return;
    m_latestState = std::move(state);
    m_latestStateSequence = sequence;
}

} // namespace parlino
