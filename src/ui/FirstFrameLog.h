#pragma once

#include <QString>

class QQuickWindow;

namespace parlino {

// Logs "<name> drawn" (debug) when `window` has drawn its first frame after each show. From then
// on the window shows its content laid out, so that a click reaches the control drawn at its
// place; before it, the items may still stand where no layout has put them yet. Main thread.
void logFirstFrameAfterShow(QQuickWindow& window, const QString& name);

} // namespace parlino
