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
        AppState& controller = makeState();
        keyboard->grabResult = desktop.grab;
        microphone->current = desktop.microphone;
        if (!desktop.hasMicrophone)
            inputDevices->devices.clear();
        soundSettings->available = desktop.soundSettingsProgram;
        controller.configure(makeSettings());
        settle();
        onboarding = std::make_unique<OnboardingWindow>(
            controller, settings.get(),
            OnboardingOperations{
                .requestHotkeyPermissions = [this] { ++onboardingCalls.requestHotkeyPermissions; },
                .requestMicrophonePermission =
                    [this] { ++onboardingCalls.requestMicrophonePermission; },
                .refreshMicrophones = [this] { ++onboardingCalls.refreshMicrophones; },
                .openShortcutSettings = [this] { ++onboardingCalls.openShortcutSettings; },
                .soundSettings = soundSettings,
            });
    }

    ~OnboardingTest() override { onboarding.reset(); }

    Calls onboardingCalls;
    std::unique_ptr<OnboardingWindow> onboarding;
};

} // namespace parlino::testing
