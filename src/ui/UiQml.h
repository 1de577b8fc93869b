#pragma once

#include <QString>
#include <QUrl>

namespace parlino {

// Registers the C++ types the views use (the `Brand` singleton); idempotent. Main thread, after
// the application object exists and before the first view loads.
void registerUiQmlTypes();

// The address of one of the views' QML files, e.g. "RecordingOverlayView.qml".
QUrl uiQmlUrl(const QString& fileName);

} // namespace parlino
