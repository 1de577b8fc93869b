/*
 * Adapts a loaded Whisper model to live streaming. Each stream transcriber pairs a fresh window
 * decoder on the shared model with a new audio source pinned to the chosen input device, under
 * fixed streaming settings plus the caller's language.
 */
#include "speech/whispercpp/WhisperCppRecognizer.h"

#include "speech/live/PinnedInputAudioProcessor.h"
#include "speech/whispercpp/WhisperWindowDecoder.h"

namespace parlino {

WhisperCppRecognizer::WhisperCppRecognizer(std::shared_ptr<const WhisperModel> model,
                                           LiveAudioSourceFactory makeAudioSource, int threadCount)
    : m_model(std::move(model))
    , m_makeAudioSource(std::move(makeAudioSource))
    , m_threadCount(threadCount) {}

LiveStreamingOptions WhisperCppRecognizer::streamingOptions() {
    LiveStreamingOptions options;
    options.requiredSegmentsForConfirmation = 2;
    options.silenceThreshold = 0.3f;
    options.useVoiceActivityDetection = true;
    return options;
}

bool WhisperCppRecognizer::hasTokenizer() const {
    return m_model->hasTextVocabulary();
}

std::unique_ptr<WhisperStreamTranscriber>
WhisperCppRecognizer::makeStreamTranscriber(const std::optional<QString>& languageCode,
                                            std::uint32_t inputDeviceID,
                                            StateCallback onStateChange) {
    LiveStreamingOptions options = streamingOptions();
    // Only the language differs between transcribers; every other setting comes from
    // streamingOptions().
    options.language = languageCode;
    // Each transcriber gets its own decoder and capture, and shares only the model and the thread
    // count with the others.
    return std::make_unique<LiveStreamTranscriber>(
        std::make_shared<WhisperWindowDecoder>(m_model, m_threadCount),
        std::make_unique<PinnedInputAudioProcessor>(m_makeAudioSource(), inputDeviceID), options,
        std::move(onStateChange));
}

} // namespace parlino
