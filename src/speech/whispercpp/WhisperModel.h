#pragma once

#include "common/Cancellation.h"
#include "speech/whispercpp/KeptRecognizerState.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

struct whisper_context;
struct whisper_state;

namespace parlino {

struct WhisperRunOptions {
    // A language code ("en", "de", …); empty or "auto" lets the model detect it.
    QString language;
    // Encoder positions to compute, 1 to 1500 (= 30 s); 0 for all. Fewer decode a short window
    // much faster at some cost in accuracy.
    int audioContext = 0;
    // Compute threads of the call, at least 1.
    int threadCount = 1;
    // Cancelling ends the call with RecognitionCancelledError within one graph node's time.
    CancellationToken cancellation;
};

struct WhisperSegment {
    QString text;
    // Position in the given samples, in milliseconds (10 ms resolution).
    qint64 startMs = 0;
    qint64 endMs = 0;
};

struct WhisperTranscript {
    std::vector<WhisperSegment> segments;
    // The language code the samples were recognised in: the one given, or the one the model
    // detected when none was; empty for no samples.
    QString language;
    // How sure the model was of `language`, 0 to 1: its probability among all the languages it
    // knows when it detected it, 1 when it was given; 0 for no samples.
    float languageProbability = 0.0f;
};

// A Whisper model loaded by whisper.cpp. Ownership and threading as for ParakeetModel: shared
// while in use, a fresh decoder state for every call, compute buffers kept between calls.
class WhisperModel {
public:
    static constexpr int kSampleRate = 16000;

    // Checks the file with validateModelFile (throwing ModelFileError) and loads it. Blocking.
    static std::shared_ptr<const WhisperModel> load(const QString& path);

    ~WhisperModel();
    WhisperModel(const WhisperModel&) = delete;
    WhisperModel& operator=(const WhisperModel&) = delete;

    // Whether the vocabulary has language tokens (the English-only models have none).
    bool isMultilingual() const;

    // Whether the file carried the model's text vocabulary. whisper.cpp loads a file without it
    // and names each missing token "[_extra_token_<id>]", which is then what it transcribes.
    bool hasTextVocabulary() const;

    // Recognises mono 16 kHz samples with the live path's decoding settings: greedy with five
    // candidates, temperature 0 raised by 0.2 per fallback, entropy threshold 2.4, average
    // log-probability threshold -1.0, no-speech threshold 0.6, blanks not suppressed, special
    // tokens left out, timestamps on, no context from earlier calls. Detecting the language
    // costs one decoder step: it reads the encoder output of the first window at the call's
    // audio context, which the decoding then uses too. Blocking. Throws
    // RecognitionCancelledError or Error (also for a language code the model does not know).
    WhisperTranscript transcribe(std::span<const float> samples,
                                 const WhisperRunOptions& options) const;

private:
    explicit WhisperModel(whisper_context* context);

    struct StateDeleter {
        void operator()(whisper_state* state) const;
    };

    whisper_context* m_context;
    mutable KeptRecognizerState<whisper_state, StateDeleter> m_keptState;
};

} // namespace parlino
