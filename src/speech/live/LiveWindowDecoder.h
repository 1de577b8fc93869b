#pragma once

#include "common/Cancellation.h"

#include <QString>

#include <optional>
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

    struct Result {
        std::vector<Segment> segments;
        // The language code the window was recognised in: the one asked for, or the one detected
        // when none was; empty when not known.
        QString language;
        // How sure the recognizer was of `language`, 0 to 1: the model's probability of it among
        // all the languages when it was detected, 1 when it was asked for, 0 when not known.
        float languageProbability = 0.0f;
    };

    virtual ~LiveWindowDecoder() = default;

    // Recognises 16 kHz mono samples (at least 1 s), computing `audioContext` encoder positions
    // (see liveAudioContext), in `language` (a code; nullopt or empty detects the language of
    // the window, at the cost of a decoder step). Blocking; called from one thread at a
    // time. Throws Error (also for a language the model does not know). Cancelling
    // `cancellation` may end the call early; its result is then unused.
    virtual Result decode(std::span<const float> samples, int audioContext,
                          const std::optional<QString>& language,
                          CancellationToken cancellation) = 0;
};

} // namespace parlino
