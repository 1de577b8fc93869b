// The welcome window on the test display with the controller on fakes: which steps, texts and
// buttons show for the keyboard and microphone a desktop offers, which operation each button
// calls, Continue, and the window following the controller live.
#include "support/WaitFor.h"
#include "ui/BrandInfo.h"
#include "ui/ClickSupport.h"
#include "ui/onboarding/OnboardingTestSupport.h"

#include <QQuickItem>
#include <QTest>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::HotkeyGrabResult;
using parlino::MicrophoneAuthorization;
using parlino::testing::findItem;
using parlino::testing::waitUntil;

namespace {

// Helpers over the welcome window's item tree; state and window come from OnboardingTest.
class OnboardingWindowTest : public parlino::testing::OnboardingTest {
protected:
    QQuickItem* root() const { return onboarding->window()->rootObject(); }
    QQuickItem* item(const char* name) const { return findItem(root(), QString::fromLatin1(name)); }
    // Both steps contain items with the same names (stepDone, stepIcon, stepInstruction), so the
    // search is confined to one step's subtree.
    QQuickItem* inStep(const char* step, const char* name) const {
        return findItem(item(step), QString::fromLatin1(name));
    }
    // Shown on screen: visible and not faded out.
    static bool showing(QQuickItem* found) {
        // An item that is visible but faded out, or still fading, does not count as shown.
        return found && found->isVisible() && found->opacity() > 0.99;
    }
    // Waits for the window to be exposed, then a fixed 400ms pause: the predicate is never true,
    // so waitUntil simply runs the loop until its timeout.
    void show() {
        onboarding->open();
        ASSERT_TRUE(waitUntil([&] { return onboarding->window()->isExposed(); }));
        waitUntil([] { return false; }, 400ms); // the fade-in ends
    }
    // Settling after the click lets the operation and any view updates run before the checks.
    void click(QQuickItem* target) {
        parlino::testing::clickItem(onboarding->window(), target);
        settle();
    }
    // Returns an empty string when the item is missing, so a failed lookup shows up as a mismatch
    // rather than a crash.
    QString text(QQuickItem* found, const char* property = "text") const {
        return found ? found->property(property).toString() : QString();
    }
};

// For each desktop: which step shows done, which button and text each step offers, whether
// Continue is enabled, and the window's size.
TEST_F(OnboardingWindowTest, EachDesktopShowsItsStepsButtonsAndContinue) {
    struct Case {
        const char* what;
        Desktop desktop;
        bool keyboardDone;
        const char* keyboardButton; // "": none shown
        bool keyboardRetry;
        bool microphoneStep;
        bool microphoneDone;
        const char* microphoneButton;
        bool canContinue;
        int height;
    };
    // Heights are minimums: 470 while the keyboard step is not done and the microphone step is
    // hidden, 520 once both steps show.
    const Case cases[] = {
        {"everything in place", {}, true, "", false, true, true, "", true, 520},
        {"shortcut taken",
         {.grab = HotkeyGrabResult::taken},
         false,
         "Choose Another Shortcut",
         true,
         false,
         false,
         "",
         false,
         470},
        {"no keyboard",
         {.grab = HotkeyGrabResult::unavailable},
         false,
         "Get Keyboard Access",
         false,
         false,
         false,
         "",
         false,
         470},
        {"sound server refuses",
         {.microphone = MicrophoneAuthorization::denied},
         true,
         "",
         false,
         true,
         false,
         "Open Sound Settings",
         false,
         520},
        {"sound server refuses, no sound settings program",
         {.microphone = MicrophoneAuthorization::denied, .soundSettingsProgram = false},
         true,
         "",
         false,
         true,
         false,
         "",
         false,
         520},
        {"no microphone",
         {.hasMicrophone = false},
         true,
         "",
         false,
         true,
         false,
         "Try Again",
         false,
         520},
    };
    // Every case builds its own controller and window: configure calls makeState, and the loop's
    // end destroys both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configure(c.desktop);
        ASSERT_NO_FATAL_FAILURE(show());
        EXPECT_EQ(onboarding->window()->title(), QStringLiteral("Welcome to Parlino"));
        EXPECT_EQ(text(item("title")), QStringLiteral("Welcome to Parlino"));
        EXPECT_EQ(text(item("versionLabel")), parlino::BrandInfo::versionLabel());

        // A done step shows its done mark and icon state; the instruction shows only when it is
        // not done.
        EXPECT_EQ(showing(inStep("keyboardStep", "stepDone")), c.keyboardDone);
        EXPECT_EQ(inStep("keyboardStep", "stepIcon")->property("done").toBool(), c.keyboardDone);
        EXPECT_EQ(showing(inStep("keyboardStep", "stepInstruction")), !c.keyboardDone);
        QQuickItem* keyboardButton = item("keyboardButton");
        // An empty keyboardButton string means the button must be hidden.
        EXPECT_EQ(keyboardButton->isVisible(), *c.keyboardButton != '\0');
        if (*c.keyboardButton)
            EXPECT_EQ(text(keyboardButton), QString::fromUtf8(c.keyboardButton));
        EXPECT_EQ(item("keyboardRetryButton")->isVisible(), c.keyboardRetry);

        // The microphone step fades in or out, so its state is awaited for up to 2s.
        EXPECT_TRUE(
            waitUntil([&] { return showing(item("microphoneStep")) == c.microphoneStep; }, 2s));
        // A hidden microphone step has no done mark or button to check.
        if (c.microphoneStep) {
            EXPECT_EQ(showing(inStep("microphoneStep", "stepDone")), c.microphoneDone);
            QQuickItem* microphoneButton = item("microphoneButton");
            EXPECT_EQ(microphoneButton->isVisible(), *c.microphoneButton != '\0');
            if (*c.microphoneButton)
                EXPECT_EQ(text(microphoneButton), QString::fromUtf8(c.microphoneButton));
        }
        EXPECT_EQ(item("continueButton")->isEnabled(), c.canContinue);
        // The designed height, or more where the desktop's fonts need more room.
        EXPECT_TRUE(waitUntil([&] { return onboarding->window()->height() >= c.height; }, 2s))
            << onboarding->window()->height();
        // The width is fixed at 560 while the height may grow.
        EXPECT_EQ(onboarding->window()->width(), 560);
        // The window, built on the controller, is destroyed before it.
        onboarding.reset();
        state.reset();
        settle();
    }
}

