#pragma once

#include "control/KeyNames.h"
#include "control/LanguageTables.h"
#include "control/PasteMode.h"
#include "control/VirtualKey.h"
#include "speech/models/ModelCatalogue.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace parlino {

// The user's preferences and the records of downloaded models, kept in the settings file
// (settingsfile::open()). Every preference is a property whose change is written through to its
// key at once; its NOTIFY signal fires only when the value really changes, so a view that writes
// a value back cannot loop. Values are read from the file once, at construction.
//
// Main thread only. Writes block briefly on the settings file.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QString launchAtLoginError READ launchAtLoginError NOTIFY launchAtLoginErrorChanged)
    Q_PROPERTY(
        QString selectedModel READ selectedModel WRITE setSelectedModel NOTIFY selectedModelChanged)
    Q_PROPERTY(
        int hotkeyKeyCode READ hotkeyKeyCode WRITE setHotkeyKeyCode NOTIFY hotkeyKeyCodeChanged)
    Q_PROPERTY(uint hotkeyModifiers READ hotkeyModifiers WRITE setHotkeyModifiers NOTIFY
                   hotkeyModifiersChanged)
    Q_PROPERTY(QString hotkeyDisplayName READ hotkeyDisplayName NOTIFY hotkeyDisplayNameChanged)
    Q_PROPERTY(bool showInDock READ showInDock WRITE setShowInDock NOTIFY showInDockChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE
                   setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(bool skipSilence READ skipSilence WRITE setSkipSilence NOTIFY skipSilenceChanged)
    Q_PROPERTY(bool foregroundVoiceIsolation READ foregroundVoiceIsolation WRITE
                   setForegroundVoiceIsolation NOTIFY foregroundVoiceIsolationChanged)
    Q_PROPERTY(bool removeFillerWords READ removeFillerWords WRITE setRemoveFillerWords NOTIFY
                   removeFillerWordsChanged)
    Q_PROPERTY(bool cloudCleanupEnabled READ cloudCleanupEnabled WRITE setCloudCleanupEnabled NOTIFY
                   cloudCleanupEnabledChanged)
    Q_PROPERTY(bool pauseSystemAudio READ pauseSystemAudio WRITE setPauseSystemAudio NOTIFY
                   pauseSystemAudioChanged)
    // The paste mode by its raw value ("auto", "cmdV", "typeText"), for views.
    Q_PROPERTY(
        QString pasteMode READ pasteModeRawValue WRITE setPasteModeRawValue NOTIFY pasteModeChanged)
    Q_PROPERTY(QString preferredMicrophoneUID READ preferredMicrophoneUID WRITE
                   setPreferredMicrophoneUID NOTIFY preferredMicrophoneUIDChanged)
    Q_PROPERTY(QString preferredLanguage READ preferredLanguage WRITE setPreferredLanguage NOTIFY
                   preferredLanguageChanged)
    // Sorted, for views.
    Q_PROPERTY(
        QStringList downloadedModelIds READ downloadedModelIdList NOTIFY downloadedModelIdsChanged)

public:
    static constexpr int defaultHotkeyKeyCode = VirtualKey::Space;
    static constexpr uint defaultHotkeyModifiers = uint(EventFlag::Option);

    // Opens the settings file and reads every value. `systemDefaultLanguage` is the language a new
    // user of the multilingual model starts with: the first of the system's preferred languages
    // that the model takes as a hint, else "en".
    explicit AppSettings(const QString& systemDefaultLanguage, QObject* parent = nullptr);
    ~AppSettings() override;

    // The catalogue and the language tables.
    static const std::vector<ModelInfo>& availableModels() { return catalogue::availableModels(); }
    static std::optional<ModelInfo> modelInfo(const QString& id) {
        return catalogue::modelInfo(id);
    }
    static const std::vector<LanguageOption>& supportedLanguages() {
        return languages::supportedLanguages();
    }
    static const std::vector<LanguageOption>& parakeetV3Languages() {
        return languages::parakeetV3Languages();
    }

    // Launch at login is the XDG autostart entry. Setting it writes or removes the entry, then
    // reads the real state back; a failure is published in launchAtLoginError, never thrown.
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool enabled);
    // Empty while there is no error to show.
    QString launchAtLoginError() const { return m_launchAtLoginError; }
    // Brings launchAtLogin and its key in line with the entry on disk.
    Q_INVOKABLE void syncLaunchAtLoginFromSystem();

    // A catalogue id after construction: a stored id the catalogue does not know reads as the
    // default model ("parakeet-tdt-v3"), which is stored in its place.
    QString selectedModel() const { return m_selectedModel; }
    void setSelectedModel(const QString& id);

    // A key code in 0...65535; writes outside that range are refused.
    int hotkeyKeyCode() const { return m_hotkeyKeyCode; }
    void setHotkeyKeyCode(int keyCode);
    uint hotkeyModifiers() const { return m_hotkeyModifiers; }
    void setHotkeyModifiers(uint modifiers);
    QString hotkeyDisplayName() const;

    // Kept for the settings file's sake only: a Linux desktop has no Dock icon to show or hide.
    bool showInDock() const { return m_showInDock; }
    void setShowInDock(bool show);

    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    void setHasCompletedOnboarding(bool completed);
    bool skipSilence() const { return m_skipSilence; }
    void setSkipSilence(bool skip);
    bool foregroundVoiceIsolation() const { return m_foregroundVoiceIsolation; }
    void setForegroundVoiceIsolation(bool isolate);
    bool removeFillerWords() const { return m_removeFillerWords; }
    void setRemoveFillerWords(bool remove);
    bool cloudCleanupEnabled() const { return m_cloudCleanupEnabled; }
    void setCloudCleanupEnabled(bool enabled);
    bool pauseSystemAudio() const { return m_pauseSystemAudio; }
    void setPauseSystemAudio(bool pause);

    PasteMode pasteMode() const { return m_pasteMode; }
    void setPasteMode(PasteMode mode);
    QString pasteModeRawValue() const { return rawValue(m_pasteMode); }
    // A string that is not a raw value is refused (logged).
    void setPasteModeRawValue(const QString& raw);

    // Empty = the system's default input.
    QString preferredMicrophoneUID() const { return m_preferredMicrophoneUID; }
    void setPreferredMicrophoneUID(const QString& uid);
    // A language code; empty = detect automatically.
    QString preferredLanguage() const { return m_preferredLanguage; }
    void setPreferredLanguage(const QString& code);

    const QSet<QString>& downloadedModelIds() const { return m_downloadedModelIds; }
    QStringList downloadedModelIdList() const;
    void markModelDownloaded(const QString& id);

    // Model id to the local folder of a downloaded Whisper model.
    const QMap<QString, QString>& cachedModelPaths() const { return m_cachedModelPaths; }
    // The recorded folder of a Whisper model while it still exists on disk; a record whose folder
    // has gone is dropped (and the file updated) and nothing is returned.
    std::optional<QString> cachedPath(const QString& id);
    // Records where a downloaded Whisper model lives.
    void setCachedPath(const QString& id, const QString& folder);

