#pragma once

#include "common/Cancellation.h"
#include "speech/batch/ParakeetModelProvider.h"
#include "speech/batch/ParakeetRecognizer.h"
#include "speech/whispercpp/ParakeetModel.h"

#include <memory>
#include <mutex>

namespace parlino {

// The transducer recognizer of the batch path on a Parakeet model loaded by whisper.cpp.
//
// Every call runs on a decoder state of its own. A recording longer than the configuration's
// chunking threshold is recognised in overlapping chunks (recognizeInChunks) whose words are
// joined at the seams, so the model's memory and per-call cost stay those of one chunk.
// Thread-safe; cleanup() may come from any thread.
class WhisperCppParakeetRecognizer final : public ParakeetRecognizer {
public:
    WhisperCppParakeetRecognizer(std::shared_ptr<const ParakeetModel> model,
                                 ParakeetRecognizerConfig config);

    // The model takes no language setting: it detects the language itself, so a hint is only
    // logged. Throws ParlinoError::modelNotLoaded once cleanup() has run (also when it ends a
    // call in progress), or the model's Error.
    QString transcribe(const std::vector<float>& samples,
                       const std::optional<QString>& languageCode) override;

    // 4 s of a voiced sound (harmonics of a gliding pitch, at a syllable's pace), which gets the
    // decoder going as speech does; the text is dropped.
    void warmUp(CancellationToken cancellation) override;

    // Ends a call in progress between two graph nodes and drops this recognizer's hold on the
    // model; the weights are freed once no call holds them any more.
    void cleanup() override;

private:
    const ParakeetRecognizerConfig m_config;
    // Cancelled by cleanup().
    CancellationSource m_unloaded;
    std::mutex m_mutex;
    std::shared_ptr<const ParakeetModel> m_model; // guarded by m_mutex; null after cleanup()
};

} // namespace parlino
