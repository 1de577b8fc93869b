#pragma once

#include "ui/OnboardingWindow.h"
#include "ui/overlay/OverlayTestSupport.h"
#include "unit/control/ControllerFixture.h"

#include <QQuickView>

#include <memory>

namespace parlino::testing {

// The controller on fakes, configured with the keyboard, the sound server and the microphones a
// case chooses, and the welcome window on it with recording operations.
class OnboardingTest : public ControllerOnFakes {
protected:
    struct Calls {
        int requestHotkeyPermissions = 0;
        int requestMicrophonePermission = 0;
        int refreshMicrophones = 0;
        int openShortcutSettings = 0;
    };

    // What the fakes answer when the controller is configured.
    struct Desktop {
        HotkeyGrabResult grab = HotkeyGrabResult::grabbed;
        MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized;
        bool hasMicrophone = true;
        bool soundSettingsProgram = true;
    };

    void configure(const Desktop& desktop) {
        makeDesktop(desktop);
        state->configure(makeSettings());
        settle();
        makeWindow();
    }

    // As the application starts: the window is built first; on the first turn of the main loop
    // the controller is configured and the window opened at once.
    void configureAndOpenAfterTheWindow(const Desktop& desktop) {
        makeDesktop(desktop);
        makeWindow();
        state->configure(makeSettings());
        onboarding->open();
        settle();
    }

    ~OnboardingTest() override { onboarding.reset(); }

    Calls onboardingCalls;
    std::unique_ptr<OnboardingWindow> onboarding;

private:
    void makeDesktop(const Desktop& desktop) {
        makeState();
        keyboard->grabResult = desktop.grab;
        microphone->current = desktop.microphone;
        if (!desktop.hasMicrophone)
            inputDevices->devices.clear();
        soundSettings->available = desktop.soundSettingsProgram;
    }

    void makeWindow() {
        AppState& controller = *state;
        onboarding = std::make_unique<OnboardingWindow>(
            controller, &makeSettings(),
            OnboardingOperations{
                .requestHotkeyPermissions = [this] { ++onboardingCalls.requestHotkeyPermissions; },
                .requestMicrophonePermission =
                    [this] { ++onboardingCalls.requestMicrophonePermission; },
                .refreshMicrophones = [this] { ++onboardingCalls.refreshMicrophones; },
                .openShortcutSettings = [this] { ++onboardingCalls.openShortcutSettings; },
                .soundSettings = soundSettings,
            });
    }
};

} // namespace parlino::testing
