#pragma once

#include <QLoggingCategory>

// The recognition layer's own categories, beside the components' categories of common/Logging.h:
// whisper.cpp's messages and model-file checks, and the model store with its downloads.
Q_DECLARE_LOGGING_CATEGORY(lcRecognizer)
Q_DECLARE_LOGGING_CATEGORY(lcModelStore)
