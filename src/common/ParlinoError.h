/*
 * Maps each engine error code to a fixed message, which the Error base keeps as the user-readable
 * description. code() lets callers branch on the kind of error without comparing text.
 */
#pragma once

#include "common/Error.h"

namespace parlino {

// The transcription engine's own errors. The description of each is the fixed message the user
// sees.
class ParlinoError : public Error {
public:
    enum class Code {
        modelNotLoaded,
        tokenizerUnavailable,
        microphoneUnavailable,
        noMicrophoneHardware,
    };

    explicit ParlinoError(Code code)
        : Error(message(code))
        , m_code(code) {}

    Code code() const noexcept { return m_code; }

    static QString message(Code code) {
        switch (code) {
        case Code::modelNotLoaded:
            return QStringLiteral("Transcription model is not loaded");
        case Code::tokenizerUnavailable:
            return QStringLiteral("Tokenizer unavailable — try re-downloading the model");
        case Code::microphoneUnavailable:
            return QStringLiteral("Microphone is not available");
        case Code::noMicrophoneHardware:
            return QStringLiteral("No microphone detected. Connect a microphone to use Parlino.");
        }
        // Reached only for a value outside the enumerators, such as one cast from an integer, and
        // it yields an empty message.
        return {};
    }

private:
    Code m_code;
};

} // namespace parlino
