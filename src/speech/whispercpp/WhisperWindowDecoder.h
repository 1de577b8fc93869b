#pragma once

#include "speech/live/LiveWindowDecoder.h"
#include "speech/whispercpp/WhisperModel.h"

#include <QString>

#include <memory>
#include <optional>

namespace parlino {

// The live transcriber's decodings on a loaded Whisper model: each window is recognised with the
// live path's decoding settings (WhisperModel::transcribe), computing only the encoder positions
// the transcriber asks for. Holds the model for as long as it lives, so a recognizer unloaded
// while a decoding runs is freed only after that decoding.
class WhisperWindowDecoder final : public LiveWindowDecoder {
public:
    // `languageCode` nullopt (or empty) detects the language of each window. `threadCount`:
    // compute threads of each decoding, at least 1.
    WhisperWindowDecoder(std::shared_ptr<const WhisperModel> model,
                         std::optional<QString> languageCode, int threadCount);

    // Throws Error for a language the model does not know, RecognitionCancelledError once
    // `cancellation` is cancelled, and Error for any failure of whisper.cpp.
    std::vector<Segment> decode(std::span<const float> samples, int audioContext,
                                CancellationToken cancellation) override;

private:
    const std::shared_ptr<const WhisperModel> m_model;
    const QString m_language;
    const int m_threadCount;
};

} // namespace parlino
