// Renders the welcome window for the desktops it meets to PNG files, for people to look at
// (scripts/screenshots.sh collects them). The checks make sure that each picture has the window's
// size and holds a drawn window; the object-tree tests are the assertions about content.
#include "support/WaitFor.h"
#include "ui/ScreenshotSupport.h"
#include "ui/onboarding/OnboardingTestSupport.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::HotkeyGrabResult;
using parlino::MicrophoneAuthorization;
using parlino::testing::waitUntil;

namespace {

class OnboardingScreenshots : public parlino::testing::OnboardingTest {
protected:
    void shoot(const Desktop& desktop, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        configure(desktop);
        onboarding->open();
        ASSERT_TRUE(waitUntil([&] { return onboarding->window()->isExposed(); }));
        waitUntil([] { return false; }, 800ms); // the fade-in and the size animation end
        const QImage image = onboarding->window()->grabWindow();
        ASSERT_TRUE(parlino::testing::hasContent(image));
        EXPECT_EQ(image.width(), qRound(560 * onboarding->window()->devicePixelRatio()));
        EXPECT_GE(image.height(), qRound(470 * onboarding->window()->devicePixelRatio()));
        parlino::testing::saveScreenshot(parlino::testing::onBackdrop(image),
                                         parlino::testing::screenshotDir("onboarding"), name);
        onboarding.reset();
        state.reset();
        settle();
    }
};

TEST_F(OnboardingScreenshots, EachDesktop) {
    shoot({}, QStringLiteral("onboarding-ready.png"));
    shoot({.grab = HotkeyGrabResult::taken}, QStringLiteral("onboarding-shortcut-taken.png"));
    shoot({.grab = HotkeyGrabResult::unavailable}, QStringLiteral("onboarding-no-keyboard.png"));
    shoot({.hasMicrophone = false}, QStringLiteral("onboarding-no-microphone.png"));
    shoot({.microphone = MicrophoneAuthorization::denied},
          QStringLiteral("onboarding-sound-server.png"));
}

// A fresh start as the application makes it: the window built before the controller is configured
// and opened on the same turn.
TEST_F(OnboardingScreenshots, FirstRun) {
    configureAndOpenAfterTheWindow({});
    ASSERT_TRUE(waitUntil([&] { return onboarding->window()->isExposed(); }));
    waitUntil([] { return false; }, 800ms); // the fade-in and the size animation end
    const QImage image = onboarding->window()->grabWindow();
    ASSERT_TRUE(parlino::testing::hasContent(image));
    parlino::testing::saveScreenshot(parlino::testing::onBackdrop(image),
                                     parlino::testing::screenshotDir("onboarding"),
                                     QStringLiteral("onboarding-first-run.png"));
}

} // namespace
