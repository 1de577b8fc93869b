// The transducer model load of TranscriptionEngine: the model files made present and loaded, a
// recognizer initialised with them (three attempts), and the progress reported on the main thread.
#include "speech/TranscriptionEngine.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "speech/RecognitionThreads.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>

namespace parlino {
namespace {

using namespace std::chrono_literals;

constexpr int kInitialisationAttempts = 3;
// The wait after failed attempt n is n times this.
constexpr auto kInitialisationRetryStep = 500ms;

ParakeetRecognizerConfig recognizerConfig(ParakeetModelVersion version) {
    ParakeetRecognizerConfig config;
    config.version = version;
    config.threadCount = recognitionThreadCount();
    return config;
}

} // namespace

void TranscriptionEngine::startWarmUp(const std::shared_ptr<ParakeetRecognizer>& recognizer) {
    cancelWarmUp();
    CancellationSource warmUp;
    m_warmUp = warmUp;
    // Not awaited: the lane runs one call at a time, and a recognition queued behind the
    // warm-up cancels it first (recognize()).
    m_recognizerLane.start([recognizer, token = warmUp.token()] { recognizer->warmUp(token); });
}

void TranscriptionEngine::cancelWarmUp() {
    if (m_warmUp)
        m_warmUp->cancel();
    m_warmUp.reset();
}

bool TranscriptionEngine::hasPartialParakeetModel(ParakeetModelVersion version) const {
    return m_parakeetModels && m_parakeetModels->hasPartialModel(version);
}

bool TranscriptionEngine::hasCompleteParakeetModel(ParakeetModelVersion version) const {
    return m_parakeetModels && m_parakeetModels->hasCompleteModel(version);
}

bool TranscriptionEngine::migrateLegacyParakeetCache(ParakeetModelVersion) {
    return false;
}

QCoro::Task<>
TranscriptionEngine::loadParakeetModel(ParakeetModelVersion version,
                                       std::function<void(ParakeetLoadPhase)> onProgress) {
    return m_executor.run([this, version, onProgress = std::move(onProgress)] {
        return loadParakeetOnExecutor(version, onProgress);
    });
}

QCoro::Task<>
TranscriptionEngine::reportLoadPhase(const std::function<void(ParakeetLoadPhase)>& onProgress,
                                     ParakeetLoadPhase phase) {
    // The callback runs on the main thread, and the load goes on only once it has returned.
    QObject* mainThread = QCoreApplication::instance();
    if (!onProgress || !mainThread)
        co_return;
    co_await resumeOn(mainThread);
    onProgress(phase);
    co_await m_executor.enter();
}

QCoro::Task<>
TranscriptionEngine::loadParakeetOnExecutor(ParakeetModelVersion version,
                                            std::function<void(ParakeetLoadPhase)> onProgress) {
    co_await reportLoadPhase(onProgress, ParakeetLoadPhase::downloading(0.0));
    const std::shared_ptr<ParakeetModelProvider> provider = m_parakeetModels;
    if (!provider)
        throw Error(QStringLiteral("Parakeet models cannot be loaded here"));

    const bool present = co_await onRecognizerLane(
        [provider, version] { return provider->hasCompleteModel(version); });
    // Always called: the provider itself decides that nothing needs fetching.
    const QString location = co_await provider->download(version);
    if (present) {
        qCInfo(lcAudio, "Parakeet %s model loaded from existing cache at %s",
               qUtf8Printable(rawValue(version)), qUtf8Printable(location));
    } else {
        qCInfo(lcAudio, "Parakeet %s model downloaded to %s", qUtf8Printable(rawValue(version)),
               qUtf8Printable(location));
    }
    co_await reportLoadPhase(onProgress, ParakeetLoadPhase::downloading(0.7));

    co_await reportLoadPhase(onProgress, ParakeetLoadPhase::loading(0.75));
    const std::shared_ptr<const ParakeetModelSet> models = co_await onRecognizerLane(
        [provider, location, version] { return provider->load(location, version); });
    co_await reportLoadPhase(onProgress, ParakeetLoadPhase::loading(0.9));

    co_await reportLoadPhase(onProgress, ParakeetLoadPhase::initializing());
    const ParakeetRecognizerConfig config = recognizerConfig(version);
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        QString description;
        try {
            // A new recognizer on every attempt.
            m_parakeetRecognizer = co_await onRecognizerLane(
                [provider, config, models] { return provider->initialize(config, models); });
            startWarmUp(m_parakeetRecognizer);
            co_return;
        } catch (const std::exception& error) {
            failure = std::current_exception();
            description = describeError(error);
        }
        qCWarning(lcAudio, "Parakeet init attempt %ld/%ld failed: %s", long(attempt),
                  long(kInitialisationAttempts), qUtf8Printable(description));
        if (attempt == kInitialisationAttempts)
            std::rethrow_exception(failure);
        co_await m_clock.sleep(attempt * kInitialisationRetryStep);
    }
}

} // namespace parlino
