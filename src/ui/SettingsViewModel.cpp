/*
 * Turns the settings store and the app state into the values the settings window's frame and
 * General tab bind to, and turns the pickers' indexes back into stored values. The decisions
 * themselves come from the settings rules functions; this class supplies the current model,
 * language, paste mode and microphone, and relays store and state signals as its own change
 * signals. The window calls windowShown and windowHidden around each showing, and between the two
 * any change of the language is normalised for the selected model. Readers and actions that need
 * the weakly held store or state check it first, so once it is gone readers return empty text,
 * false or -1 and actions do nothing.
 */
#include "ui/SettingsViewModel.h"

#include "common/Logging.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/SystemServices.h"
#include "ui/BrandInfo.h"
#include "ui/SettingsRules.h"

#include <algorithm>

namespace parlino {

SettingsViewModel::SettingsViewModel(AppState& appState, AppSettings& settings,
                                     SettingsOperations operations, QString updateServerHost,
                                     QObject* parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_settings(&settings)
    , m_operations(std::move(operations))
    , m_updateServerHost(std::move(updateServerHost)) {
    // Each store or state signal is relayed as the view-model signal whose properties derive from
    // it.
    connect(&appState, &AppState::isRecordingChanged, this, &SettingsViewModel::isRecordingChanged);
    connect(&appState, &AppState::availableMicrophonesChanged, this,
            &SettingsViewModel::microphonesChanged);
    // The microphone index depends on both the connected devices and the stored uid, so both
    // sources feed microphonesChanged.
    connect(&settings, &AppSettings::preferredMicrophoneUIDChanged, this,
            &SettingsViewModel::microphonesChanged);
    connect(&settings, &AppSettings::pasteModeChanged, this, &SettingsViewModel::pasteModeChanged);
    // A model change re-derives every language property, because the options, the index, the
    // enabled state and the caption all take the selected model.
    connect(&settings, &AppSettings::selectedModelChanged, this,
            &SettingsViewModel::languageChanged);
    connect(&settings, &AppSettings::preferredLanguageChanged, this, [this] {
        // Emitted before normalising, so bindings re-read even when normalising stores nothing.
        Q_EMIT languageChanged();
        // Any writer's change is brought in line while the window shows; the change this makes
        // comes back here once and then changes nothing.
        if (m_isShown)
            normalizeLanguageForSelectedModel();
    });
}

SettingsViewModel::~SettingsViewModel() = default;

QString SettingsViewModel::versionLabel() const {
    return BrandInfo::versionLabel();
}

// Reads false once the state object is gone.
bool SettingsViewModel::isRecording() const {
    return m_appState && m_appState->isRecording();
}

QVariantMap SettingsViewModel::texts() const {
    using namespace settings::text;
    return {
        {QStringLiteral("subtitle"), subtitle()},
        {QStringLiteral("permissionsIntro"), permissionsIntro()},
        {QStringLiteral("keyboardAccessButton"), keyboardAccessButton()},
        {QStringLiteral("soundSettingsButton"), soundSettingsButton()},
        {QStringLiteral("noMicrophoneWarning"), noMicrophoneWarning()},
        {QStringLiteral("pauseMediaCaption"), pauseMediaCaption()},
    };
}

QString SettingsViewModel::selectedModel() const {
    return m_settings ? m_settings->selectedModel() : QString();
}

// Rebuilt from the rules on each read, in the rules' order, which is the order chooseLanguage
// indexes into.
QVariantList SettingsViewModel::languageOptions() const {
    QVariantList options;
    for (const LanguageOption& option : settings::languageOptionsFor(selectedModel()))
        options.append(QVariantMap{{QStringLiteral("code"), option.code},
                                   {QStringLiteral("name"), option.name}});
    return options;
}

// A linear search for the stored code among the current model's options; -1 when the store is gone
// or the stored code is not offered, for example a language left from another model before
// normalisation runs.
int SettingsViewModel::languageIndex() const {
    if (!m_settings)
        return -1;
    const std::vector<LanguageOption> options = settings::languageOptionsFor(selectedModel());
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const LanguageOption& option) {
            return option.code == m_settings->preferredLanguage();
        });
    return found == options.end() ? -1 : int(found - options.begin());
}

