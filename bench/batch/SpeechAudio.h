#pragma once

#include <QString>

#include <span>
#include <vector>

namespace parlino::bench {

// Writes a few sentences of dictation spoken by espeak-ng to `wavPath` (writeSpokenText).
void writeSpokenDictation(const QString& wavPath);

// `speech` said again and again, 0.6 s of silence between two sayings, cut at `seconds`: a
// recording of that length at 16 kHz.
std::vector<float> recordingOfLength(const std::vector<float>& speech, double seconds);

// The same recording delivered piece by piece, never held whole (a 20-minute one is 77 MB).
class RepeatedSpeech {
public:
    // Keeps a reference to `speech`, which must outlive it.
    RepeatedSpeech(const std::vector<float>& speech, double seconds);
    // Fills `into` with the next samples; returns how many (fewer at the end, 0 after it).
    std::size_t read(std::span<float> into);

private:
    const std::vector<float>& m_speech;
    std::size_t m_remaining;
    std::size_t m_position = 0; // within one saying and its pause
};

} // namespace parlino::bench
