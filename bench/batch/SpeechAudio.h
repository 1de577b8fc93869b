#pragma once

#include <QString>

#include <vector>

namespace parlino::bench {

// Writes a few sentences of dictation spoken by espeak-ng to `wavPath` (writeSpokenText).
void writeSpokenDictation(const QString& wavPath);

// `speech` said again and again, 0.6 s of silence between two sayings, cut at `seconds`: a
// recording of that length at 16 kHz.
std::vector<float> recordingOfLength(const std::vector<float>& speech, double seconds);

} // namespace parlino::bench
