#pragma once

#include "speech/WhisperRecognizer.h"

#include <QRegularExpression>

// What the tiny Whisper test model's live texts look like: it recognises every window it decodes
// as " hello world".
namespace parlino::testing {

// "hello world" at least `atLeast` times, and nothing else.
inline bool isHelloWorlds(const QString& text, int atLeast) {
    static const QRegularExpression pattern(QStringLiteral("^hello world( hello world)*$"));
    return pattern.match(text).hasMatch() && text.count(QStringLiteral("hello world")) >= atLeast;
}

inline bool hasText(const WhisperStreamingState& state) {
    return !state.confirmedSegments.isEmpty() || !state.unconfirmedSegments.isEmpty();
}

} // namespace parlino::testing
