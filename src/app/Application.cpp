#include "app/Application.h"

#include "app/CrashReporter.h"
#include "app/SingleInstance.h"
#include "app/StatusTray.h"
#include "app/SupportLink.h"
#include "app/SystemTranscriptionEngine.h"
#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "ui/BrandInfo.h"
#include "ui/MenuBarPanel.h"

#include <QApplication>

namespace parlino {
namespace {

void registerGlobalShortcut(AppState& appState) {
    if (appState.hotkeyManager().registerHotkey())
        qCInfo(lcApp) << "Global shortcut registered";
    else
        qCWarning(lcApp) << "The global shortcut could not be registered";
}

} // namespace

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

    AppState appState({.transcriptionEngine = makeSystemTranscriptionEngine(),
                       .hotkeyManager = std::make_unique<HotkeyManager>(
                           std::make_unique<x11::X11HotkeyBackend>())});
    StatusTray tray(appState);
    MenuBarPanel panel(appState,
                       {.placement = tray.usesTrayIcon() ? MenuBarPanel::Placement::trayPanel
                                                         : MenuBarPanel::Placement::window,
                        .operations = {
                            .openSupport = [] { openSupportLink(); },
                            .quit = [] { QApplication::quit(); },
                        }});
    QObject::connect(&tray, &StatusTray::activated, &panel, &MenuBarPanel::toggle);
    // A second launch asks this one to show itself.
    QObject::connect(&instance, &SingleInstance::reopenRequested, &panel,
                     [&panel] { panel.open(QRect()); });
    if (!tray.usesTrayIcon())
        panel.open(QRect());
    appState.setupHotkeyCallbacks();
    // Start-up work that needs the running loop happens on its first turn.
    postToMainThread([&appState] { registerGlobalShortcut(appState); });
    return app.exec();
}

} // namespace parlino
