#pragma once

#include <QString>

#include <vector>

namespace parlino::bench {

// Writes a few sentences of dictation spoken by espeak-ng to `wavPath` as 16 kHz mono 16-bit
// WAV (espeak-ng speaks at 22.05 kHz; sox resamples). Throws std::runtime_error when a tool fails.
void writeSpokenDictation(const QString& wavPath);

// `speech` said again and again, 0.6 s of silence between two sayings, cut at `seconds`: a
// recording of that length at 16 kHz.
std::vector<float> recordingOfLength(const std::vector<float>& speech, double seconds);

} // namespace parlino::bench
