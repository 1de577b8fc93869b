#pragma once

class QMenu;
class QWidget;

namespace parlino {

// The web page where users ask for help and leave feedback.
QUrl supportUrl();

// Opens supportUrl() in the desktop's browser. Main thread.
void openSupportLink();

// The "Help" menu: one entry, "Parlino Support", which opens the support link. Owned by
// `parent`.
QMenu* makeHelpMenu(QWidget* parent);

} // namespace parlino
