#pragma once

#include <QString>

namespace parlino {

// The clean-up of every transcript before it is shown, copied or delivered: special tokens
// removed, each pair of spaces made one in one left-to-right pass, the ends trimmed, fillers
// dropped when `removeFillers`, spacing around punctuation repaired. Pure.
QString cleanTranscript(const QString& raw, bool removeFillers);

} // namespace parlino
