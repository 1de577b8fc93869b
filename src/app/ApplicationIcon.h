#pragma once

#include <QIcon>

namespace parlino {

// The icon of Parlino's windows (window managers show it in task bars and window switchers): the
// icon theme's icon of the installed application when the theme has one, else the logo mark drawn
// here at the sizes a theme holds. Main thread.
QIcon applicationIcon();

} // namespace parlino
