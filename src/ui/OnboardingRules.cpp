/*
 * Pure functions that turn the hotkey and microphone state into the welcome window's steps,
 * instructions, button actions, titles and size, plus its fixed texts. A caller derives a
 * KeyboardStep and a MicrophoneStep first, then feeds each into the instruction and action
 * functions, and each action into its title function. Several wordings come from panel:: so the
 * window and the tray panel use the same words. Nothing is kept between calls.
 */
#include "ui/OnboardingRules.h"

#include "ui/MenuBarPanelRules.h"

namespace parlino::onboarding {

int windowHeight(bool hotkeyReady) {
    // The 50 between 520 and 470 is room for the microphone step, which showsMicrophoneStep
    // reveals on the same flag.
    return hotkeyReady ? 520 : 470;
}

KeyboardStep keyboardStepFor(bool hotkeyReady, HotkeyGrabResult lastRegistration) {
    // A ready hotkey wins over any recorded grab result, so an earlier taken or unavailable result
    // stops showing once the shortcut is in place.
    if (hotkeyReady)
        return KeyboardStep::done;
    switch (lastRegistration) {
    case HotkeyGrabResult::taken:
        return KeyboardStep::shortcutTaken;
    case HotkeyGrabResult::unavailable:
    case HotkeyGrabResult::noSuchKey: // even Alt+Space has no key: no usable keyboard
        return KeyboardStep::keyboardUnreachable;
    // A successful grab while the hotkey is not ready falls through to needsAccess.
    case HotkeyGrabResult::grabbed:
        break;
    }
    return KeyboardStep::needsAccess;
}

QString keyboardInstruction(KeyboardStep step, const QString& shortcutName) {
    switch (step) {
    case KeyboardStep::done:
        return {};
    case KeyboardStep::shortcutTaken:
        // The shortcut name fills %1: "Alt+Space" gives "Another application holds Alt+Space. …".
        return QStringLiteral("Another application holds %1. Choose another shortcut, or close "
                              "that application and try again.")
            .arg(shortcutName);
    // The same words as the tray panel's keyboard card.
    case KeyboardStep::keyboardUnreachable:
        return panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::unavailable);
    case KeyboardStep::needsAccess:
        break;
    }
    // needsAccess shows the panel's message for an attempt of none.
    return panel::keyboardAccessMessage(panel::KeyboardAccessAttempt::none);
}

KeyboardAction keyboardButtonAction(KeyboardStep step) {
    switch (step) {
    case KeyboardStep::done:
        return KeyboardAction::none;
    case KeyboardStep::shortcutTaken:
        return KeyboardAction::chooseShortcut;
    case KeyboardStep::needsAccess:
    case KeyboardStep::keyboardUnreachable:
        break;
    }
    // needsAccess and keyboardUnreachable both retry the grab; only a taken shortcut sends the
    // user to pick another.
    return KeyboardAction::requestAccess;
}

QString keyboardButtonTitle(KeyboardAction action) {
    switch (action) {
    case KeyboardAction::none:
        return {};
    case KeyboardAction::chooseShortcut:
        return QStringLiteral("Choose Another Shortcut");
    case KeyboardAction::requestAccess:
        break;
    }
    // The request-access title is the tray panel's keyboard card button text.
    return panel::text::keyboardCardButton();
}

bool showsKeyboardRetry(KeyboardStep step) {
    // The retry button sits beside Choose Another Shortcut only for a taken shortcut.
    return step == KeyboardStep::shortcutTaken;
}

bool showsMicrophoneStep(bool hotkeyReady) {
    return hotkeyReady;
}

MicrophoneStep microphoneStepFor(bool microphoneAuthorized, bool hasInputDevice) {
    // Denial is checked before devices, so a user who is denied and has no microphone sees the
    // denied step; noInput shows only once access is granted.
    if (!microphoneAuthorized)
        return MicrophoneStep::denied;
    return hasInputDevice ? MicrophoneStep::done : MicrophoneStep::noInput;
}

QString microphoneInstruction(MicrophoneStep step) {
    switch (step) {
    case MicrophoneStep::done:
        return {};
    case MicrophoneStep::noInput:
        // The prefix is joined to the panel's no-input message.
        return QStringLiteral("No microphone found. ") + panel::text::noInputCardMessage();
    case MicrophoneStep::denied:
        break;
    }
    return QStringLiteral(
        "Allow microphone access so Parlino can hear and transcribe your speech.");
}

MicrophoneAction microphoneButtonAction(MicrophoneStep step, bool soundSettingsAvailable) {
    switch (step) {
    case MicrophoneStep::done:
        return MicrophoneAction::none;
    case MicrophoneStep::noInput:
        return MicrophoneAction::refreshDevices;
    case MicrophoneStep::denied:
        break;
    }
    // A denied microphone with no sound settings program gets no button, only the instruction.
    return soundSettingsAvailable ? MicrophoneAction::openSoundSettings : MicrophoneAction::none;
}

QString microphoneButtonTitle(MicrophoneAction action) {
    switch (action) {
    case MicrophoneAction::none:
        return {};
    case MicrophoneAction::refreshDevices:
        return QStringLiteral("Try Again");
    case MicrophoneAction::openSoundSettings:
        break;
    }
    // The title for opening the sound settings is the tray panel's sound settings button text.
    return panel::text::soundSettingsButton();
}

QString stepName(KeyboardStep step) {
    switch (step) {
    case KeyboardStep::done:
        return QStringLiteral("done");
    case KeyboardStep::needsAccess:
        return QStringLiteral("needsAccess");
    case KeyboardStep::shortcutTaken:
        return QStringLiteral("shortcutTaken");
    case KeyboardStep::keyboardUnreachable:
        return QStringLiteral("keyboardUnreachable");
    }
    // A value outside the listed steps logs as an empty name.
    return {};
}

QString stepName(MicrophoneStep step) {
    switch (step) {
    case MicrophoneStep::done:
        return QStringLiteral("done");
    case MicrophoneStep::denied:
        return QStringLiteral("denied");
    case MicrophoneStep::noInput:
        return QStringLiteral("noInput");
    }
    return {};
}

bool canContinue(KeyboardStep keyboard, MicrophoneStep microphone) {
    // Continue needs both steps done; a microphone step shown at all already implies a ready
    // hotkey and so a done keyboard step.
    return keyboard == KeyboardStep::done && microphone == MicrophoneStep::done;
}

namespace text {
QString windowTitle() {
    return QStringLiteral("Welcome to Parlino");
}
QString title() {
    return QStringLiteral("Welcome to Parlino");
}
QString subtitle() {
    return QStringLiteral("Transcribe on the go");
}
QString trayHint() {
    // The words between the <b> tags show in bold.
    return QStringLiteral("Parlino lives in your <b>system tray</b> — click the icon anytime to "
                          "record or open settings.");
}
QString keyboardStepTitle() {
    return QStringLiteral("Keyboard Access");
}
QString microphoneStepTitle() {
    return QStringLiteral("Microphone Access");
}
QString enabled() {
    return QStringLiteral("Enabled");
}
QString retryKeyboardButton() {
    // The same words as the refreshDevices title in microphoneButtonTitle, but a separate literal,
    // so changing one leaves the other as it is.
    return QStringLiteral("Try Again");
}
QString continueButton() {
    return QStringLiteral("Continue");
}
} // namespace text

} // namespace parlino::onboarding
