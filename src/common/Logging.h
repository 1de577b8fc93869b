#pragma once

#include <QLoggingCategory>

// One logging category per component, all under "com.parlino.app". Debug lines (which may hold
// transcripts or device details) are off unless enabled with
// QT_LOGGING_RULES="com.parlino.app.*.debug=true".
//
// Levels, the same in every component:
// - qCDebug: details for whoever looks into a problem;
// - qCInfo: the course of events (a model loaded, a device appeared);
// - qCWarning: errors, failures that Parlino reports or works around (a recording that does not
//   start, a device lost, a clean-up that fails, a settings file that cannot be read);
// - qCCritical: faults, where the process itself is broken (a thread that cannot be started).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcAppState)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcHotkey)
Q_DECLARE_LOGGING_CATEGORY(lcPaste)
Q_DECLARE_LOGGING_CATEGORY(lcRecordingJournal)
Q_DECLARE_LOGGING_CATEGORY(lcSystemMedia)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcAiPolish)