// A fresh start, as the application makes it: the window is built before the controller is
// configured, and shown once both steps are done. Each step's first row reads icon, title,
// "Enabled", left to right, with nothing drawn over anything else.
TEST_F(OnboardingWindowTest, OnTheFirstShowEachDoneStepsRowIsLaidOutWithoutOverlap) {
    // As at start-up: the window is built before the controller is configured and opened straight
    // away.
    configureAndOpenAfterTheWindow({});
    ASSERT_NO_FATAL_FAILURE(show());
    for (const char* step : {"keyboardStep", "microphoneStep"}) {
        SCOPED_TRACE(step);
        QQuickItem* card = item(step);
        QQuickItem* icon = inStep(step, "stepIcon");
        QQuickItem* title = inStep(step, "stepTitle");
        QQuickItem* done = inStep(step, "stepDone");
        ASSERT_TRUE(card && icon && title && done);
        // Both steps finish their fade-in before any geometry is measured.
        ASSERT_TRUE(waitUntil([&] { return showing(card) && showing(done); }, 2s));
        const auto sceneRect = [](QQuickItem* found) {
            return found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
        };
        const QRectF cardRect = sceneRect(card);
        const QRectF iconRect = sceneRect(icon);
        const QRectF titleRect = sceneRect(title);
        const QRectF doneRect = sceneRect(done);
        EXPECT_GT(titleRect.width(), 0);
        EXPECT_GT(doneRect.width(), 0);
        // Left-to-right order without overlap: icon, then title, then "Enabled".
        EXPECT_LE(iconRect.right(), titleRect.left()) << "the title starts on the check mark";
        EXPECT_LE(titleRect.right(), doneRect.left()) << "\"Enabled\" is drawn over the title";
        EXPECT_TRUE(cardRect.contains(iconRect));
        EXPECT_TRUE(cardRect.contains(doneRect));
        // A done step is its first row alone: no room kept for the instruction or the buttons.
        EXPECT_LE(cardRect.bottom(), std::max(titleRect.bottom(), iconRect.bottom()) + 14 + 1);
    }
}

// With Alt+Space held elsewhere, the keyboard button opens the shortcut settings and the retry
// button requests hotkey access again, each counting only its own call.
TEST_F(OnboardingWindowTest, TheKeyboardButtonsPickAnotherShortcutOrTryAgain) {
    configure({.grab = HotkeyGrabResult::taken});
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_THAT(text(inStep("keyboardStep", "stepInstruction")).toStdString(),
                testing::HasSubstr("Another application holds Alt+Space."));
    click(item("keyboardButton"));
    EXPECT_EQ(onboardingCalls.openShortcutSettings, 1);
    EXPECT_EQ(onboardingCalls.requestHotkeyPermissions, 0);
    click(item("keyboardRetryButton"));
    EXPECT_EQ(onboardingCalls.requestHotkeyPermissions, 1);
    EXPECT_EQ(onboardingCalls.openShortcutSettings, 1);
}

