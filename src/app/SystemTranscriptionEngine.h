#pragma once

#include <memory>

namespace parlino {

class TranscriptionEngine;

// The transcription engine on this machine: recorders on the sound server's inputs, recording
// journals on disk for recovery after a crash, and the models of the model store (downloaded into
// the models folder) run by whisper.cpp: transducer models in batch, Whisper models live from the
// sound server's input.
std::shared_ptr<TranscriptionEngine> makeSystemTranscriptionEngine();

} // namespace parlino
