#include "speech/whispercpp/WhisperCppParakeetRecognizer.h"

#include "common/ParlinoError.h"
#include "speech/SpeechLogging.h"
#include "speech/batch/ChunkedTranscription.h"
#include "speech/whispercpp/RecognizerCall.h"

namespace parlino {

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

    const ParakeetRunOptions options{.threadCount = m_config.threadCount,
                                     .cancellation = m_unloaded.token()};
    const std::vector<SampleRange> chunks = planChunks(samples, m_config.chunking);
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

void WhisperCppParakeetRecognizer::cleanup() {
    m_unloaded.cancel();
    std::lock_guard lock(m_mutex);
    m_model.reset();
}

} // namespace parlino
