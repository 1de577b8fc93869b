#pragma once

#include "speech/live/WhisperRecognizer.h"

#include <QRegularExpression>

#include <climits>

// What the tiny Whisper test model's live texts look like: it recognises every window it decodes
// as " hello world".
namespace parlino::testing {

// "hello world" at least `atLeast` and at most `atMost` times, and nothing else.
inline bool isHelloWorlds(const QString& text, int atLeast, int atMost = INT_MAX) {
    static const QRegularExpression pattern(QStringLiteral("^hello world( hello world)*$"));
    const auto count = text.count(QStringLiteral("hello world"));
    return pattern.match(text).hasMatch() && count >= atLeast && count <= atMost;
}

// A short recording (under two seconds): "hello world" from the last decoding while it was
// said, and one more from the stop's decoding of the audio after that text; only one when the
// stop came before any decoding.
inline bool isShortRecordingText(const QString& text) {
    return isHelloWorlds(text, 1, 2);
}

inline bool hasText(const WhisperStreamingState& state) {
    return !state.confirmedSegments.isEmpty() || !state.unconfirmedSegments.isEmpty();
}

} // namespace parlino::testing
