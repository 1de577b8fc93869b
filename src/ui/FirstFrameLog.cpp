#include "ui/FirstFrameLog.h"

#include "common/Logging.h"

#include <QQuickWindow>

#include <memory>
#include <utility>

namespace parlino {

void logFirstFrameAfterShow(QQuickWindow& window, const QString& name) {
    // Main thread only: a frame swapped on a render thread reaches the lambda queued.
    auto awaited = std::make_shared<bool>(false);
    QObject::connect(&window, &QWindow::visibleChanged, &window,
                     [awaited](bool visible) { *awaited = visible; });
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [awaited, name] {
        if (!std::exchange(*awaited, false))
            return;
        qCDebug(lcApp).noquote() << name << "drawn";
    });
}

} // namespace parlino
