/*
 * Builds the tray panel, the settings window and the welcome window over one AppState and one
 * AppSettings, giving each window lambdas that call into the controller, and links the panel's
 * showing to the onboarding trigger. The settings window gets wrappers that fold the controller's
 * shortcutTaken signal and the hotkey manager's last result into one HotkeyGrabResult, while the
 * panel and the welcome window call the controller directly and drop any result. The panel's and
 * welcome window's lambdas capture this and reach m_settingsWindow, which is declared, and so
 * built, before them. start() and reopen() each choose a window by whether onboarding is complete.
 */
#include "app/ApplicationWindows.h"

#include "common/ApplicationId.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "control/ShortcutRules.h"
#include "ui/BrandInfo.h"

#include <QGuiApplication>
#include <QQuickView>

namespace parlino {
namespace {

// A shortcut that another application holds is reported as taken even though the controller has
// registered the previous one again.
HotkeyGrabResult registerShortcut(AppState& appState) {
    // The flag is captured by reference, so the connection must not outlive this call; it spans
    // only the synchronous applyHotkeyFromSettings, so only a shortcutTaken emitted during it is
    // counted.
    bool taken = false;
    const auto watch =
        QObject::connect(&appState, &AppState::shortcutTaken, [&taken] { taken = true; });
    appState.applyHotkeyFromSettings();
    // Without this disconnect, a later shortcutTaken would write to a stack variable that no
    // longer exists.
    QObject::disconnect(watch);
    // When nothing was reported as taken, the hotkey manager's result of this registration stands.
    return taken ? HotkeyGrabResult::taken : appState.hotkeyManager().lastRegistrationResult();
}

// The answer is the hotkey manager's last registration result as it stands right after the
// permission request.
HotkeyGrabResult requestKeyboardAccess(AppState& appState) {
    appState.requestHotkeyPermissions();
    return appState.hotkeyManager().lastRegistrationResult();
}

// Each lambda holds appState by reference, so the AppState must outlive the settings window; the
// service pointers and functions are handed on unchanged.
SettingsWindow::Options settingsWindowOptions(AppState& appState,
                                              const ApplicationWindows::Services& services) {
    return {.operations = {
                .applyHotkeyFromSettings = [&appState] { return registerShortcut(appState); },
                .requestHotkeyPermissions = [&appState] { return requestKeyboardAccess(appState); },
                .refreshMicrophones = [&appState] { appState.refreshMicrophones(); },
                .loadModel =
                    [&appState] {
                        // The coroutine is handed to spawnOnMainThread rather than awaited, so the
                        // button's callback returns at once while the model loads.
                        spawnOnMainThread(
                            [&appState]() -> QCoro::Task<> { co_await appState.loadModel(); });
                    },
                .loadSelectedModel = [&appState] { appState.loadSelectedModel(); },
                .setShortcutCaptureActive =
                    [&appState](bool active) { return appState.setShortcutCaptureActive(active); },
                .shortcutRefusal = shortcutRefusal,
                .soundSettings = services.soundSettings,
            },
            .updateChecker = services.updateChecker,
            .updateServerHost = services.updateServerHost,
            .accountKeys = services.accountKeys,
            .hotkeyRecorder = services.hotkeyRecorder,
            .holdsInputFocus = services.holdsInputFocus,
            .clock = services.clock,
            .bringToCurrentWorkspace = services.bringToCurrentWorkspace};
}

} // namespace

void nameApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("Parlino"));
    QGuiApplication::setApplicationVersion(BrandInfo::projectVersion());
    QGuiApplication::setDesktopFileName(QLatin1String(applicationId));
}

// Unlike the settings window's options, the panel's applyHotkeyFromSettings and the welcome
// window's requestHotkeyPermissions call the controller directly and ignore any result.
ApplicationWindows::ApplicationWindows(AppState& appState, AppSettings& settings, Services services)
    : m_appState(appState)
    , m_settings(settings)
    , m_settingsWindow(appState, settings, settingsWindowOptions(appState, services))
    , m_panel(
          appState,
          {.placement = services.panelPlacement,
           .settings = &settings,
           .operations = {
               .loadSelectedModel = [&appState] { appState.loadSelectedModel(); },
               .requestHotkeyPermissions = [&appState] { return requestKeyboardAccess(appState); },
               .refreshMicrophones = [&appState] { appState.refreshMicrophones(); },
               .applyHotkeyFromSettings = [&appState] { appState.applyHotkeyFromSettings(); },
               .soundSettings = services.soundSettings,
               .openSettingsWindow = [this] { m_settingsWindow.open(); },
               .openSupport = services.openSupport,
               .quit = services.quit,
           },
           .updateCard = services.updateCard,
           .clock = services.clock,
           .cursorPosition = services.cursorPosition})
    , m_onboarding(
          appState, &settings,
          {
              .requestHotkeyPermissions = [&appState] { appState.requestHotkeyPermissions(); },
              .requestMicrophonePermission =
                  [&appState] { appState.requestMicrophonePermission(); },
              .refreshMicrophones = [&appState] { appState.refreshMicrophones(); },
              .openShortcutSettings = [this] { m_settingsWindow.openShortcutTab(); },
              .soundSettings = services.soundSettings,
          },
          services.bringToCurrentWorkspace)
    , m_onboardingTrigger([&settings] { return settings.hasCompletedOnboarding(); },
                          [this] { m_onboarding.openWithoutFocus(); }) {
    // The welcome window is the connection's context, so the connection ends with it; only a panel
    // that becomes visible reaches the trigger, and hiding is ignored.
    QObject::connect(m_panel.window(), &QWindow::visibleChanged, &m_onboarding,
                     [this](bool visible) {
                         if (visible)
                             m_onboardingTrigger.panelShown();
                     });
}

// The controller is configured before the welcome window may open, so that window works over a
// controller that already has the settings.
void ApplicationWindows::start() {
    m_appState.configure(m_settings);
    if (!m_settings.hasCompletedOnboarding())
        m_onboarding.open();
}

// Uses the same onboarding test as start().
void ApplicationWindows::reopen() {
    if (m_settings.hasCompletedOnboarding())
        m_settingsWindow.open();
    else
        m_onboarding.open();
}

} // namespace parlino
