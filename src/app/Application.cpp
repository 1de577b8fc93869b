#include "app/Application.h"

#include "app/CrashReporter.h"
#include "app/DesktopServices.h"
#include "app/SingleInstance.h"
#include "app/StatusTray.h"
#include "app/SupportLink.h"
#include "app/SystemTranscriptionEngine.h"
#include "app/UpdateCard.h"
#include "app/update/AppUpdateChecker.h"
#include "app/update/UrlOpener.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/SettingsFile.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "platform/dbus/SystemMediaController.h"
#include "platform/x11/X11DeliveryPlatform.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "speech/text/TranscriptionLanguagePolicy.h"
#include "ui/BrandInfo.h"
#include "ui/MenuBarPanel.h"
#include "ui/OnboardingTrigger.h"
#include "ui/OnboardingWindow.h"
#include "ui/RecordingOverlayPanel.h"

#include <QApplication>
#include <QQuickView>

namespace parlino {

int runApplication(int argc, char** argv) {
    // The shell comes first: crash reports, then one instance per session. A later launch ends
    // here, with the settings untouched, after asking the running one to reopen.
    CrashReporter::start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlino"));
    QApplication::setApplicationVersion(BrandInfo::projectVersion());
    // A tray application: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Claim::duplicate)
        return 0;
    CrashReporter::sendPendingReports();

    AppSettings settings(TranscriptionLanguagePolicy::defaultPreferredCode(
        TranscriptionLanguagePolicy::systemPreferredLanguages()));
    DesktopServices desktop = makeDesktopServices();
    // Owned by the controller below; the panel links to it while both live.
    SoundSettingsLauncher* soundSettings = desktop.soundSettings.get();
    AppState appState({
        .transcriptionEngine = makeSystemTranscriptionEngine(),
        .hotkeyManager = std::make_unique<HotkeyManager>(std::make_unique<x11::X11HotkeyBackend>()),
        .deliveryPlatform = std::make_unique<x11::X11DeliveryPlatform>(),
        .mediaController = std::make_unique<SystemMediaController>(),
        .overlay = std::make_unique<RecordingOverlayPanel>(),
        .inputDevices = std::move(desktop.inputDevices),
        .microphoneAccess = std::move(desktop.microphoneAccess),
        .systemNotifications = std::move(desktop.systemNotifications),
        .soundSettings = std::move(desktop.soundSettings),
    });
    // The update checker keeps its preference and the time of its last check in the settings
    // file.
    const std::unique_ptr<QSettings> updateStore = settingsfile::open();
    DesktopUrlOpener urlOpener;
    AppUpdateChecker updateChecker(*updateStore, urlOpener,
                                   UpdateCheckerOptions::fromEnvironment());
    const std::unique_ptr<UpdateCardViewModel> updateCard = makeUpdateCard(updateChecker);
    StatusTray tray(appState);
    MenuBarPanel panel(
        appState,
        {.placement = tray.usesTrayIcon() ? MenuBarPanel::Placement::trayPanel
                                          : MenuBarPanel::Placement::window,
         .settings = &settings,
         .operations = {
             .loadSelectedModel = [&appState] { appState.loadSelectedModel(); },
             .requestHotkeyPermissions =
                 [&appState] {
                     appState.requestHotkeyPermissions();
                     return appState.hotkeyManager().lastRegistrationResult();
                 },
             .refreshMicrophones = [&appState] { appState.refreshMicrophones(); },
             .applyHotkeyFromSettings = [&appState] { appState.applyHotkeyFromSettings(); },
             .soundSettings = soundSettings,
             .openSupport = [] { openSupportLink(); },
             .quit = [] { QApplication::quit(); },
         },
         .updateCard = updateCard.get()});
    QObject::connect(&tray, &StatusTray::activated, &panel, &MenuBarPanel::toggle);
    // The settings window, and its Shortcut tab; this build has no settings window, so the panel
    // shows instead.
    const std::function<void()> openSettingsWindow = [&panel] { panel.open(QRect()); };
    const std::function<void()> openShortcutSettings = openSettingsWindow;
    OnboardingWindow onboarding(
        appState, &settings,
        {
            .requestHotkeyPermissions = [&appState] { appState.requestHotkeyPermissions(); },
            .requestMicrophonePermission = [&appState] { appState.requestMicrophonePermission(); },
            .refreshMicrophones = [&appState] { appState.refreshMicrophones(); },
            .openShortcutSettings = openShortcutSettings,
            .soundSettings = soundSettings,
        });
    // The panel brings the welcome window back once while onboarding is unfinished.
    OnboardingTrigger onboardingTrigger([&settings] { return settings.hasCompletedOnboarding(); },
                                        [&onboarding] { onboarding.openWithoutFocus(); });
    QObject::connect(panel.window(), &QWindow::visibleChanged, &onboarding,
                     [&onboardingTrigger](bool visible) {
                         if (visible)
                             onboardingTrigger.panelShown();
                     });
    // A second launch asks this one to show itself: the welcome window until onboarding is
    // complete, then the settings.
    QObject::connect(&instance, &SingleInstance::reopenRequested, &panel, [&] {
        if (settings.hasCompletedOnboarding())
            openSettingsWindow();
        else
            onboarding.open();
    });
    if (!tray.usesTrayIcon())
        panel.open(QRect());
    // Start-up work that needs the running loop happens on its first turn: the controller, the
    // daily update check, and on a first run the welcome window (once per launch).
    postToMainThread([&appState, &settings, &updateChecker, &onboarding] {
        appState.configure(settings);
        if (appState.hotkeyManager().isRegistered())
            qCInfo(lcApp) << "Global shortcut registered";
        else
            qCWarning(lcApp) << "The global shortcut could not be registered";
        updateChecker.checkIfNeeded();
        if (!settings.hasCompletedOnboarding())
            onboarding.open();
    });
    return app.exec();
}

} // namespace parlino
