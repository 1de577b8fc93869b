#include "speech/SpeechLogging.h"

// whisper.cpp reports every load and allocation in detail: shown only when debug is enabled.
Q_LOGGING_CATEGORY(lcRecognizer, "com.parlino.app.Recognizer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModelStore, "com.parlino.app.ModelStore")
