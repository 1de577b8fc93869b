#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"
#include "ui/SettingsOperations.h"
#include "ui/WindowPresentation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickView;

namespace parlino {

class AppSettings;
class AppState;
class AccountKeyStore;
class CloudPolishViewModel;
class HotkeyRecorder;
class ModelTabViewModel;
class SettingsViewModel;
class ShortcutTabViewModel;

// The "Parlino Settings" window: a header and the General, Model and Shortcut tabs, over the
// settings store, the controller and the update checker. There is one window; opening it again
// brings it back (restored when minimised, onto the current workspace) and activates it. It opens
// centred on the screen, on the General tab, and its content has a fixed size. A shortcut capture
// ends when the window closes or loses the keyboard focus.
//
// Main thread only; needs a QGuiApplication.
class SettingsWindow final : public QObject {
    Q_OBJECT

public:
    struct Options {
        SettingsOperations operations;
        // The update checker (an AppUpdateChecker) the Updates card binds to: its properties
        // automaticallyChecksForUpdates, stateName, availableVersion and failureMessage, and its
        // checkNow() and openDownload(). Null hides the card.
        QObject* updateChecker = nullptr;
        // The host of the default release-manifest address, named in the idle update sentence.
        QString updateServerHost;
        // Keeps the account key the AI Polish card edits; must outlive the window. Null: the card
        // cannot edit the key.
        AccountKeyStore* accountKeys = nullptr;
        // Captures a new shortcut for the Shortcut tab; must outlive the window. Null: the
        // capture is unavailable.
        HotkeyRecorder* hotkeyRecorder = nullptr;
        // Whether the window (by its native id) holds the keyboard focus, asked every
        // focusPollInterval while a capture runs; the capture ends when it does not. It must not
        // change its answer for the capture's own keyboard grab (QWindow::isActive does). Empty:
        // only closing the window or the buttons end a capture.
        std::function<bool(WId)> holdsInputFocus;
        // Times the focus checks.
        Clock* clock = &systemClock();
        // Brings the window onto the current workspace when it is opened again. Empty: it stays
        // where it is.
        BringToCurrentWorkspace bringToCurrentWorkspace;
    };

    static constexpr std::chrono::milliseconds focusPollInterval{250};

    SettingsWindow(AppState& appState, AppSettings& settings, Options options,
                   QObject* parent = nullptr);
    ~SettingsWindow() override;

    // Shows the window, or brings it back when it is already shown (see bringWindowBack), and
    // activates it.
    void open();
    // Opens the window on its Shortcut tab (the welcome window's way to pick another shortcut).
    void openShortcutTab();
    void close();
    bool isOpen() const;

    // For tests and screenshots; null until the first opening builds the window.
    QQuickView* window() const { return m_view.get(); }
    SettingsViewModel* viewModel() const { return m_general.get(); }
    ModelTabViewModel* modelTab() const { return m_modelTab.get(); }
    ShortcutTabViewModel* shortcutTab() const { return m_shortcutTab.get(); }
    CloudPolishViewModel* cloudPolish() const { return m_cloudPolish.get(); }

private:
    // Builds the window and its content at the first opening; false when the content could not
    // be loaded (logged).
    bool ensureView();
    void centre();
    // Starts the focus checks when a capture begins; they end with it.
    void watchFocusDuringCapture();
    QCoro::Task<> runFocusWatch(CancellationToken token);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<SettingsViewModel> m_general;
    std::unique_ptr<ModelTabViewModel> m_modelTab;
    std::unique_ptr<ShortcutTabViewModel> m_shortcutTab;
    std::unique_ptr<CloudPolishViewModel> m_cloudPolish;
    std::unique_ptr<QQuickView> m_view;
    QPointer<AppSettings> m_settings;
    QPointer<QObject> m_updateChecker;
    std::function<bool(WId)> m_holdsInputFocus;
    BringToCurrentWorkspace m_bringToCurrentWorkspace;
    Clock* m_clock;
    std::optional<CancellationSource> m_focusWatch;
    CancellationSource m_alive; // cancelled when this object goes
};

} // namespace parlino
