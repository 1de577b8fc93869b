#pragma once

#include <QString>

namespace parlino::bench {

// Writes about 38 s of English speech spoken by espeak-ng to `path` (writeSpokenText).
void writeSpeechWav(const QString& path);

} // namespace parlino::bench
