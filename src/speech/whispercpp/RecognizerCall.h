#pragma once

#include "common/Cancellation.h"
#include "common/Error.h"

#include <QString>

#include <new>
#include <stdexcept>

namespace parlino {

// A recognizer call that ended because its cancellation token was cancelled.
class RecognitionCancelledError : public Error {
public:
    RecognitionCancelledError()
        : Error(QStringLiteral("Transcription was cancelled")) {}
};

namespace detail {
[[noreturn]] void rethrowAsRecognizerError(const char* activity);
}

// Runs one call into whisper.cpp so that nothing but parlino::Error leaves it: an Error passes
// unchanged, any other exception (the libraries throw std::out_of_range, std::runtime_error and
// std::bad_alloc) becomes an Error that says what was being done. `activity` completes "while
// ...", e.g. "loading the model".
template <typename Fn>
auto callRecognizer(const char* activity, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (...) {
        detail::rethrowAsRecognizerError(activity);
    }
}

// ggml's abort callback: true once `token` (a CancellationToken*) is cancelled. Checked by the
// compute threads before each graph node, so a cancelled call ends within one node's time.
bool recognizerAbortRequested(void* token);

} // namespace parlino
