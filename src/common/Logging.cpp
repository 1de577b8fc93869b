#include "common/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "com.parlino.app.App")
Q_LOGGING_CATEGORY(lcAppState, "com.parlino.app.AppState")
Q_LOGGING_CATEGORY(lcAudio, "com.parlino.app.Audio")
Q_LOGGING_CATEGORY(lcHotkey, "com.parlino.app.Hotkey")
Q_LOGGING_CATEGORY(lcPaste, "com.parlino.app.Paste")
Q_LOGGING_CATEGORY(lcRecordingJournal, "com.parlino.app.RecordingJournal")
Q_LOGGING_CATEGORY(lcSystemMedia, "com.parlino.app.SystemMedia")
Q_LOGGING_CATEGORY(lcSettings, "com.parlino.app.Settings")
Q_LOGGING_CATEGORY(lcAiPolish, "com.parlino.app.AI Polish")
