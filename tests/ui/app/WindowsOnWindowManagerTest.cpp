// The application's windows under a real window manager (Openbox on a private desktop): the
// panel brings a minimised settings or welcome window back, onto the workspace the user is on.
#include "support/desktop/WindowManagerProbe.h"
#include "ui/ApplicationOnFakes.h"
#include "ui/MenuBarViewModel.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>

using parlino::testing::waitUntil;
using parlino::testing::WindowManagerProbe;

namespace {

class WindowsOnWindowManagerTest : public parlino::testing::ApplicationOnFakes {
protected:
    void SetUp() override {
        ASSERT_TRUE(wm.currentWorkspace().has_value()) << "no window manager";
        ASSERT_TRUE(wm.switchToWorkspace(0));
    }

    // Shows the panel as a click on the tray icon does.
    void openPanel() {
        windows->panel().open(QRect(1200, 0, 24, 24));
        ASSERT_TRUE(waitUntil([this] { return windows->panel().window()->isExposed(); }));
    }

    // Minimises the shown `window` once it is the active window, as Qt too has seen (Qt asks for
    // the activation when it sees the window mapped: a request still under way would restore
    // it), and moves the user to the second workspace.
    void minimiseAndLeave(QWindow& window) {
        const auto id = window.winId();
        ASSERT_TRUE(waitUntil([&] {
            return wm.isViewable(id) && wm.workspaceOf(id) == 0UL && wm.activeWindow() == id &&
                   window.isActive();
        }));
        // Qt, too, has seen the window minimised. The window manager may still restore it for
        // an activation under way (it may have focused the window on its own before Qt's request
        // arrived): the request goes again while the window is not minimised.
        QElapsedTimer sinceRequest;
        ASSERT_TRUE(waitUntil([&] {
            if (!wm.isMinimised(id) && (!sinceRequest.isValid() || sinceRequest.hasExpired(500))) {
                wm.minimise(id);
                sinceRequest.start();
            }
            return wm.isMinimised(id) && window.windowStates().testFlag(Qt::WindowMinimized);
        }));
        ASSERT_TRUE(wm.switchToWorkspace(1));
    }

    // Whether `window` shows again, on the second workspace.
    bool isBackOnSecondWorkspace(const QWindow& window) {
        const auto id = window.winId();
        return !wm.isMinimised(id) && wm.isViewable(id) && wm.workspaceOf(id) == 1UL;
    }

    WindowManagerProbe wm;
};

TEST_F(WindowsOnWindowManagerTest, ThePanelsSettingsBringsAMinimisedSettingsWindowBackHere) {
    launch();
    windows->settingsWindow().open();
    QWindow& settingsWindow = *windows->settingsWindow().window();
    minimiseAndLeave(settingsWindow);

    openPanel();
    windows->panel().viewModel()->openSettings();
    EXPECT_TRUE(waitUntil([&] {
        return isBackOnSecondWorkspace(settingsWindow) &&
               wm.activeWindow() == settingsWindow.winId();
    })) << "minimised "
        << wm.isMinimised(settingsWindow.winId()) << ", workspace "
        << wm.workspaceOf(settingsWindow.winId()).value_or(99);
}

TEST_F(WindowsOnWindowManagerTest, ThePanelBringsAMinimisedWelcomeWindowBackHere) {
    launch({.onboardingCompleted = false});
    QWindow& welcome = *windows->onboarding().window();
    minimiseAndLeave(welcome);

    openPanel();
    EXPECT_TRUE(waitUntil([&] { return isBackOnSecondWorkspace(welcome); }))
        << "minimised " << wm.isMinimised(welcome.winId()) << ", workspace "
        << wm.workspaceOf(welcome.winId()).value_or(99);
}

} // namespace
