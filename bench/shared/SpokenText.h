#pragma once

#include <QString>

namespace parlino::bench {

// Writes `text` spoken by espeak-ng to `wavPath` as 16 kHz mono 16-bit WAV (espeak-ng speaks at
// 22.05 kHz; sox resamples, a little quieter so that resampling does not clip, without dither so
// that every run gets the same samples). Throws Error when a tool is missing or fails.
void writeSpokenText(const QString& text, const QString& wavPath);

} // namespace parlino::bench
