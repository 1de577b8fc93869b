#pragma once

#include "ui/SettingsOperations.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace parlino {

class AppSettings;
class AppState;

// What the settings window's frame and its General tab bind to besides the settings store and the
// update checker themselves: the header, the language, paste-method and microphone pickers as
// options and current indexes, their captions, the update status line and the permission rows;
// and the window's appearance handlers.
//
// Main thread only. Every property notifies only when its value may have changed. Holds the
// controller and the settings weakly: a window that outlives them shows its last state and its
// actions do nothing.
class SettingsViewModel final : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool hasAppeared READ hasAppeared NOTIFY hasAppearedChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

    // Transcription language: each option {code, name}.
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY languageChanged)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY languageChanged)
    Q_PROPERTY(bool languagePickerEnabled READ languagePickerEnabled NOTIFY languageChanged)
    Q_PROPERTY(QString languageDescription READ languageDescription NOTIFY languageChanged)

    // Paste method, in the declared order of the modes.
    Q_PROPERTY(QStringList pasteModeTitles READ pasteModeTitles CONSTANT)
    Q_PROPERTY(int pasteModeIndex READ pasteModeIndex NOTIFY pasteModeChanged)
    Q_PROPERTY(QString pasteModeCaption READ pasteModeCaption NOTIFY pasteModeChanged)

    // Input device: "System Default" first, then each microphone; each option {uid, name}.
    Q_PROPERTY(QVariantList microphoneOptions READ microphoneOptions NOTIFY microphonesChanged)
    Q_PROPERTY(int microphoneIndex READ microphoneIndex NOTIFY microphonesChanged)
    Q_PROPERTY(
        bool showsNoMicrophoneWarning READ showsNoMicrophoneWarning NOTIFY microphonesChanged)

    // Permissions: the outcome of the last keyboard-access attempt (empty before the first).
    Q_PROPERTY(QString keyboardAccessMessage READ keyboardAccessMessage NOTIFY
                   keyboardAccessMessageChanged)
    Q_PROPERTY(
        bool keyboardAccessFailed READ keyboardAccessFailed NOTIFY keyboardAccessMessageChanged)
    Q_PROPERTY(bool showsKeyboardAccessButton READ showsKeyboardAccessButton CONSTANT)
    Q_PROPERTY(bool showsSoundSettingsButton READ showsSoundSettingsButton CONSTANT)

public:
    // `updateServerHost` is the host of the default release-manifest address (empty when the
    // build names none).
    SettingsViewModel(AppState& appState, AppSettings& settings, SettingsOperations operations,
                      QString updateServerHost, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    QString versionLabel() const;
    bool isRecording() const;
    bool hasAppeared() const { return m_hasAppeared; }
    QVariantMap texts() const;

    QVariantList languageOptions() const;
    int languageIndex() const;
    bool languagePickerEnabled() const;
    QString languageDescription() const;

    QStringList pasteModeTitles() const;
    int pasteModeIndex() const;
    QString pasteModeCaption() const;

    QVariantList microphoneOptions() const;
    int microphoneIndex() const;
    bool showsNoMicrophoneWarning() const;

    QString keyboardAccessMessage() const { return m_keyboardAccessMessage.value_or(QString()); }
    bool keyboardAccessFailed() const { return m_keyboardAccessFailed; }
    bool showsKeyboardAccessButton() const;
    bool showsSoundSettingsButton() const;

    // The window's content came on screen: it fades in (the first time), the language is brought
    // in line with the selected model, the stored shortcut is registered again, the launch at
    // login toggle follows the system and the microphones are listed again. From now until
    // windowHidden, a change of the language by anyone is normalised again.
    void windowShown();
    // The window's content left the screen.
    void windowHidden();

    // Brings the stored language in line with the selected model (see
    // settings::normalizedLanguage). Also called by the Model tab when the model changes.
    void normalizeLanguageForSelectedModel();

    // The pickers: store the option at `index`; an index outside the options is ignored.
    Q_INVOKABLE void chooseLanguage(int index);
    Q_INVOKABLE void choosePasteMode(int index);
    Q_INVOKABLE void chooseMicrophone(int index);
    // The microphone picker came on screen: the device list is read again.
    Q_INVOKABLE void microphonePickerShown();

    // "Grant Keyboard Access": registers the shortcut again and says how that went.
    Q_INVOKABLE void requestKeyboardAccess();
    Q_INVOKABLE void openSoundSettings();

    // The Updates card, by the checker's published state; QML passes the values so that its
    // bindings follow them.
    Q_INVOKABLE QString updateStatusLine(const QString& stateName, const QString& availableVersion,
                                         const QString& failureMessage, bool canCheck) const;
    Q_INVOKABLE bool isUpdateToggleEnabled(bool canCheck) const;
    Q_INVOKABLE bool showsUpdateToggleOn(bool automaticallyChecks, bool canCheck) const;
    Q_INVOKABLE bool isCheckNowEnabled(const QString& stateName, bool canCheck) const;
    Q_INVOKABLE bool showsInstallUpdate(const QString& stateName) const;
    Q_INVOKABLE bool showsUpdateSpinner(const QString& stateName) const;

    // The text shown after a keyboard-access attempt ended as `result`; `failed` says whether it
    // reads as a failure.
    static QString keyboardAccessResultText(HotkeyGrabResult result, bool* failed = nullptr);

Q_SIGNALS:
    void isRecordingChanged();
    void hasAppearedChanged();
    void languageChanged();
    void pasteModeChanged();
    void microphonesChanged();
    void keyboardAccessMessageChanged();

private:
    QString selectedModel() const;

    QPointer<AppState> m_appState;
    QPointer<AppSettings> m_settings;
    SettingsOperations m_operations;
    QString m_updateServerHost;
    bool m_hasAppeared = false;
    bool m_isShown = false;
    std::optional<QString> m_keyboardAccessMessage;
    bool m_keyboardAccessFailed = false;
};

} // namespace parlino
