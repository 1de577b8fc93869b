/*
 * Routes the recognition libraries' log messages into Qt logging and keeps a per-thread pointer to
 * the running call's token, so that errors caused by a cancellation are logged at debug level.
 */
#include "speech/whispercpp/WhisperCppLogging.h"

#include "speech/SpeechLogging.h"

#include <parakeet.h>
#include <whisper.h>

#include <mutex>

namespace parlino {

namespace {

// The token of the library call running on this thread, if it can be cancelled.
thread_local const CancellationToken* t_callToken = nullptr;

void forward(ggml_log_level level, const char* text, void*) {
    QByteArray line(text);
    // Trailing newlines are stripped, and a message made only of newlines is not logged.
    while (line.endsWith('\n'))
        line.chop(1);
    if (line.isEmpty())
        return;
    const bool abortAsked = t_callToken && t_callToken->isCancelled();
    if (level == GGML_LOG_LEVEL_ERROR && !abortAsked)
        qCWarning(lcRecognizer).noquote() << line;
    else
        qCDebug(lcRecognizer).noquote() << line;
}

} // namespace

void routeWhisperCppLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(forward, nullptr);
        parakeet_log_set(forward, nullptr);
    });
}

CancellableCallScope::CancellableCallScope(const CancellationToken& token)
    : m_outer(t_callToken) {
    t_callToken = &token;
}

CancellableCallScope::~CancellableCallScope() {
    t_callToken = m_outer;
}

} // namespace parlino
