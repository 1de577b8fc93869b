#pragma once

#include <QString>

#include <span>

struct parakeet_context;
struct parakeet_state;

namespace parlino::bench {

// whisper.cpp's Parakeet C API called directly, with nothing of ours around it: the reference
// the engine's batch transcription is measured against.
class BareParakeet {
public:
    // Loads the model with the context's own state. Throws std::runtime_error.
    BareParakeet(const QString& modelPath, int threadCount);
    ~BareParakeet();
    BareParakeet(const BareParakeet&) = delete;
    BareParakeet& operator=(const BareParakeet&) = delete;

    // One parakeet_full call over all of `samples` (greedy, no context) on the context's state,
    // which keeps its buffers from call to call; returns the number of tokens emitted. Throws
    // std::runtime_error when the call fails.
    int transcribe(std::span<const float> samples);

    // The same call on a state created for it and freed afterwards: what allocating a state's
    // buffers costs in whisper.cpp itself.
    int transcribeOnFreshState(std::span<const float> samples);

private:
    int run(parakeet_state* state, std::span<const float> samples);

    parakeet_context* m_context = nullptr;
    int m_threadCount = 1;
};

} // namespace parlino::bench
