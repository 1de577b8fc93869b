#pragma once

#include <functional>

namespace parlino {

// The tray panel's invisible part that brings the welcome window back: the first time its panel
// shows while onboarding is unfinished, it opens the welcome window once more. One per panel;
// it never fires again, and never once onboarding is complete. Main thread.
class OnboardingTrigger {
public:
    OnboardingTrigger(std::function<bool()> isOnboardingComplete,
                      std::function<void()> openWelcomeWindow)
        : m_isOnboardingComplete(std::move(isOnboardingComplete))
        , m_openWelcomeWindow(std::move(openWelcomeWindow)) {}

    // The panel was shown.
    void panelShown() {
        if (m_isOnboardingComplete() || m_hasTriggered)
            return;
        m_hasTriggered = true;
        m_openWelcomeWindow();
    }

private:
    std::function<bool()> m_isOnboardingComplete;
    std::function<void()> m_openWelcomeWindow;
    bool m_hasTriggered = false;
};

} // namespace parlino
