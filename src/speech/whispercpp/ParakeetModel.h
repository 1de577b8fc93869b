#pragma once

#include "common/Cancellation.h"
#include "speech/batch/TimedWord.h"
#include "speech/whispercpp/KeptRecognizerState.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

struct parakeet_context;
struct parakeet_state;

namespace parlino {

struct ParakeetRunOptions {
    // Compute threads of the call, at least 1.
    int threadCount = 1;
    // The longest input the caller will ever give this model, in samples (0: none named). The
    // decoder state is sized for it before its first call and its encoder memory made resident:
    // whisper.cpp otherwise sizes its encoder for the model's longest context (50 s for v3) and
    // faults pages in as calls first reach them, which made the first call at a new length about
    // a third slower. Shorter inputs then run in that memory without allocating or faulting.
    std::size_t longestCallSamples = 0;
    // Cancelling ends the call with RecognitionCancelledError within one graph node's time.
    CancellationToken cancellation;
};

// A Parakeet TDT model loaded by whisper.cpp. The weights stay loaded while any owner holds the
// model (callers keep a shared_ptr for the length of each call, so unloading never frees a model
// in use). Every transcription starts from a fresh decoder state: the prediction network's memory
// and the tokens are cleared at the start of each call, so calls never see each other's context.
// The compute buffers around that state are kept from one call to the next (allocating them
// anew cost up to a fifth of a 10 s transcription on 8 cores), also for a shorter input than the
// last one (whisper.cpp as patched by this project); calls may run concurrently, and a call that
// finds the kept buffers in use gets buffers of its own.
class ParakeetModel {
public:
    static constexpr int kSampleRate = 16000;

    // Checks the file with validateModelFile (throwing ModelFileError) and loads it. Blocking:
    // about a third of a second for a real model; run it on a worker.
    static std::shared_ptr<const ParakeetModel> load(const QString& path);

    ~ParakeetModel();
    ParakeetModel(const ParakeetModel&) = delete;
    ParakeetModel& operator=(const ParakeetModel&) = delete;

    // Recognises mono 16 kHz samples in one pass and returns the segments' texts joined; "" for
    // no samples. Blocking, and memory and time grow with the length: long recordings are
    // cut into chunks by the caller. Throws RecognitionCancelledError or Error.
    QString transcribe(std::span<const float> samples, const ParakeetRunOptions& options) const;

    // Recognises mono 16 kHz samples in one pass and returns the words in order, each timed in
    // samples from the first one (the model's timing resolution is one 80 ms encoder frame);
    // none for no samples. Blocking, like transcribe(). Throws RecognitionCancelledError or
    // Error.
    std::vector<TimedWord> recognizeWords(std::span<const float> samples,
                                          const ParakeetRunOptions& options) const;

private:
    explicit ParakeetModel(parakeet_context* context);

    struct StateDeleter {
        void operator()(parakeet_state* state) const;
    };

    // Runs the model over `samples` from a fresh decoder state and hands that state, holding the
    // result, to `read`.
    void run(std::span<const float> samples, const ParakeetRunOptions& options,
             const std::function<void(parakeet_state*)>& read) const;

    parakeet_context* m_context;
    mutable KeptRecognizerState<parakeet_state, StateDeleter> m_keptState;
};

} // namespace parlino
