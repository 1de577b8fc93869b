#pragma once

#include <QString>

#include <span>

struct parakeet_context;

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

private:
    parakeet_context* m_context = nullptr;
    int m_threadCount = 1;
};

} // namespace parlino::bench
