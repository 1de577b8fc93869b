#pragma once

#include "control/HotkeyBackend.h"

#include <QString>

// What the welcome window shows, decided here so that the view only binds and lays out.
namespace parlino::onboarding {

// The window's content size: it grows by 50 when the microphone step appears.
inline constexpr int windowWidth = 560;
int windowHeight(bool hotkeyReady);

// The keyboard step. On X11 keyboard access means that the global shortcut could be grabbed; it
// fails when another client holds the combination or when the display cannot be reached.
enum class KeyboardStep { done, needsAccess, shortcutTaken, keyboardUnreachable };
KeyboardStep keyboardStepFor(bool hotkeyReady, HotkeyGrabResult lastRegistration);
// The instruction under the title; empty when the step is done. `shortcutName` is the stored
// shortcut as the user reads it ("Alt+Space").
QString keyboardInstruction(KeyboardStep step, const QString& shortcutName);

// What the step's main button does: grab the shortcut again, or let the user pick another one
// (a taken shortcut cannot be freed from here).
enum class KeyboardAction { none, requestAccess, chooseShortcut };
KeyboardAction keyboardButtonAction(KeyboardStep step);
QString keyboardButtonTitle(KeyboardAction action);
// A taken shortcut may be released by the other application: a second button tries again.
bool showsKeyboardRetry(KeyboardStep step);

// The microphone step appears once keyboard access is in place.
bool showsMicrophoneStep(bool hotkeyReady);
// The microphone is usable when the sound server lets Parlino in and offers an input.
enum class MicrophoneStep { done, denied, noInput };
MicrophoneStep microphoneStepFor(bool microphoneAuthorized, bool hasInputDevice);
QString microphoneInstruction(MicrophoneStep step);

// What the step's button does: open the desktop's sound settings (only when a program for them is
// installed), or read the list of microphones again.
enum class MicrophoneAction { none, openSoundSettings, refreshDevices };
MicrophoneAction microphoneButtonAction(MicrophoneStep step, bool soundSettingsAvailable);
QString microphoneButtonTitle(MicrophoneAction action);

// The steps' names for the log: "done", "needsAccess", "shortcutTaken", "keyboardUnreachable";
// "done", "denied", "noInput".
QString stepName(KeyboardStep step);
QString stepName(MicrophoneStep step);

// Continue is offered once both steps are done.
bool canContinue(KeyboardStep keyboard, MicrophoneStep microphone);

// The window's fixed texts, with the desktop's words where the original names a macOS-only thing.
namespace text {
QString windowTitle();
QString title();
QString subtitle();
QString trayHint();
QString keyboardStepTitle();
QString microphoneStepTitle();
QString enabled();
QString retryKeyboardButton();
QString continueButton();
} // namespace text

} // namespace parlino::onboarding
