#include "app/Application.h"

#include "app/ApplicationWindows.h"
#include "app/CommandLine.h"
#include "app/CrashReporter.h"
#include "app/DesktopServices.h"
#include "app/SingleInstance.h"
#include "app/StatusTray.h"
#include "app/SupportLink.h"
#include "app/SystemTranscriptionEngine.h"
#include "app/UpdateCard.h"
#include "app/X11DisplayCheck.h"
#include "app/X11InputFocus.h"
#include "app/X11RecordingOverlay.h"
#include "app/X11Workspaces.h"
#include "app/update/AppUpdateChecker.h"
#include "app/update/UpdateBuildOptions.h"
#include "app/update/UrlOpener.h"
#include "cloud/AccountKeyStore.h"
#include "cloud/CloudCleanupClient.h"
#include "common/AllocatorMemory.h"
#include "common/BlockingCall.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/SettingsFile.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "platform/dbus/SystemMediaController.h"
#include "platform/x11/X11DeliveryPlatform.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11HotkeyRecorder.h"
#include "speech/text/TranscriptionLanguagePolicy.h"
#include "ui/BrandInfo.h"
#include "ui/RecordingOverlayPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickView>

#include <cstdio>

namespace parlino {

int runApplication(int argc, char** argv) {
    // --help, --version and a mistyped option end here, before anything starts: no display, no
    // session bus, no window is needed for them.
    if (const std::optional<CommandLineOutcome> outcome =
            readCommandLine(commandLineArguments(argc, argv), BrandInfo::projectVersion())) {
        std::fputs(qPrintable(outcome->standardOutput), stdout);
        std::fputs(qPrintable(outcome->standardError), stderr);
        return outcome->exitCode;
    }
    // Parlino works in an X11 session only; without one, a plain word instead of Qt's abort.
    if (const std::optional<QString> problem = x11DisplayProblem()) {
        std::fputs(qPrintable(*problem), stderr);
        return 1;
    }
    // The shell comes first: crash reports, then one instance per session. A later launch ends
    // here, with the settings untouched, after asking the running one to reopen.
    CrashReporter::start();
    QApplication app(argc, argv);
    nameApplication();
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
        .overlay = std::make_unique<RecordingOverlayPanel>(x11RecordingOverlayOptions()),
        .inputDevices = std::move(desktop.inputDevices),
        .microphoneAccess = std::move(desktop.microphoneAccess),
        .systemNotifications = std::move(desktop.systemNotifications),
        .soundSettings = std::move(desktop.soundSettings),
        .cloudCleanup = std::move(cloudCleanup),
        .cloudServiceUnavailableReason = describeAvailability(cloudService.availability),
        .releaseFreedMemory = []() -> QCoro::Task<> {
            QElapsedTimer timer;
            timer.start();
            co_await runBlocking([] { releaseFreedMemory(); });
            qCDebug(lcApp, "Freed memory handed back to the system in %lld ms",
                    static_cast<long long>(timer.elapsed()));
        },
    });
    // The update checker keeps its preference and the time of its last check in the settings
    // file.
    const std::unique_ptr<QSettings> updateStore = settingsfile::open();
    DesktopUrlOpener urlOpener;
    AppUpdateChecker updateChecker(*updateStore, urlOpener,
                                   UpdateCheckerOptions::fromEnvironment());
    const std::unique_ptr<UpdateCardViewModel> updateCard = makeUpdateCard(updateChecker);
    // Outlives the settings window, whose Shortcut tab records through it.
    x11::X11HotkeyRecorder hotkeyRecorder;
    const X11InputFocus inputFocus;
    StatusTray tray(appState);
    ApplicationWindows windows(
        appState, settings,
        {.panelPlacement = tray.usesTrayIcon() ? MenuBarPanel::Placement::trayPanel
                                               : MenuBarPanel::Placement::window,
         .soundSettings = soundSettings,
         .updateChecker = &updateChecker,
         .updateCard = updateCard.get(),
         .updateServerHost = QUrl(QStringLiteral(PARLINO_UPDATE_MANIFEST_URL_DEFAULT)).host(),
         .accountKeys = &accountKeys,
         .hotkeyRecorder = &hotkeyRecorder,
         .holdsInputFocus = [&inputFocus](WId window) { return inputFocus.holdsFocus(window); },
         .openSupport = [] { openSupportLink(); },
         .quit = [] { QApplication::quit(); },
         .bringToCurrentWorkspace = bringToCurrentWorkspace});
    // The grab is taken on the settings window itself, so that it moves no focus away from it.
    hotkeyRecorder.setGrabWindow([&windows] {
        const QWindow* window = windows.settingsWindow().window();
        return window ? static_cast<unsigned long>(window->winId()) : 0UL;
    });
    QObject::connect(&tray, &StatusTray::settingsRequested, &windows.settingsWindow(),
                     &SettingsWindow::open);
    QObject::connect(&tray, &StatusTray::activated, &windows.panel(), &MenuBarPanel::toggle);
    QObject::connect(&tray, &StatusTray::quitRequested, &app, &QApplication::quit);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &windows.panel(),
                     [&windows] { windows.reopen(); });
    if (!tray.usesTrayIcon())
        windows.panel().open(QRect());
    // Start-up work that needs the running loop happens on its first turn: the controller and on
    // a first run the welcome window (once per launch), the account key, the daily update check.
    postToMainThread([&appState, &accountKeys, &updateChecker, &windows] {
        windows.start();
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
        updateChecker.checkIfNeeded();
    });
    return app.exec();
}

} // namespace parlino
