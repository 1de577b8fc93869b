#pragma once

#include "common/Clock.h"
#include "ui/MenuBarPanel.h"
#include "ui/OnboardingTrigger.h"
#include "ui/OnboardingWindow.h"
#include "ui/SettingsWindow.h"

#include <QPoint>
#include <QtGui/qwindowdefs.h>

#include <functional>

namespace parlino {

class AccountKeyStore;
class AppSettings;
class AppState;
class HotkeyRecorder;
class SoundSettingsLauncher;
class UpdateCardViewModel;

// Gives the application its name, version and desktop file name, as its windows and desktops show
// them: the name also gives the class of the windows' WM_CLASS, which the installed desktop entry
// names as StartupWMClass; the desktop file name lets desktops match the windows to the entry.
// Call once the QApplication exists.
void nameApplication();

// Parlino's windows and how they work together, over one controller and one settings store: the
// tray panel, the settings window and the welcome window, with the operations each hands its
// buttons. The running application and the screenshots build them through this one class, so a
// picture shows what a user sees. Main thread only; needs a QApplication.
class ApplicationWindows {
public:
    // What the windows reach outside the controller. Each pointer may be null (the part that uses
    // it then does not show or does nothing) and must outlive the windows.
    struct Services {
        MenuBarPanel::Placement panelPlacement = MenuBarPanel::Placement::trayPanel;
        SoundSettingsLauncher* soundSettings = nullptr;
        // The update checker the settings window's Updates card binds to (an AppUpdateChecker),
        // and the panel's update card fed by it.
        QObject* updateChecker = nullptr;
        UpdateCardViewModel* updateCard = nullptr;
        // The host of the default release-manifest address, named in the idle update sentence.
        QString updateServerHost;
        AccountKeyStore* accountKeys = nullptr;
        HotkeyRecorder* hotkeyRecorder = nullptr;
        // Whether the settings window (by its native id) holds the keyboard focus.
        std::function<bool(WId)> holdsInputFocus;
        std::function<void()> openSupport = [] {};
        std::function<void()> quit = [] {};
        // Times the panel's and the settings window's own waits.
        Clock* clock = &systemClock();
        // Where the cursor is, for a tray host that gives no icon geometry; unset: QCursor.
        std::function<QPoint()> cursorPosition;
        // Brings the settings and welcome windows onto the current workspace when they are
        // opened again.
        BringToCurrentWorkspace bringToCurrentWorkspace;
    };

    ApplicationWindows(AppState& appState, AppSettings& settings, Services services);
    ApplicationWindows(const ApplicationWindows&) = delete;
    ApplicationWindows& operator=(const ApplicationWindows&) = delete;

    // The start-up work of the main loop's first turn: configures the controller with the
    // settings and, while onboarding is unfinished, opens the welcome window.
    void start();
    // A second launch asked this one to show itself: the welcome window until onboarding is
    // complete, then the settings window.
    void reopen();

    MenuBarPanel& panel() { return m_panel; }
    SettingsWindow& settingsWindow() { return m_settingsWindow; }
    OnboardingWindow& onboarding() { return m_onboarding; }

private:
    AppState& m_appState;
    AppSettings& m_settings;
    SettingsWindow m_settingsWindow;
    MenuBarPanel m_panel;
    OnboardingWindow m_onboarding;
    // Brings the welcome window back once when the panel shows while onboarding is unfinished.
    OnboardingTrigger m_onboardingTrigger;
};

} // namespace parlino
