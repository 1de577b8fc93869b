#include "e2e/harness/TrayIconClick.h"

#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"

#include <QString>

#include <chrono>
#include <optional>

namespace parlino::testing {
namespace {

using namespace std::chrono_literals;

// Parlino's first turn of its loop, after its windows are built, says whether it registered the
// shortcut.
bool startUpDone(ParlinoProcess& parlino) {
    const QString output = parlino.output();
    return output.contains(QLatin1String("Global shortcut registered")) ||
           output.contains(QLatin1String("The global shortcut could not be registered"));
}

// How long a click may take to reach Parlino's log before it counts as lost. Far above what a
// loaded machine takes: a click made again while the first is merely late would toggle twice.
constexpr auto clickArrivalLimit = 20s;
constexpr int clickAttempts = 3;

} // namespace

bool clickTrayIcon(const X11Windows& display, ParlinoProcess& parlino) {
    if (!waitUntil([&] { return startUpDone(parlino) || !parlino.isRunning(); }) ||
        !parlino.isRunning())
        return false;
    XWindowProbe pointer;
    for (int attempt = 0; attempt < clickAttempts; ++attempt) {
        std::optional<QPoint> point;
        if (!waitUntil([&] {
                if (const auto icon = display.trayIconOf(parlino.pid()))
                    point = display.clickablePoint(*icon);
                return point.has_value();
            }))
            return false;
        const qsizetype from = parlino.mark();
        pointer.click(point->x(), point->y());
        if (parlino.waitForLine(QStringLiteral("Tray icon clicked"), from, {}, clickArrivalLimit))
            return true;
    }
    return false;
}

} // namespace parlino::testing
