#pragma once

#include "speech/live/LiveWindowDecoder.h"
#include "speech/whispercpp/WhisperModel.h"

#include <memory>

namespace parlino {

// The live transcriber's decodings on a loaded Whisper model: each window is recognised with the
// live path's decoding settings (WhisperModel::transcribe), computing only the encoder positions
// the transcriber asks for. Holds the model for as long as it lives, so a recognizer unloaded
// while a decoding runs is freed only after that decoding.
class WhisperWindowDecoder final : public LiveWindowDecoder {
public:
    // `threadCount`: compute threads of each decoding, at least 1.
    WhisperWindowDecoder(std::shared_ptr<const WhisperModel> model, int threadCount);

    // Throws Error for a language the model does not know, RecognitionCancelledError once
    // `cancellation` is cancelled, and Error for any failure of whisper.cpp.
    Result decode(std::span<const float> samples, int audioContext,
                  const std::optional<QString>& language, CancellationToken cancellation) override;

private:
    const std::shared_ptr<const WhisperModel> m_model;
    const int m_threadCount;
};

} // namespace parlino