Q_SIGNALS:
    void launchAtLoginChanged();
    void launchAtLoginErrorChanged();
    void selectedModelChanged();
    void hotkeyKeyCodeChanged();
    void hotkeyModifiersChanged();
    void hotkeyDisplayNameChanged();
    void showInDockChanged();
    void hasCompletedOnboardingChanged();
    void skipSilenceChanged();
    void foregroundVoiceIsolationChanged();
    void removeFillerWordsChanged();
    void cloudCleanupEnabledChanged();
    void pauseSystemAudioChanged();
    void pasteModeChanged();
    void preferredMicrophoneUIDChanged();
    void preferredLanguageChanged();
    void downloadedModelIdsChanged();

private:
    void readFromStore(const QString& systemDefaultLanguage);
    void applyLaunchAtLogin(bool enable);
    void setLaunchAtLoginError(const QString& error);
    void removeCachedPath(const QString& id);
    void writeCachedPaths();
    void store(const QString& key, const QVariant& value);

    // Assigns `value` to `field`; when it changed, writes `stored` under `key` and emits `changed`.
    template <typename T>
    bool update(T& field, const T& value, const QString& key, const QVariant& stored,
                void (AppSettings::*changed)());
    bool updateBool(bool& field, bool value, const QString& key, void (AppSettings::*changed)());

    std::unique_ptr<QSettings> m_store;
    bool m_launchAtLogin = false;
    QString m_launchAtLoginError;
    bool m_isSyncingLaunchAtLogin = false;
    QString m_selectedModel;
    int m_hotkeyKeyCode = defaultHotkeyKeyCode;
    uint m_hotkeyModifiers = defaultHotkeyModifiers;
    bool m_showInDock = true;
    bool m_hasCompletedOnboarding = false;
    bool m_skipSilence = true;
    bool m_foregroundVoiceIsolation = true;
    bool m_removeFillerWords = true;
    bool m_cloudCleanupEnabled = false;
    bool m_pauseSystemAudio = true;
    PasteMode m_pasteMode = PasteMode::automatic;
    QString m_preferredMicrophoneUID;
    QString m_preferredLanguage;
    QSet<QString> m_downloadedModelIds;
    QMap<QString, QString> m_cachedModelPaths;
};

} // namespace parlino
