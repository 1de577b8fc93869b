#pragma once

#include <QString>

#include <vector>

namespace parlino {

// Reads a RIFF/WAVE file of 16 kHz audio (16-bit integer or 32-bit float samples, any number of
// channels, mixed down to mono) into float samples in -1...1. Blocking file I/O. Throws Error
// naming the file when it cannot be read or is not such a file.
std::vector<float> readWavFile(const QString& path);

} // namespace parlino
