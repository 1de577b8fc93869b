#pragma once

#include "ui/ControllerTest.h"

#include <QQuickItem>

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

} // namespace parlino::testing
