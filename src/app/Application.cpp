#include "app/Application.h"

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

#include <QApplication>

namespace parlino {

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlino"));
    // A tray application: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppSettings settings(TranscriptionLanguagePolicy::defaultPreferredCode(
        TranscriptionLanguagePolicy::systemPreferredLanguages()));
    AppState appState({
        .transcriptionEngine = makeSystemTranscriptionEngine(),
        .hotkeyManager = std::make_unique<HotkeyManager>(std::make_unique<x11::X11HotkeyBackend>()),
        .deliveryPlatform = std::make_unique<x11::X11DeliveryPlatform>(),
        .mediaController = std::make_unique<SystemMediaController>(),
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
