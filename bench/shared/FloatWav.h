#pragma once

#include <QString>

#include <vector>

namespace parlino::bench {

// Writes `samples` as a mono 16 kHz WAV file of 32-bit float samples (bit-exact to them). Throws
// std::runtime_error when the file cannot be written.
void writeFloatWav(const QString& path, const std::vector<float>& samples);

} // namespace parlino::bench
