#include "app/Application.h"

#include "app/CrashReporter.h"
#include "app/DesktopServices.h"
#include "app/SingleInstance.h"
#include "app/StatusTray.h"
#include "app/SupportLink.h"
#include "app/SystemTranscriptionEngine.h"
#include "cloud/AccountKeyStore.h"
#include "cloud/CloudCleanupClient.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "platform/dbus/SystemMediaController.h"
#include "platform/x11/X11DeliveryPlatform.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "speech/text/TranscriptionLanguagePolicy.h"
#include "ui/BrandInfo.h"
#include "ui/MenuBarPanel.h"
#include "ui/RecordingOverlayPanel.h"

#include <QApplication>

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
    // AI Polish: the service this build (or the environment) names, and the account key from the
    // desktop's keyring.
    AccountKeyStore accountKeys;
    const CloudServiceConfig cloudService = CloudServiceConfig::current();
    AppState::CloudCleanupCall cloudCleanup;
    if (cloudService.isAvailable())
        cloudCleanup = [client = CloudCleanupClient(cloudService, QStringLiteral("Parlino/") +
                                                                      BrandInfo::versionLabel())](
                           QString text, QString key, QString deviceID) {
            return client.cleanup(std::move(text), std::move(key), std::move(deviceID));
        };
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
        .cloudCleanup = std::move(cloudCleanup),
        .cloudServiceUnavailableReason = describeAvailability(cloudService.availability),
    });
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
         }});
    QObject::connect(&tray, &StatusTray::activated, &panel, &MenuBarPanel::toggle);
    // A second launch asks this one to show itself.
    QObject::connect(&instance, &SingleInstance::reopenRequested, &panel,
                     [&panel] { panel.open(QRect()); });
    if (!tray.usesTrayIcon())
        panel.open(QRect());
    // Start-up work that needs the running loop happens on its first turn.
    postToMainThread([&appState, &settings, &accountKeys] {
        appState.configure(settings);
        spawnOnMainThread([&appState, &accountKeys]() -> QCoro::Task<> {
            appState.setAccountKey(co_await accountKeys.load());
            const QString missing = appState.cloudPolishUnavailableReason();
            if (missing.isEmpty())
                qCInfo(lcAiPolish) << "AI Polish is available";
            else
                qCInfo(lcAiPolish).noquote() << "AI Polish unavailable:" << missing;
        });
        if (appState.hotkeyManager().isRegistered())
            qCInfo(lcApp) << "Global shortcut registered";
        else
            qCWarning(lcApp) << "The global shortcut could not be registered";
    });
    return app.exec();
}

} // namespace parlino
