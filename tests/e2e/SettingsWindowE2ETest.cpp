// The settings window of the real binary: a second launch brings it up once set-up is done (one
// window however often it is asked for, titled and sized as the settings window), and not before.
#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/X11Windows.h"
#include "support/WaitFor.h"

#include <QSize>
#include <QString>

#include <gmock/gmock.h>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using parlino::testing::ParlinoHome;
using parlino::testing::ParlinoProcess;
using parlino::testing::waitUntil;
using parlino::testing::X11Windows;

namespace {

const QString settingsTitle = QStringLiteral("Parlino Settings");
const QString reopenLine = QStringLiteral("Reopen requested by another launch");

// The shown windows of `pid` titled `title`, with their sizes.
struct TitledWindows {
    int count = 0;
    QSize size;
};

TitledWindows windowsTitled(const X11Windows& windows, qint64 pid, const QString& title) {
    TitledWindows found;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return found;
    for (X11Windows::WindowId window : windows.shownWindowsOf(pid)) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            if (QString::fromUtf8(name) == title) {
                ++found.count;
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, window, &attributes))
                    found.size = QSize(attributes.width, attributes.height);
            }
            XFree(name);
        }
    }
    XCloseDisplay(display);
    return found;
}

// A second launch on the same folders asks `first` to reopen and ends.
void launchAgain(const ParlinoHome& home, ParlinoProcess& first) {
    const qsizetype from = first.mark();
    ParlinoProcess second(home);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(first.waitForLine(reopenLine, from)) << first.output().toStdString();
}

TEST(SettingsWindowE2E, ASecondLaunchOpensOneSettingsWindowOnceSetUpIsDone) {
    ParlinoHome home; // set-up done
    ParlinoProcess first(home);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLine(QStringLiteral("Single instance: owns")))
        << first.output().toStdString();
    const X11Windows windows;
    ASSERT_TRUE(windows.isOpen());
    EXPECT_EQ(windowsTitled(windows, first.pid(), settingsTitle).count, 0)
        << "no window opens at launch";

    launchAgain(home, first);
    ASSERT_TRUE(waitUntil([&] {
        return windowsTitled(windows, first.pid(), settingsTitle).count == 1;
    })) << first.output().toStdString();
    EXPECT_EQ(windowsTitled(windows, first.pid(), settingsTitle).size, QSize(560, 520));

    // Asked again while it shows: still the one window.
    launchAgain(home, first);
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(windowsTitled(windows, first.pid(), settingsTitle).count, 1);
    EXPECT_TRUE(first.isRunning());
}

TEST(SettingsWindowE2E, BeforeSetUpIsDoneASecondLaunchDoesNotOpenTheSettings) {
    ParlinoHome home;
    home.setSetting(QStringLiteral("hasCompletedOnboarding"), false);
    ParlinoProcess first(home);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLine(QStringLiteral("Single instance: owns")))
        << first.output().toStdString();
    launchAgain(home, first);
    const X11Windows windows;
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(windowsTitled(windows, first.pid(), settingsTitle).count, 0);
}

} // namespace