// The same microphone button calls different operations: with the sound server refusing it
// requests permission, with no device it reads the devices again.
TEST_F(OnboardingWindowTest, TheMicrophoneButtonOpensTheSoundSettingsOrReadsTheDevicesAgain) {
    configure({.microphone = MicrophoneAuthorization::denied});
    ASSERT_NO_FATAL_FAILURE(show());
    click(item("microphoneButton"));
    EXPECT_EQ(onboardingCalls.requestMicrophonePermission, 1);
    EXPECT_EQ(onboardingCalls.refreshMicrophones, 0);
    // The window goes before configure builds a new controller; onboardingCalls keeps its counts,
    // so the second half still expects one permission request.
    onboarding.reset();

    configure({.hasMicrophone = false});
    ASSERT_NO_FATAL_FAILURE(show());
    click(item("microphoneButton"));
    EXPECT_EQ(onboardingCalls.refreshMicrophones, 1);
    EXPECT_EQ(onboardingCalls.requestMicrophonePermission, 1);
}

// With no microphone, Continue neither stores the flag nor closes the window.
TEST_F(OnboardingWindowTest, ContinueStoresTheFlagAndClosesOnlyWhenBothStepsAreDone) {
    configure({.hasMicrophone = false});
    ASSERT_NO_FATAL_FAILURE(show());
    click(item("continueButton"));
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_TRUE(onboarding->isOpen());

    // A microphone is plugged in: the step turns green and Continue is offered.
    inputDevices->devices = {{2, QStringLiteral("usb"), QStringLiteral("USB Microphone")}};
    // Re-reads the fake devices, which now hold one microphone.
    state->refreshMicrophones();
    settle();
    EXPECT_TRUE(waitUntil([&] { return item("continueButton")->isEnabled(); }, 2s));
    EXPECT_TRUE(showing(inStep("microphoneStep", "stepDone")));
    click(item("continueButton"));
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_FALSE(onboarding->isOpen());
}

TEST_F(OnboardingWindowTest, KeyboardAccessGainedAndLostMovesTheMicrophoneStepAndTheHeight) {
    configure({.grab = HotkeyGrabResult::taken});
    ASSERT_NO_FATAL_FAILURE(show());
    // With only the keyboard step, the height is at least 470.
    const int heightWithOneStep = onboarding->window()->height();
    EXPECT_GE(heightWithOneStep, 470);
    EXPECT_FALSE(showing(item("microphoneStep")));

    // The other application lets the shortcut go; the next registration succeeds.
    keyboard->grabResult = HotkeyGrabResult::grabbed;
    // Returns true once the grab succeeds, which shows the microphone step and grows the window.
    EXPECT_TRUE(state->applyHotkeyFromSettings());
    settle();
    EXPECT_TRUE(waitUntil([&] { return showing(item("microphoneStep")); }, 2s));
    EXPECT_TRUE(showing(inStep("keyboardStep", "stepDone")));
    EXPECT_TRUE(waitUntil([&] { return onboarding->window()->height() >= 520; }, 2s));
    // A fixed 500ms pause so the recorded height is the final one, not a step of the animation.
    waitUntil([] { return false; }, 500ms); // the size animation ends
    const int heightWithTwoSteps = onboarding->window()->height();
    EXPECT_GT(heightWithTwoSteps, heightWithOneStep);
    EXPECT_TRUE(item("continueButton")->isEnabled());

    // And takes it back.
    keyboard->grabResult = HotkeyGrabResult::taken;
    // The grab fails again, so the call returns false.
    EXPECT_FALSE(state->applyHotkeyFromSettings());
    settle();
    // Waits until the step is fully hidden, not merely fading, which showing would already report.
    EXPECT_TRUE(waitUntil([&] { return !item("microphoneStep")->isVisible(); }, 2s));
    EXPECT_TRUE(waitUntil(
        [&] {
            // The height must shrink below the two-step height but not below 470.
            const int height = onboarding->window()->height();
            return height >= 470 && height < heightWithTwoSteps;
        },
        2s))
        << onboarding->window()->height();
    EXPECT_FALSE(item("continueButton")->isEnabled());
    // The keyboard button goes back to offering another shortcut.
    EXPECT_EQ(text(item("keyboardButton")), QStringLiteral("Choose Another Shortcut"));
}

} // namespace
