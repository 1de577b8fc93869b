/*
 * Adapts WhisperModel::transcribe to the LiveWindowDecoder interface. Each decode builds run
 * options from the window's audio context, optional language and cancellation token, plus the
 * thread count fixed at construction. It then copies the transcript into the decoder's Result
 * field by field.
 */
#include "speech/whispercpp/WhisperWindowDecoder.h"

#include <algorithm>

namespace parlino {

WhisperWindowDecoder::WhisperWindowDecoder(std::shared_ptr<const WhisperModel> model,
                                           int threadCount)
    : m_model(std::move(model))
    , m_threadCount(std::max(1, threadCount)) {}

LiveWindowDecoder::Result WhisperWindowDecoder::decode(std::span<const float> samples,
                                                       int audioContext,
                                                       const std::optional<QString>& language,
                                                       CancellationToken cancellation) {
    const WhisperTranscript transcript =
        m_model->transcribe(samples, {.language = language.value_or(QString()),
                                      .audioContext = audioContext,
                                      .threadCount = m_threadCount,
                                      .cancellation = std::move(cancellation)});
    Result result;
    result.language = transcript.language;
    result.languageProbability = transcript.languageProbability;
    result.segments.reserve(transcript.segments.size());
    for (const auto& segment : transcript.segments)
        result.segments.push_back({segment.text, segment.startMs, segment.endMs});
    return result;
}

} // namespace parlino
