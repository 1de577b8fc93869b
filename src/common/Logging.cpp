/*
 * Defines the per-component categories the header declares. QtInfoMsg turns info and higher levels
 * on by default, so debug stays off unless logging rules enable it.
 */
#include "common/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "com.parlino.app.App", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAppState, "com.parlino.app.AppState", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "com.parlino.app.Audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHotkey, "com.parlino.app.Hotkey", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPaste, "com.parlino.app.Paste", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecordingJournal, "com.parlino.app.RecordingJournal", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSystemMedia, "com.parlino.app.SystemMedia", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "com.parlino.app.Settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAiPolish, "com.parlino.app.AI Polish", QtInfoMsg)
