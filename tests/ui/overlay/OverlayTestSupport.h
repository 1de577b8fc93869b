#pragma once

#include "ui/ControllerTest.h"

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>

#include <ostream>

// Readable failures for the Qt geometry that the overlay's tests compare.
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}

namespace parlino::testing {

// The controller on fakes, recording, for the overlay's views.
class OverlayTest : public ControllerTest {
protected:
    OverlayTest() {
        setStatus(AppStatus::Kind::recording);
        AppStateTestAccess::setRecording(*state, true, false);
    }
};

// The items below `root` (itself included) with `objectName`, found through the visual tree so
// that the delegates of repeaters count too.
inline QList<QQuickItem*> findItems(QQuickItem* root, const QString& objectName) {
    QList<QQuickItem*> found;
    if (!root)
        return found;
    if (root->objectName() == objectName)
        found.append(root);
    for (QQuickItem* child : root->childItems())
        found.append(findItems(child, objectName));
    return found;
}

inline QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
    const QList<QQuickItem*> found = findItems(root, objectName);
    return found.isEmpty() ? nullptr : found.first();
}

// The item's rectangle on the screen.
inline QRect onScreen(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()))
        .toRect()
        .translated(item.window()->position());
}

} // namespace parlino::testing
