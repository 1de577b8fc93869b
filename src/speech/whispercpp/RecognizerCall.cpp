/*
 * Turns whatever a whisper.cpp call threw into parlino::Error, logging each non-Error failure
 * under the recognizer category, and gives ggml's abort callback its cancellation check.
 */
#include "speech/whispercpp/RecognizerCall.h"

#include "speech/SpeechLogging.h"

#include <exception>

namespace parlino::detail {

void rethrowAsRecognizerError(const char* activity) {
    try {
        // Rethrows the exception in flight, so this may only run inside a catch handler, as in
        // callRecognizer's catch (...); with no active exception, std::terminate is called.
        throw;
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        qCWarning(lcRecognizer) << "Out of memory while" << activity;
        throw Error(QStringLiteral("Not enough memory for speech recognition while %1")
                        .arg(QString::fromLatin1(activity)));
    } catch (const std::exception& error) {
        qCWarning(lcRecognizer) << "Recognizer failed while" << activity << ":" << error.what();
        throw Error(QStringLiteral("Speech recognition failed while %1 (%2)")
                        .arg(QString::fromLatin1(activity), QString::fromUtf8(error.what())));
    } catch (...) {
        qCWarning(lcRecognizer) << "Recognizer failed while" << activity << "(unknown exception)";
        throw Error(QStringLiteral("Speech recognition failed while %1")
                        .arg(QString::fromLatin1(activity)));
    }
}

} // namespace parlino::detail

namespace parlino {

bool recognizerAbortRequested(void* token) {
    // A null token marks a call that cannot be cancelled, so it is never aborted.
    return token && static_cast<const CancellationToken*>(token)->isCancelled();
}

} // namespace parlino
