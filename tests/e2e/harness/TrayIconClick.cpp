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

// Clicks the tray icon with `button` until `arrived(from)` (which waits up to clickArrivalLimit for
// the click's effect after the output's position `from`) says that the click arrived; false when
// none did, or Parlino ended.
template <typename Arrived>
bool clickIconUntil(const X11Windows& display, ParlinoProcess& parlino, unsigned button,
                    Arrived arrived) {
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
        pointer.click(point->x(), point->y(), button);
        if (arrived(from))
            return true;
    }
    return false;
}

// Parlino's shown popup menu: its override-redirect window other than a tooltip (the tray's
// menu announces no window type of its own).
std::optional<X11Windows::WindowId> shownMenu(const X11Windows& display, const XWindowProbe& probe,
                                              qint64 pid) {
    for (const X11Windows::WindowId window : display.shownWindowsOf(pid)) {
        if (probe.isOverrideRedirect(window) &&
            !display.windowTypes(window).contains("_NET_WM_WINDOW_TYPE_TOOLTIP"))
            return window;
    }
    return std::nullopt;
}

} // namespace

bool clickTrayIcon(const X11Windows& display, ParlinoProcess& parlino) {
    return clickIconUntil(display, parlino, 1, [&](qsizetype from) {
        return parlino.waitForLine(QStringLiteral("Tray icon clicked"), from, {},
                                   clickArrivalLimit);
    });
}

std::optional<X11Windows::WindowId> openTrayMenu(const X11Windows& display,
                                                 ParlinoProcess& parlino) {
    const XWindowProbe probe;
    std::optional<X11Windows::WindowId> menu;
    clickIconUntil(display, parlino, 3, [&](qsizetype) {
        return waitUntil(
                   [&] {
                       menu = shownMenu(display, probe, parlino.pid());
                       return menu || !parlino.isRunning();
                   },
                   clickArrivalLimit) &&
               menu;
    });
    return menu;
}

} // namespace parlino::testing