bool SettingsViewModel::languagePickerEnabled() const {
    return !settings::isLanguagePickerDisabled(selectedModel());
}

QString SettingsViewModel::languageDescription() const {
    return settings::languagePreferenceDescription(
        selectedModel(), m_settings ? m_settings->preferredLanguage() : QString());
}

// Titles follow allPasteModes, the same array pasteModeIndex searches and choosePasteMode indexes,
// so a title's position is its mode's index.
QStringList SettingsViewModel::pasteModeTitles() const {
    QStringList titles;
    for (PasteMode mode : allPasteModes)
        titles.append(settings::pasteModeTitle(mode));
    return titles;
}

int SettingsViewModel::pasteModeIndex() const {
    if (!m_settings)
        return -1;
    const auto found =
        std::find(std::begin(allPasteModes), std::end(allPasteModes), m_settings->pasteMode());
    return int(found - std::begin(allPasteModes));
}

QString SettingsViewModel::pasteModeCaption() const {
    return m_settings ? settings::pasteModeCaption(m_settings->pasteMode()) : QString();
}

// Entry 0 is always "System Default" with an empty uid, so storing the empty uid selects it; the
// devices follow in the order the state lists them.
QVariantList SettingsViewModel::microphoneOptions() const {
    QVariantList options{QVariantMap{{QStringLiteral("uid"), QString()},
                                     {QStringLiteral("name"), QStringLiteral("System Default")}}};
    if (m_appState)
        for (const AudioDeviceHelper::InputDevice& device : m_appState->availableMicrophones())
            options.append(QVariantMap{{QStringLiteral("uid"), device.uid},
                                       {QStringLiteral("name"), device.name}});
    return options;
}

int SettingsViewModel::microphoneIndex() const {
    if (!m_settings)
        return -1;
    const QString uid = m_settings->preferredMicrophoneUID();
    // The empty uid is entry 0; from here on the uid is not empty, so the search below starts at
    // 1.
    if (uid.isEmpty())
        return 0;
    const QVariantList options = microphoneOptions();
    for (int i = 1; i < options.size(); ++i)
        if (options.at(i).toMap().value(QStringLiteral("uid")).toString() == uid)
            return i;
    return -1; // a stored device that is not connected now
}

bool SettingsViewModel::showsNoMicrophoneWarning() const {
    // The warning also shows when the state object is gone.
    return !m_appState || m_appState->availableMicrophones().isEmpty();
}

bool SettingsViewModel::showsKeyboardAccessButton() const {
    // Only shown when the operation was supplied; the operations are fixed at construction, hence
    // the CONSTANT property.
    return bool(m_operations.requestHotkeyPermissions);
}

bool SettingsViewModel::showsSoundSettingsButton() const {
    // Needs both a sound-settings helper and its report that it is available.
    return m_operations.soundSettings && m_operations.soundSettings->isAvailable();
}

void SettingsViewModel::windowShown() {
    m_isShown = true;
    // hasAppeared flips to true once per showing; windowHidden sets it back, so the next showing
    // fades in again.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        Q_EMIT hasAppearedChanged();
    }
    normalizeLanguageForSelectedModel();
    if (m_operations.applyHotkeyFromSettings)
        m_operations.applyHotkeyFromSettings();
    if (m_settings)
        m_settings->syncLaunchAtLoginFromSystem();
    // The microphone picker comes on screen with the General tab.
    microphonePickerShown();
}

void SettingsViewModel::windowHidden() {
    m_isShown = false;
    // The last keyboard-access outcome is dropped on hide, so a reopened window shows no message
    // until a new attempt.
    if (m_keyboardAccessMessage) {
        m_keyboardAccessMessage.reset();
        Q_EMIT keyboardAccessMessageChanged();
    }
    if (m_hasAppeared) {
        m_hasAppeared = false;
        Q_EMIT hasAppearedChanged();
    }
}

void SettingsViewModel::normalizeLanguageForSelectedModel() {
    if (!m_settings)
        return;
    // The store is written only when the rules return a value, so a language that already suits
    // the model causes no write.
    if (const std::optional<QString> language = settings::normalizedLanguage(
            m_settings->selectedModel(), m_settings->preferredLanguage()))
        m_settings->setPreferredLanguage(*language);
}

