// Renders the welcome window for the desktops it meets to PNG files, for people to look at
// (scripts/screenshots.sh collects them). Each picture is a first start as the application makes
// it: Parlino put together as the application does it, the welcome window opened by the start-up
// and shown once its fade-in and size animation have ended. The checks make sure that each
// picture has the window's size and holds a drawn window; the object-tree tests are the
// assertions about content.
#include "ui/ApplicationOnFakes.h"
#include "ui/ScreenshotSupport.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::HotkeyGrabResult;
using parlino::MicrophoneAuthorization;
using parlino::testing::waitUntil;

namespace {

class OnboardingScreenshots : public parlino::testing::ApplicationOnFakes {
protected:
    // A first start on `desktop`; the welcome window as it shows.
    void shoot(Desktop desktop, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        desktop.onboardingCompleted = false;
        launch(desktop);
        parlino::OnboardingWindow& onboarding = windows->onboarding();
        ASSERT_TRUE(waitUntil([&] { return onboarding.window()->isExposed(); }));
        waitUntil([] { return false; }, 800ms);
        const QImage image = onboarding.window()->grabWindow();
        ASSERT_TRUE(parlino::testing::hasContent(image));
        EXPECT_EQ(image.width(), qRound(560 * onboarding.window()->devicePixelRatio()));
        EXPECT_GE(image.height(), qRound(470 * onboarding.window()->devicePixelRatio()));
        parlino::testing::saveScreenshot(parlino::testing::onBackdrop(image),
                                         parlino::testing::screenshotDir("onboarding"), name);
        quit();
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

// The very first start: no model is on disk yet.
TEST_F(OnboardingScreenshots, FirstRun) {
    modelFiles().setScript({.complete = false});
    shoot({}, QStringLiteral("onboarding-first-run.png"));
}

} // namespace
