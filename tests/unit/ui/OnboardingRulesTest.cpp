/*
 * Checks the onboarding decisions as pure functions. The keyboard step comes from whether the
 * hotkey is ready and the last grab result, and that step then picks the button action, title,
 * retry link and instruction. The microphone step comes from authorisation and input, and
 * continuing needs both steps done. Also checks that OnboardingTrigger opens the welcome window at
 * most once per trigger and only while onboarding is unfinished, and that UpdateCardViewModel
 * shows only a set notice, calls a handler only when its control shows, and signals only real
 * changes.
 */
#include "ui/OnboardingRules.h"
#include "ui/OnboardingTrigger.h"
#include "ui/UpdateCardViewModel.h"

#include <gmock/gmock.h>

using parlino::HotkeyGrabResult;
using parlino::OnboardingTrigger;
using parlino::UpdateCardViewModel;
using parlino::UpdateNotice;
namespace onboarding = parlino::onboarding;
using onboarding::KeyboardAction;
using onboarding::KeyboardStep;
using onboarding::MicrophoneAction;
using onboarding::MicrophoneStep;

namespace {

TEST(OnboardingRules, TheKeyboardStepFollowsTheShortcutRegistration) {
    struct Case {
        bool hotkeyReady;
        HotkeyGrabResult last;
        KeyboardStep step;
        KeyboardAction action;
        const char* button;
        bool retry;
    };
    // The step feeds the action and the action feeds the title, so a wrong step shows up in every
    // later column.
    const Case cases[] = {
        {true, HotkeyGrabResult::grabbed, KeyboardStep::done, KeyboardAction::none, "", false},
        // Ready wins over an older failed attempt.
        {true, HotkeyGrabResult::taken, KeyboardStep::done, KeyboardAction::none, "", false},
        {false, HotkeyGrabResult::taken, KeyboardStep::shortcutTaken,
         KeyboardAction::chooseShortcut, "Choose Another Shortcut", true},
        {false, HotkeyGrabResult::unavailable, KeyboardStep::keyboardUnreachable,
         KeyboardAction::requestAccess, "Get Keyboard Access", false},
        {false, HotkeyGrabResult::grabbed, KeyboardStep::needsAccess, KeyboardAction::requestAccess,
         "Get Keyboard Access", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hotkeyReady << " " << int(c.last));
        const KeyboardStep step = onboarding::keyboardStepFor(c.hotkeyReady, c.last);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(onboarding::keyboardButtonAction(step), c.action);
        EXPECT_EQ(onboarding::keyboardButtonTitle(c.action), QString::fromUtf8(c.button));
        EXPECT_EQ(onboarding::showsKeyboardRetry(step), c.retry);
        // The instruction is empty exactly when the step is done.
        EXPECT_EQ(onboarding::keyboardInstruction(step, QStringLiteral("Alt+Space")).isEmpty(),
                  step == KeyboardStep::done);
        // The microphone step and the window's height follow keyboard access only.
        EXPECT_EQ(onboarding::showsMicrophoneStep(c.hotkeyReady), c.hotkeyReady);
        // With keyboard access the microphone step is shown and the window is 50 pixels taller,
        // 520 against 470.
        EXPECT_EQ(onboarding::windowHeight(c.hotkeyReady), c.hotkeyReady ? 520 : 470);
    }
    // The taken-shortcut instruction names whichever shortcut it is given.
    EXPECT_THAT(
        onboarding::keyboardInstruction(KeyboardStep::shortcutTaken, QStringLiteral("Ctrl+Shift+D"))
            .toStdString(),
        testing::HasSubstr("Another application holds Ctrl+Shift+D."));
}

TEST(OnboardingRules, TheMicrophoneStepNeedsTheSoundServerAndAnInput) {
    struct Case {
        bool authorized;
        bool hasInput;
        bool soundSettings;
        MicrophoneStep step;
        MicrophoneAction action;
        const char* button;
    };
    // Authorisation is decided first: without it the step is denied even with no input; with it, a
    // missing input gives noInput whatever the sound-settings flag says.
    const Case cases[] = {
        {true, true, true, MicrophoneStep::done, MicrophoneAction::none, ""},
        {true, false, true, MicrophoneStep::noInput, MicrophoneAction::refreshDevices, "Try Again"},
        {true, false, false, MicrophoneStep::noInput, MicrophoneAction::refreshDevices,
         "Try Again"},
        {false, true, true, MicrophoneStep::denied, MicrophoneAction::openSoundSettings,
         "Open Sound Settings"},
        // No program for the sound settings: no button that would do nothing.
        {false, true, false, MicrophoneStep::denied, MicrophoneAction::none, ""},
        {false, false, true, MicrophoneStep::denied, MicrophoneAction::openSoundSettings,
         "Open Sound Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.authorized << c.hasInput << c.soundSettings);
        // The step rests on authorisation and input only; the sound-settings flag changes only the
        // action.
        const MicrophoneStep step = onboarding::microphoneStepFor(c.authorized, c.hasInput);
        EXPECT_EQ(step, c.step);
        const MicrophoneAction action = onboarding::microphoneButtonAction(step, c.soundSettings);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(onboarding::microphoneButtonTitle(action), QString::fromUtf8(c.button));
        EXPECT_EQ(onboarding::microphoneInstruction(step).isEmpty(), step == MicrophoneStep::done);
    }
}

TEST(OnboardingRules, ContinueOnlyWithBothSteps) {
    // All 12 pairs are tried, and only done with done may continue.
    for (const KeyboardStep keyboard :
         {KeyboardStep::done, KeyboardStep::needsAccess, KeyboardStep::shortcutTaken,
          KeyboardStep::keyboardUnreachable})
        for (const MicrophoneStep microphone :
             {MicrophoneStep::done, MicrophoneStep::denied, MicrophoneStep::noInput})
            EXPECT_EQ(onboarding::canContinue(keyboard, microphone),
                      keyboard == KeyboardStep::done && microphone == MicrophoneStep::done);
}

TEST(OnboardingTrigger, OpensTheWelcomeWindowOncePerPanelAndOnlyWhileOnboardingIsUnfinished) {
    bool complete = true;
    int opened = 0;
    OnboardingTrigger trigger([&] { return complete; }, [&] { ++opened; });
    // With onboarding complete, a shown panel opens nothing.
    trigger.panelShown();
    EXPECT_EQ(opened, 0);

    complete = false;
    trigger.panelShown();
    // The second panelShown on the same trigger opens nothing more.
    trigger.panelShown();
    EXPECT_EQ(opened, 1);

    // A new trigger keeps its own once-only memory, so it opens the window again.
    OnboardingTrigger another([&] { return complete; }, [&] { ++opened; });
    another.panelShown();
    EXPECT_EQ(opened, 2);
}

TEST(UpdateCard, ShowsOnlyAFoundReleaseAndItsNotesButtonOnlyWithNotes) {
    int downloads = 0;
    int notes = 0;
    UpdateCardViewModel card(
        {.openDownload = [&] { ++downloads; }, .openReleaseNotes = [&] { ++notes; }});
    int changes = 0;
    QObject::connect(&card, &UpdateCardViewModel::changed, [&] { ++changes; });

    EXPECT_FALSE(card.shown());
    // With no notice, install and openReleaseNotes call neither handler.
    card.install();
    card.openReleaseNotes();
    EXPECT_EQ(downloads + notes, 0);

    card.setNotice(UpdateNotice{QStringLiteral("1.4.0"), false});
    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.title(), QStringLiteral("Update 1.4.0 available"));
    EXPECT_FALSE(card.showsReleaseNotes());
    // A notice without notes hides the release-notes button, and its call is ignored.
    card.openReleaseNotes();
    EXPECT_EQ(notes, 0);
    card.install();
    EXPECT_EQ(downloads, 1);

    card.setNotice(UpdateNotice{QStringLiteral("1.4.0"), true});
    // The same notice set twice signals once.
    card.setNotice(UpdateNotice{QStringLiteral("1.4.0"), true});
    EXPECT_TRUE(card.showsReleaseNotes());
    card.openReleaseNotes();
    EXPECT_EQ(notes, 1);
    card.setNotice(std::nullopt);
    EXPECT_FALSE(card.shown());
    // Three changes: the first notice, the notice with notes, and clearing it.
    EXPECT_EQ(changes, 3); // a repeated notice is no change
}

} // namespace