void SettingsViewModel::chooseLanguage(int index) {
    // The options are recomputed for the current model, so the index refers to the list the view
    // shows; a disabled picker (the English-only model) ignores every choice.
    const std::vector<LanguageOption> options = settings::languageOptionsFor(selectedModel());
    if (!m_settings || index < 0 || index >= int(options.size()) || !languagePickerEnabled())
        return;
    m_settings->setPreferredLanguage(options.at(std::size_t(index)).code);
}

void SettingsViewModel::choosePasteMode(int index) {
    if (!m_settings || index < 0 || index >= int(std::size(allPasteModes)))
        return;
    m_settings->setPasteMode(allPasteModes[index]);
}

void SettingsViewModel::chooseMicrophone(int index) {
    const QVariantList options = microphoneOptions();
    // Index 0 stores the empty uid, which means the system default.
    if (!m_settings || index < 0 || index >= options.size())
        return;
    m_settings->setPreferredMicrophoneUID(
        options.at(index).toMap().value(QStringLiteral("uid")).toString());
}

void SettingsViewModel::microphonePickerShown() {
    // Does nothing when the build supplied no refresh operation.
    if (m_operations.refreshMicrophones)
        m_operations.refreshMicrophones();
}

QString SettingsViewModel::keyboardAccessResultText(HotkeyGrabResult result, bool* failed) {
    if (failed)
        *failed = result != HotkeyGrabResult::grabbed;
    switch (result) {
    case HotkeyGrabResult::grabbed:
        return QStringLiteral("Keyboard access works: the shortcut is registered.");
    case HotkeyGrabResult::taken:
        return QStringLiteral("Another application holds this shortcut. Choose another one in "
                              "the Shortcut tab.");
    // unavailable and noSuchKey leave the switch and share the sentence below.
    case HotkeyGrabResult::unavailable:
    case HotkeyGrabResult::noSuchKey: // even Alt+Space has no key: no usable keyboard
        break;
    }
    return QStringLiteral("The keyboard could not be reached. Check the display and try again.");
}

void SettingsViewModel::requestKeyboardAccess() {
    if (!m_operations.requestHotkeyPermissions)
        return;
    qCInfo(lcApp) << "Settings: keyboard access requested";
    bool failed = false;
    // After the first attempt the message always holds a text, so keyboardAccessMessage stays
    // non-empty until windowHidden clears it.
    m_keyboardAccessMessage =
        keyboardAccessResultText(m_operations.requestHotkeyPermissions(), &failed);
    m_keyboardAccessFailed = failed;
    Q_EMIT keyboardAccessMessageChanged();
}

void SettingsViewModel::openSoundSettings() {
    // The availability check comes first, so open is called only when a sound-settings helper
    // exists; a failure to open is only logged.
    if (showsSoundSettingsButton() && !m_operations.soundSettings->open())
        qCWarning(lcApp) << "The sound settings could not be opened";
}

QString SettingsViewModel::updateStatusLine(const QString& stateName,
                                            const QString& availableVersion,
                                            const QString& failureMessage, bool canCheck) const {
    // Adds the server host given at construction; the update methods below forward to the rules
    // unchanged so QML can call them.
    return settings::updateStatusLine(stateName, availableVersion, failureMessage,
                                      m_updateServerHost, canCheck);
}

bool SettingsViewModel::isUpdateToggleEnabled(bool canCheck) const {
    return settings::isUpdateToggleEnabled(canCheck);
}

bool SettingsViewModel::showsUpdateToggleOn(bool automaticallyChecks, bool canCheck) const {
    return settings::showsUpdateToggleOn(automaticallyChecks, canCheck);
}

bool SettingsViewModel::isCheckNowEnabled(const QString& stateName, bool canCheck) const {
    return settings::isCheckNowEnabled(stateName, canCheck);
}

bool SettingsViewModel::showsInstallUpdate(const QString& stateName) const {
    return settings::showsInstallUpdate(stateName);
}

bool SettingsViewModel::showsUpdateSpinner(const QString& stateName) const {
    return settings::showsUpdateSpinner(stateName);
}

} // namespace parlino
