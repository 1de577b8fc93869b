// The real binary's windows under a real window manager (Openbox, with a tray host, on a private
// desktop): a minimised settings or welcome window comes back, onto the workspace the user is on
// and active, from the tray menu's "Settings…" and from a second launch; the tray menu's "Quit
// Parlino" ends Parlino.
#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/TrayIconClick.h"
#include "e2e/harness/X11Windows.h"
#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"
#include "support/desktop/WindowManagerProbe.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>

#include <functional>
#include <optional>

using parlino::testing::ParlinoHome;
using parlino::testing::ParlinoProcess;
using parlino::testing::waitUntil;
using parlino::testing::WindowManagerProbe;
using parlino::testing::X11Windows;

namespace {

const QString settingsTitle = QStringLiteral("Parlino Settings");
const QString welcomeTitle = QStringLiteral("Welcome to Parlino");

class WindowsOnWindowManagerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.isOpen());
        ASSERT_TRUE(wm.currentWorkspace().has_value()) << "no window manager";
        ASSERT_TRUE(wm.switchToWorkspace(0));
    }

    // Starts Parlino and waits until it serves a second launch.
    void start(ParlinoProcess& parlino) {
        ASSERT_TRUE(parlino.start());
        ASSERT_TRUE(parlino.waitForLine(QStringLiteral("Single instance: owns")))
            << parlino.output().toStdString();
    }

    // Waits for Parlino's shown window titled `title`.
    std::optional<X11Windows::WindowId> windowTitled(ParlinoProcess& parlino,
                                                     const QString& title) {
        std::optional<X11Windows::WindowId> found;
        waitUntil([&] {
            for (const X11Windows::WindowId window : display.shownWindowsOf(parlino.pid())) {
                if (display.windowName(window) == title)
                    found = window;
            }
            return found.has_value();
        });
        return found;
    }

    // Chooses the first (`fromTop`) or the last entry of the tray menu with the pointer.
    void chooseTrayMenuEntry(ParlinoProcess& parlino, bool fromTop) {
        const std::optional<X11Windows::WindowId> menu =
            parlino::testing::openTrayMenu(display, parlino);
        ASSERT_TRUE(menu.has_value()) << parlino.output().toStdString();
        // An eighth of the menu's height from its end lies within its end entry: the menu holds
        // three entries and a separator.
        const QRect area = display.rootGeometry(*menu);
        const int inset = area.height() / 8;
        pointer.click(area.center().x(), fromTop ? area.top() + inset : area.bottom() - inset);
    }

    // A second launch on the same folders, which asks `first` to reopen and ends.
    void launchAgain(const ParlinoHome& home, ParlinoProcess& first) {
        const qsizetype from = first.mark();
        ParlinoProcess second(home);
        ASSERT_TRUE(second.start());
        ASSERT_TRUE(first.waitForLine(QStringLiteral("Reopen requested by another launch"), from))
            << first.output().toStdString();
        ASSERT_TRUE(second.waitForExit()) << second.output().toStdString();
    }

    // Minimises `window` (drawn, so Parlino has asked for its activation already: a request still
    // under way would restore it) and moves the user to `workspace`.
    void minimiseAndLeave(X11Windows::WindowId window, unsigned long workspace) {
        ASSERT_TRUE(waitUntil([&] { return wm.activeWindow() == window; }));
        // The window manager may focus a restored window on its own before Qt's activation
        // request (sent once Qt sees the window mapped) arrives and restores it again: the
        // request goes again while the window is not minimised.
        QElapsedTimer sinceRequest;
        ASSERT_TRUE(waitUntil([&] {
            if (!wm.isMinimised(window) &&
                (!sinceRequest.isValid() || sinceRequest.hasExpired(500))) {
                wm.minimise(window);
                sinceRequest.start();
            }
            return wm.isMinimised(window) && !wm.isViewable(window);
        }));
        ASSERT_TRUE(wm.switchToWorkspace(workspace));
    }

    // Waits until `window` shows again on `workspace` as the active window.
    ::testing::AssertionResult isBackOn(X11Windows::WindowId window, unsigned long workspace) {
        if (waitUntil([&] {
                return !wm.isMinimised(window) && wm.isViewable(window) &&
                       wm.workspaceOf(window) == workspace && wm.activeWindow() == window;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "minimised " << wm.isMinimised(window) << ", viewable " << wm.isViewable(window)
               << ", on workspace " << wm.workspaceOf(window).value_or(99) << ", active "
               << (wm.activeWindow() == window);
    }

    const X11Windows display;
    WindowManagerProbe wm;
    parlino::testing::XWindowProbe pointer;
};

TEST_F(WindowsOnWindowManagerE2E, TheTrayMenuAndASecondLaunchBringAMinimisedSettingsWindowBack) {
    ParlinoHome home; // set-up done
    ParlinoProcess parlino(home);
    start(parlino);
    // The tray menu's "Settings…" opens the window.
    const qsizetype from = parlino.mark();
    chooseTrayMenuEntry(parlino, true);
    const std::optional<X11Windows::WindowId> settings = windowTitled(parlino, settingsTitle);
    ASSERT_TRUE(settings.has_value()) << parlino.output().toStdString();
    ASSERT_TRUE(parlino.waitForLine(QStringLiteral("Settings window drawn"), from));

    const struct {
        const char* way;
        std::function<void()> bringBack;
    } ways[] = {
        {"the tray menu's Settings…", [&] { chooseTrayMenuEntry(parlino, true); }},
        {"a second launch", [&] { launchAgain(home, parlino); }},
    };
    unsigned long workspace = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        minimiseAndLeave(*settings, ++workspace);
        way.bringBack();
        EXPECT_TRUE(isBackOn(*settings, workspace));
    }
}

TEST_F(WindowsOnWindowManagerE2E, ASecondLaunchBringsAMinimisedWelcomeWindowBack) {
    ParlinoHome home;
    home.setSetting(QStringLiteral("hasCompletedOnboarding"), false);
    ParlinoProcess parlino(home);
    start(parlino);
    const std::optional<X11Windows::WindowId> welcome = windowTitled(parlino, welcomeTitle);
    ASSERT_TRUE(welcome.has_value()) << parlino.output().toStdString();
    ASSERT_TRUE(parlino.waitForLine(QStringLiteral("Onboarding window drawn")));

    minimiseAndLeave(*welcome, 2);
    launchAgain(home, parlino);
    EXPECT_TRUE(isBackOn(*welcome, 2));
}

TEST_F(WindowsOnWindowManagerE2E, TheTrayMenusQuitEndsParlino) {
    ParlinoHome home;
    ParlinoProcess parlino(home);
    start(parlino);
    chooseTrayMenuEntry(parlino, false);
    ASSERT_TRUE(parlino.waitForExit()) << parlino.output().toStdString();
    EXPECT_TRUE(parlino.exitedWith(0)) << parlino.output().toStdString();
}

} // namespace
