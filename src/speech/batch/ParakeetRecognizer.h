#pragma once

#include "common/Cancellation.h"

#include <QString>

#include <optional>
#include <vector>

namespace parlino {

// A loaded transducer (Parakeet) model, ready to transcribe, as the transcription engine uses it.
//
// The calls block; the engine runs them on a worker thread and waits for them. The engine holds
// the recognizer in shared ownership, so it is never freed while a call on it runs.
class ParakeetRecognizer {
public:
    virtual ~ParakeetRecognizer() = default;

    // Transcribes 16 kHz mono samples with a fresh decoder state. `languageCode` is one of the
    // two-letter hint codes the model knows; nullopt lets the model detect the language. Returns
    // the recognized text (possibly empty); throws Error.
    virtual QString transcribe(const std::vector<float>& samples,
                               const std::optional<QString>& languageCode) = 0;

    // Recognises a few seconds of voice-like audio and drops the text, so that the first
    // recording after a load does not pay for what only a first call costs (the compute threads
    // starting, buffers taken). Ends early, without an error, once `cancellation` is cancelled or
    // the recognizer is cleaned up. Blocking; never fails.
    virtual void warmUp(CancellationToken cancellation) = 0;

    // Releases what the model holds. Never fails; the recognizer is not used afterwards.
    virtual void cleanup() = 0;
};

} // namespace parlino
