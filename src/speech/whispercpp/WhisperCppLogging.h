#pragma once

#include "common/Cancellation.h"

namespace parlino {

// Sends whisper.cpp's, its Parakeet library's and ggml's messages to the "Recognizer" logging
// category instead of stderr: errors as warnings, everything else at debug level. Idempotent and
// thread-safe; the model loaders call it.
void routeWhisperCppLogging();

// Declares, for the calling thread and while it exists, that the library call made there ends
// when `token` is cancelled. The libraries report such an abort as a failure ("failed to
// encode"); once `token` is cancelled their errors on this thread are logged at debug level, as
// the end Parlino asked for. `token` must outlive the scope; scopes nest.
class CancellableCallScope {
public:
    explicit CancellableCallScope(const CancellationToken& token);
    ~CancellableCallScope();
    CancellableCallScope(const CancellableCallScope&) = delete;
    CancellableCallScope& operator=(const CancellableCallScope&) = delete;

private:
    const CancellationToken* m_outer;
};

} // namespace parlino
