#pragma once

class QMenu;
class QWidget;

namespace parlino {

// Opens the support link (BrandInfo::supportURL()) in the desktop's browser. Main thread.
void openSupportLink();

// The "Help" menu: one entry, "Parlino Support", which opens the support link. Owned by
// `parent`.
QMenu* makeHelpMenu(QWidget* parent);

} // namespace parlino
