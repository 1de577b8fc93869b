#pragma once

namespace parlino {

// Sends whisper.cpp's, its Parakeet library's and ggml's messages to the "Recognizer" logging
// category instead of stderr: errors as warnings, everything else at debug level. Idempotent and
// thread-safe; the model loaders call it.
void routeWhisperCppLogging();

} // namespace parlino
