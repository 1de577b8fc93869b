#pragma once

#include <memory>

namespace parlino {

class TranscriptionEngine;

// The transcription engine on this machine: recorders on the sound server's inputs, and recording
// journals on disk for recovery after a crash.
std::shared_ptr<TranscriptionEngine> makeSystemTranscriptionEngine();

} // namespace parlino
