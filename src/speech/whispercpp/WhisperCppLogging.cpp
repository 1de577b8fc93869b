#include "speech/whispercpp/WhisperCppLogging.h"

#include "speech/SpeechLogging.h"

#include <parakeet.h>
#include <whisper.h>

#include <mutex>

namespace parlino {

namespace {

void forward(ggml_log_level level, const char* text, void*) {
    QByteArray line(text);
    while (line.endsWith('\n'))
        line.chop(1);
    if (line.isEmpty())
        return;
    if (level == GGML_LOG_LEVEL_ERROR)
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

} // namespace parlino
