#pragma once

#include "audio/LiveAudioSource.h"
#include "speech/live/LiveStreamTranscriber.h"
#include "speech/live/WhisperRecognizer.h"
#include "speech/whispercpp/WhisperModel.h"

#include <memory>

namespace parlino {

// The Whisper recognizer on whisper.cpp: a loaded model, and live transcribers over it. Each
// transcription records through a fresh audio source, pinned to the input device the engine
// chose, and decodes on the shared model (which it holds until it is released). Thread-safe.
class WhisperCppRecognizer final : public WhisperRecognizer {
public:
    // `makeAudioSource` creates the capture of each transcription (the sound server's input in
    // the application, a sound file in tests). `threadCount`: compute threads per decoding.
    WhisperCppRecognizer(std::shared_ptr<const WhisperModel> model,
                         LiveAudioSourceFactory makeAudioSource, int threadCount);

    // The streaming settings of every transcription: a segment is confirmed once two newer ones
    // follow it, voice activity with a silence threshold of 0.3.
    static LiveStreamingOptions streamingOptions();

    // Whether the model file carried its text vocabulary.
    bool hasTokenizer() const override;

    std::unique_ptr<WhisperStreamTranscriber>
    makeStreamTranscriber(const std::optional<QString>& languageCode, std::uint32_t inputDeviceID,
                          StateCallback onStateChange) override;

private:
    const std::shared_ptr<const WhisperModel> m_model;
    const LiveAudioSourceFactory m_makeAudioSource;
    const int m_threadCount;
};

} // namespace parlino
