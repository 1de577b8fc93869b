#pragma once

#include "common/Cancellation.h"

#include <QString>

#include <span>
#include <vector>

namespace parlino {

// The recognizer as the live transcriber uses it: one decoding of a window of audio.
class LiveWindowDecoder {
public:
    struct Segment {
        QString text;
        // Position in the window, in milliseconds.
        qint64 startMs = 0;
        qint64 endMs = 0;
    };

    virtual ~LiveWindowDecoder() = default;

    // Recognises 16 kHz mono samples (at least 1 s), computing `audioContext` encoder positions
    // (see liveAudioContext). Blocking; called from one thread at a time.
    // Throws Error. Cancelling `cancellation` may end the call early; its result is then unused.
    virtual std::vector<Segment> decode(std::span<const float> samples, int audioContext,
                                        CancellationToken cancellation) = 0;
};

} // namespace parlino
