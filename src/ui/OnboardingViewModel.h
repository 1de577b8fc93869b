#pragma once

#include "ui/OnboardingRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace parlino {

class AppSettings;
class AppState;
class SoundSettingsLauncher;

// What the welcome window calls. Handed in by the application (or by tests, with recorders).
// Each is called on the main thread and returns at once.
struct OnboardingOperations {
    // Tries to register the global shortcut again.
    std::function<void()> requestHotkeyPermissions;
    // Asks for microphone access; where the sound server refuses Parlino, opens the sound
    // settings.
    std::function<void()> requestMicrophonePermission;
    // Reads the list of microphones again.
    std::function<void()> refreshMicrophones;
    // Lets the user pick another shortcut (the settings window's Shortcut tab).
    std::function<void()> openShortcutSettings;
    // The desktop's sound settings; null or unavailable hides the button that opens them.
    SoundSettingsLauncher* soundSettings = nullptr;
};

// What the welcome window binds to: the two steps (keyboard access and the microphone) from the
// controller's published state by the rules of OnboardingRules.h, the Continue button, and the
// window's height.
//
// Main thread only. Every property notifies (`changed`) only when a value really changes. Holds the
// controller and the settings weakly.
class OnboardingViewModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(int windowWidth READ windowWidth CONSTANT)
    Q_PROPERTY(int windowHeight READ windowHeight NOTIFY changed)

    Q_PROPERTY(bool keyboardDone READ keyboardDone NOTIFY changed)
    Q_PROPERTY(QString keyboardInstruction READ keyboardInstruction NOTIFY changed)
    // Empty when the step shows no button.
    Q_PROPERTY(QString keyboardButtonTitle READ keyboardButtonTitle NOTIFY changed)
    Q_PROPERTY(bool keyboardButtonChoosesShortcut READ keyboardButtonChoosesShortcut NOTIFY changed)
    Q_PROPERTY(bool showsKeyboardRetry READ showsKeyboardRetry NOTIFY changed)

    Q_PROPERTY(bool showsMicrophoneStep READ showsMicrophoneStep NOTIFY changed)
    Q_PROPERTY(bool microphoneDone READ microphoneDone NOTIFY changed)
    Q_PROPERTY(QString microphoneInstruction READ microphoneInstruction NOTIFY changed)
    // Empty when the step shows no button.
    Q_PROPERTY(QString microphoneButtonTitle READ microphoneButtonTitle NOTIFY changed)
    Q_PROPERTY(bool microphoneButtonOpensSettings READ microphoneButtonOpensSettings NOTIFY changed)

    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    // The window's fixed texts by name (see onboarding::text).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // `settings` may be null: Continue then stores nothing, and the shortcut is named by its
    // default.
    OnboardingViewModel(AppState& appState, AppSettings* settings, OnboardingOperations operations,
                        QObject* parent = nullptr);

    int windowWidth() const { return onboarding::windowWidth; }
    int windowHeight() const;
    bool keyboardDone() const { return m_keyboard == onboarding::KeyboardStep::done; }
    QString keyboardInstruction() const;
    QString keyboardButtonTitle() const;
    bool keyboardButtonChoosesShortcut() const;
    bool showsKeyboardRetry() const;
    bool showsMicrophoneStep() const;
    bool microphoneDone() const { return m_microphone == onboarding::MicrophoneStep::done; }
    QString microphoneInstruction() const;
    QString microphoneButtonTitle() const;
    bool microphoneButtonOpensSettings() const;
    bool canContinue() const;
    QString versionLabel() const;
    QVariantMap texts() const;

    // The controls.
    Q_INVOKABLE void runKeyboardButton();
    Q_INVOKABLE void retryKeyboard();
    Q_INVOKABLE void runMicrophoneButton();
    // Records that onboarding is complete and asks the window to close; does nothing while
    // Continue is not offered.
    Q_INVOKABLE void continueOnboarding();

Q_SIGNALS:
    void changed();
    // Continue was pressed: the window closes.
    void finished();

private:
    void read();
    onboarding::MicrophoneAction microphoneAction() const;

    QPointer<AppState> m_appState;
    QPointer<AppSettings> m_settings;
    OnboardingOperations m_operations;

    bool m_hotkeyReady = false;
    onboarding::KeyboardStep m_keyboard = onboarding::KeyboardStep::needsAccess;
    onboarding::MicrophoneStep m_microphone = onboarding::MicrophoneStep::denied;
    QString m_shortcutName;
};

} // namespace parlino
