#pragma once

#include "speech/live/WhisperRecognizer.h"

#include <QString>

namespace parlino {

// The final text of a live transcription from its last state: the confirmed texts joined with
// single spaces, then the unconfirmed ones likewise, the non-empty of the two joined with a
// space; special tokens removed, each double space made single, whitespace trimmed.
QString assembleFinalText(const WhisperStreamingState& state);

} // namespace parlino
