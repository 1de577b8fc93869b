// The recording overlay under a real window manager (Openbox on a private desktop): it stays on
// the screen when the user switches workspaces, and floats above a focused full-screen window.
#include "app/X11RecordingOverlay.h"
#include "support/WaitFor.h"
#include "support/desktop/WindowManagerProbe.h"
#include "ui/RecordingOverlayPanel.h"
#include "ui/overlay/OverlayTestSupport.h"

#include <QQuickView>

#include <gmock/gmock.h>

using parlino::RecordingOverlayPanel;
using parlino::testing::ForeignWindow;
using parlino::testing::waitUntil;
using parlino::testing::WindowManagerProbe;

namespace {

class OverlayWorkspacesTest : public parlino::testing::OverlayTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(wm.currentWorkspace().has_value()) << "no window manager";
        ASSERT_TRUE(wm.switchToWorkspace(0));
    }
    void TearDown() override { EXPECT_TRUE(wm.switchToWorkspace(0)); }

    RecordingOverlayPanel::Options options() {
        RecordingOverlayPanel::Options options = parlino::x11RecordingOverlayOptions();
        options.clock = &clock;
        options.reduceMotion = [] { return true; };
        return options;
    }

    // Shows the card; the id of its window once it is on the screen, else 0.
    WindowManagerProbe::WindowId show(RecordingOverlayPanel& panel) {
        panel.show(*state);
        if (!waitUntil([&] { return panel.window() && panel.window()->isExposed(); }))
            return 0;
        return panel.window()->winId();
    }

    // Activates `window` and waits until the window manager has made it the active window and
    // raised it above `other`.
    void activate(const ForeignWindow& window, const ForeignWindow& other) {
        wm.activate(window.id());
        ASSERT_TRUE(waitUntil([&] {
            return wm.activeWindow() == window.id() && wm.isStackedAbove(window.id(), other.id());
        }));
    }

    WindowManagerProbe wm;
};

TEST_F(OverlayWorkspacesTest, TheCardStaysOnTheScreenOnEveryWorkspace) {
    ForeignWindow ordinary(ForeignWindow::Kind::ordinary);
    ASSERT_TRUE(waitUntil([&] { return wm.isViewable(ordinary.id()); }));
    RecordingOverlayPanel panel(options());
    const auto card = show(panel);
    ASSERT_NE(card, 0UL);
    // The hints a window manager that manages it would read.
    EXPECT_EQ(wm.workspaceOf(card), 0xFFFFFFFFUL);
    EXPECT_THAT(wm.states(card),
                ::testing::IsSupersetOf({"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE"}));

    for (const unsigned long workspace : {1UL, 3UL, 0UL}) {
        SCOPED_TRACE(workspace);
        ASSERT_TRUE(wm.switchToWorkspace(workspace));
        // The window manager has shown the workspace: the ordinary window shows on the first
        // one only.
        ASSERT_TRUE(waitUntil([&] { return wm.isViewable(ordinary.id()) == (workspace == 0); }));
        EXPECT_TRUE(wm.isViewable(card));
    }
    panel.hide();
}

TEST_F(OverlayWorkspacesTest, TheCardFloatsAboveAFocusedFullScreenWindow) {
    ForeignWindow fullScreen(ForeignWindow::Kind::fullScreen);
    ForeignWindow ordinary(ForeignWindow::Kind::ordinary);
    activate(fullScreen, ordinary);
    RecordingOverlayPanel panel(options());
    const auto card = show(panel);
    ASSERT_NE(card, 0UL);
    EXPECT_TRUE(wm.isViewable(card));
    EXPECT_TRUE(wm.isStackedAbove(card, fullScreen.id()));

    // The user works in another window and comes back to the full-screen one, which the window
    // manager raises to the top of its stack.
    activate(ordinary, fullScreen);
    activate(fullScreen, ordinary);
    EXPECT_TRUE(wm.isStackedAbove(card, fullScreen.id()));
    EXPECT_TRUE(wm.isViewable(card));
    panel.hide();
}

} // namespace
