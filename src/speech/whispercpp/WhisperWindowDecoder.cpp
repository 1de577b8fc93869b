#include "speech/whispercpp/WhisperWindowDecoder.h"

#include <algorithm>

namespace parlino {

WhisperWindowDecoder::WhisperWindowDecoder(std::shared_ptr<const WhisperModel> model,
                                           std::optional<QString> languageCode, int threadCount)
    : m_model(std::move(model))
    , m_language(languageCode.value_or(QString()))
    , m_threadCount(std::max(1, threadCount)) {}

std::vector<LiveWindowDecoder::Segment>
WhisperWindowDecoder::decode(std::span<const float> samples, int audioContext,
                             CancellationToken cancellation) {
    const auto recognised = m_model->transcribe(samples, {.language = m_language,
                                                          .audioContext = audioContext,
                                                          .threadCount = m_threadCount,
                                                          .cancellation = std::move(cancellation)});
    std::vector<Segment> segments;
    segments.reserve(recognised.size());
    for (const auto& segment : recognised)
        segments.push_back({segment.text, segment.startMs, segment.endMs});
    return segments;
}

} // namespace parlino
