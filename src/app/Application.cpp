#include "app/Application.h"

#include "app/DesktopServices.h"
#include "app/StatusTray.h"
#include "app/SystemTranscriptionEngine.h"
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
#include "ui/RecordingOverlayPanel.h"

#include <QApplication>

namespace parlino {

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlino"));
    QApplication::setApplicationVersion(BrandInfo::projectVersion());
    // A tray application: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppSettings settings(TranscriptionLanguagePolicy::defaultPreferredCode(
        TranscriptionLanguagePolicy::systemPreferredLanguages()));
    DesktopServices desktop = makeDesktopServices();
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
    StatusTray tray(appState);
    // Start-up work that needs the running loop happens on its first turn.
    postToMainThread([&appState, &settings] {
        appState.configure(settings);
        if (appState.hotkeyManager().isRegistered())
            qCInfo(lcApp) << "Global shortcut registered";
        else
            qCWarning(lcApp) << "The global shortcut could not be registered";
    });
    return app.exec();
}

} // namespace parlino
