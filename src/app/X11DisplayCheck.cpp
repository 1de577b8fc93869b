#include "app/X11DisplayCheck.h"

#include <X11/Xlib.h>

namespace parlino {

std::optional<QString> x11DisplayProblem() {
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return std::nullopt;
    }
    // The name Xlib tried: $DISPLAY, empty when it is not set.
    const QString name = QString::fromLocal8Bit(XDisplayName(nullptr));
    const QString tried = name.isEmpty() ? QStringLiteral("(none: DISPLAY is not set)")
                                         : QLatin1Char('"') + name + QLatin1Char('"');
    return QStringLiteral("Parlino needs an X11 session: cannot open the X display %1.\n")
        .arg(tried);
}

} // namespace parlino
