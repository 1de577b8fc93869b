#pragma once

#include <QString>

namespace parlino::bench {

// Writes about 38 s of synthetic English speech (espeak-ng, resampled by sox to 16 kHz mono
// 16-bit) to `path`. Throws Error when a tool is missing or fails.
void writeSpeechWav(const QString& path);

} // namespace parlino::bench
