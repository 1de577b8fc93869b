#pragma once

#include <QLoggingCategory>

// One logging category per component, all under "com.parlino.app". Debug lines (which may hold
// transcripts or device details) are off unless enabled with
// QT_LOGGING_RULES="com.parlino.app.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcAppState)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcHotkey)
Q_DECLARE_LOGGING_CATEGORY(lcPaste)
Q_DECLARE_LOGGING_CATEGORY(lcRecordingJournal)
Q_DECLARE_LOGGING_CATEGORY(lcSystemMedia)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcAiPolish)
