#include "speech/whispercpp/WhisperCppParakeetRecognizer.h"

#include "common/ParlinoError.h"
#include "speech/SpeechLogging.h"
#include "speech/batch/ChunkedTranscription.h"
#include "speech/whispercpp/RecognizerCall.h"

#include <QElapsedTimer>

#include <cmath>

namespace parlino {

namespace {

constexpr double kWarmUpSeconds = 4.0;

// A voice-like sound: the first eight harmonics of a pitch gliding around 120 Hz, its loudness
// rising and falling four times a second like syllables.
std::vector<float> voicedSound(double seconds) {
    constexpr double kRate = ParakeetModel::kSampleRate;
    std::vector<float> samples(std::size_t(seconds * kRate));
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        phase += 2 * M_PI * (120 + 30 * std::sin(2 * M_PI * 0.5 * t)) / kRate;
        double sound = 0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            sound += std::sin(harmonic * phase) / harmonic;
        samples[i] = float(0.15 * (0.5 + 0.5 * std::sin(2 * M_PI * 4 * t)) * sound);
    }
    return samples;
}

} // namespace

WhisperCppParakeetRecognizer::WhisperCppParakeetRecognizer(
    std::shared_ptr<const ParakeetModel> model, ParakeetRecognizerConfig config)
    : m_config(std::move(config))
    , m_model(std::move(model)) {}

QString WhisperCppParakeetRecognizer::transcribe(const std::vector<float>& samples,
                                                 const std::optional<QString>& languageCode) {
    std::shared_ptr<const ParakeetModel> model;
    {
        std::lock_guard lock(m_mutex);
        model = m_model; // held for the length of the call
    }
    if (!model)
        throw ParlinoError(ParlinoError::Code::modelNotLoaded);
    if (languageCode) {
        qCDebug(lcRecognizer, "Language hint %s noted; the model detects the language itself",
                qUtf8Printable(*languageCode));
    }

    const std::vector<SampleRange> chunks = planChunks(samples, m_config.chunking);
    // Every call is encoded at its own length (padding changes the words): the encoder's memory,
    // sized for the longest call, serves any shorter one as it is.
    const ParakeetRunOptions options{.threadCount = m_config.threadCount,
                                     .longestCallSamples = longestPossibleCall(m_config.chunking),
                                     .cancellation = m_unloaded.token()};
    int chunkNumber = 0;
    const auto recognizeChunk = [&](std::span<const float> chunk) {
        ++chunkNumber;
        qCDebug(lcRecognizer, "Recognising chunk %d/%d of %lld samples", chunkNumber,
                int(chunks.size()), static_cast<long long>(chunk.size()));
        return model->recognizeWords(chunk, options);
    };
    try {
        return joinWords(recognizeInChunks(samples, chunks, recognizeChunk, m_config.chunking));
    } catch (const RecognitionCancelledError&) {
        // Only cleanup() cancels: the model was unloaded under the call.
        throw ParlinoError(ParlinoError::Code::modelNotLoaded);
    }
}

void WhisperCppParakeetRecognizer::warmUp(CancellationToken cancellation) {
    std::shared_ptr<const ParakeetModel> model;
    {
        std::lock_guard lock(m_mutex);
        model = m_model;
    }
    if (!model || cancellation.isCancelled())
        return;
    // Either the caller or an unload ends it.
    CancellationSource stop;
    const auto stopOn = [&stop](const CancellationToken& token) {
        return token.onCancel([stop]() mutable { stop.cancel(); });
    };
    const std::uint64_t byCaller = stopOn(cancellation);
    const std::uint64_t byUnload = stopOn(m_unloaded.token());
    QElapsedTimer timer;
    timer.start();
    try {
        // Also sizes the encoder for the longest call, so that no dictation pays for it.
        model->recognizeWords(voicedSound(kWarmUpSeconds),
                              {.threadCount = m_config.threadCount,
                               .longestCallSamples = longestPossibleCall(m_config.chunking),
                               .cancellation = stop.token()});
        qCDebug(lcRecognizer, "Warm-up recognition done in %lld ms", timer.elapsed());
    } catch (const RecognitionCancelledError&) {
        qCDebug(lcRecognizer, "Warm-up recognition cut short after %lld ms", timer.elapsed());
    } catch (const std::exception& error) {
        qCWarning(lcRecognizer, "Warm-up recognition failed: %s",
                  qUtf8Printable(describeError(error)));
    }
    cancellation.removeCallback(byCaller);
    m_unloaded.token().removeCallback(byUnload);
}

void WhisperCppParakeetRecognizer::cleanup() {
    m_unloaded.cancel();
    std::lock_guard lock(m_mutex);
    m_model.reset();
}

} // namespace parlino
