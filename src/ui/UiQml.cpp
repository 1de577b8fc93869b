/*
 * Registers the Brand singleton once per process and builds the qrc addresses of the view QML
 * files.
 */
#include "ui/UiQml.h"

#include "ui/BrandValues.h"

#include <QQmlEngine>

#include <mutex>

namespace parlino {

void registerUiQmlTypes() {
    // std::call_once turns every later call into a no-op.
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterSingletonType<BrandValues>(
            "Parlino", 1, 0, "Brand",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new BrandValues(); });
    });
}

QUrl uiQmlUrl(const QString& fileName) {
    // "RecordingOverlayView.qml" becomes qrc:/parlino/ui/RecordingOverlayView.qml.
    return QUrl(QStringLiteral("qrc:/parlino/ui/") + fileName);
}

} // namespace parlino
