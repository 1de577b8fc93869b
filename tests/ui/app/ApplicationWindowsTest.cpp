// The application's windows working together as ApplicationWindows builds them: the start-up and
// a second launch choose the window that shows, the panel brings a closed welcome window back
// once, and the buttons that lead from one window to another open it.
#include "ui/ApplicationOnFakes.h"
#include "ui/MenuBarViewModel.h"
#include "ui/OnboardingViewModel.h"

#include <gmock/gmock.h>

using parlino::HotkeyGrabResult;
using parlino::testing::waitUntil;

namespace {

class ApplicationWindowsTest : public parlino::testing::ApplicationOnFakes {
protected:
    bool welcomeShows() { return windows->onboarding().isOpen(); }
    bool settingsShow() { return windows->settingsWindow().isOpen(); }
};

TEST_F(ApplicationWindowsTest, OnlyAFirstStartOpensTheWelcomeWindow) {
    launch({.onboardingCompleted = false});
    EXPECT_TRUE(welcomeShows());
    EXPECT_FALSE(settingsShow());
    quit();

    launch({.onboardingCompleted = true});
    EXPECT_FALSE(welcomeShows());
    EXPECT_FALSE(settingsShow());
}

TEST_F(ApplicationWindowsTest, ASecondLaunchShowsTheWelcomeWindowUntilOnboardingIsDone) {
    launch({.onboardingCompleted = false});
    windows->onboarding().close();
    windows->reopen();
    EXPECT_TRUE(welcomeShows());
    EXPECT_FALSE(settingsShow());

    windows->onboarding().close();
    settings->setHasCompletedOnboarding(true);
    windows->reopen();
    EXPECT_FALSE(welcomeShows());
    EXPECT_TRUE(settingsShow());
}

TEST_F(ApplicationWindowsTest, ThePanelBringsAClosedWelcomeWindowBackOnce) {
    launch({.onboardingCompleted = false});
    windows->onboarding().close();
    for (const bool reopens : {true, false}) {
        SCOPED_TRACE(reopens ? "first opening" : "second opening");
        windows->panel().open(QRect(900, 0, 24, 24));
        ASSERT_TRUE(waitUntil([this] { return windows->panel().window()->isVisible(); }));
        EXPECT_EQ(welcomeShows(), reopens);
        windows->panel().close();
        windows->onboarding().close();
    }
}

TEST_F(ApplicationWindowsTest, ButtonsLeadToTheSettingsWindowAndItsShortcutTab) {
    launch({.grab = HotkeyGrabResult::taken, .onboardingCompleted = false});
    // The welcome window's "Choose Another Shortcut".
    windows->onboarding().viewModel()->runKeyboardButton();
    ASSERT_TRUE(waitUntil([this] { return settingsShow(); }));
    EXPECT_EQ(windows->settingsWindow()
                  .window()
                  ->rootObject()
                  ->findChild<QObject*>(QStringLiteral("tabBar"))
                  ->property("currentIndex"),
              2);
    windows->settingsWindow().close();

    // The panel's "Settings".
    windows->panel().viewModel()->openSettings();
    EXPECT_TRUE(waitUntil([this] { return settingsShow(); }));
}

} // namespace
