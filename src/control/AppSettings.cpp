/*
 * Loads every preference from the settings file once, in the constructor. Values it cannot use
 * fall back to defaults with a log line: unknown model ids, out-of-range or refused shortcuts, and
 * malformed Bools. At startup it writes back only the migrated model id and the once-only language
 * choice. Most setters then go through update, which writes the key and syncs the file on every
 * call but assigns and emits the NOTIFY signal only on a real change. Launch at login takes its
 * truth from the autostart entry, read at construction and after each change, with its key only
 * mirroring it. Downloaded ids and cached Whisper folders live in memory as a set and a map, each
 * rewritten whole on every change.
 */
#include "control/AppSettings.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/SettingsFile.h"
#include "common/StoredValues.h"
#include "control/AutostartEntry.h"
#include "control/ShortcutRules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace parlino {
namespace {

namespace key {
const QString launchAtLogin = QStringLiteral("launchAtLogin");
const QString selectedModel = QStringLiteral("selectedModel");
const QString hotkeyKeyCode = QStringLiteral("hotkeyKeyCode");
const QString hotkeyModifiers = QStringLiteral("hotkeyModifiers");
const QString showInDock = QStringLiteral("showInDock");
const QString hasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
const QString skipSilence = QStringLiteral("skipSilence");
const QString foregroundVoiceIsolation = QStringLiteral("foregroundVoiceIsolation");
const QString removeFillerWords = QStringLiteral("removeFillerWords");
const QString cloudCleanupEnabled = QStringLiteral("cloudCleanupEnabled");
const QString pauseSystemAudio = QStringLiteral("pauseSystemAudio");
const QString pasteMode = QStringLiteral("pasteMode");
const QString pasteByTyping = QStringLiteral("pasteByTyping"); // the older form of pasteMode
const QString preferredMicrophoneUID = QStringLiteral("preferredMicrophoneUID");
const QString preferredLanguage = QStringLiteral("preferredLanguage");
const QString downloadedModelIds = QStringLiteral("downloadedModelIds");
const QString cachedModelPaths = QStringLiteral("cachedModelPaths");
// Set true once the language step in readFromStore has run, so the system language is applied at
// most once per settings file.
const QString didDefaultLanguage = QStringLiteral("didDefaultParakeetV3LanguageFromSystem");
} // namespace key

const QString defaultModel = QStringLiteral("parakeet-tdt-v3");
const QString olderDefaultModelId = QStringLiteral("parakeet-v3");

// 65535 is the quint16 range that hotkeyDisplayName casts to, and the modifiers bound is the
// quint32 range. Together they keep the int and uint casts in readFromStore lossless.
constexpr qint64 maxKeyCode = std::numeric_limits<quint16>::max();
constexpr qint64 maxModifiers = std::numeric_limits<quint32>::max();

// A stored number within [0, max]; `fallback` (with a log line) when the stored value is not a
// number or lies outside, so a hand-edited or damaged file can neither crash nor be truncated
// into some other shortcut.
qint64 readBoundedInteger(const QSettings& store, const QString& name, qint64 max,
                          qint64 fallback) {
    // An absent key yields the default silently; only a present value that is not a number or lies
    // out of range is logged.
    if (!storedvalue::isPresent(store, name))
        return fallback;
    const std::optional<qint64> number = storedvalue::readInteger(store, name);
    // For example, a key code stored as "70000" parses but exceeds 65535, and "-1" is below zero;
    // both give the fallback.
    if (!number || *number < 0 || *number > max) {
        qCWarning(lcSettings).nospace()
            << "Stored " << name << " " << store.value(name).toString() << " is outside 0..." << max
            << "; using the default " << fallback;
        return fallback;
    }
    return *number;
}

// The stored model id when the catalogue knows it, else the default. An absent key and the older
// id of the default model read as the default silently; anything else the catalogue does not
// know (a path, a damaged file's text, an empty string, a list) with a log line, which shows at
// most the start of the value.
QString readSelectedModel(const QSettings& store) {
    if (!storedvalue::isPresent(store, key::selectedModel))
        return defaultModel;
    // readString gives "" for a non-string value such as a list, so such a value is judged as an
    // empty id.
    const QString storedModel = storedvalue::readString(store, key::selectedModel);
    // The older id maps to the default without a log line; readFromStore then sees the raw text
    // differ and writes the new id back.
    if (storedModel == olderDefaultModelId)
        return defaultModel;
    if (catalogue::modelInfo(storedModel))
        return storedModel;
    // A long value is cut to 64 characters plus an ellipsis, so a 5000-character value logs its
    // first 64 and "(5000 characters)".
    constexpr qsizetype shownCharacters = 64;
    const QString shown = storedModel.size() > shownCharacters
                              ? storedModel.left(shownCharacters) + QStringLiteral("…")
                              : storedModel;
    qCWarning(lcSettings).nospace()
        << "Stored selectedModel " << shown << " (" << storedModel.size()
        << " characters) is not a model of the catalogue; using the default "
        << qUtf8Printable(defaultModel);
    return defaultModel;
}

} // namespace

AppSettings::AppSettings(const QString& systemDefaultLanguage, QObject* parent)
    : QObject(parent)
    , m_store(settingsfile::open()) {
    readFromStore(systemDefaultLanguage);
}

AppSettings::~AppSettings() = default;

void AppSettings::readFromStore(const QString& systemDefaultLanguage) {
    using namespace storedvalue;
    const QSettings& stored = *m_store;

    m_selectedModel = readSelectedModel(stored);
    // Compares the raw stored text with the resolved id. The older id, an unknown id and an absent
    // key (read as "") all differ and trigger the write-back below. A known id matches and is not
    // rewritten.
    const bool modelNeedsWriteBack = readString(stored, key::selectedModel) != m_selectedModel;

    // The language is defaulted from the system once, for a user of the multilingual model; a
    // language the user stored, Auto-detect (the empty code) included, is kept.
    const bool languageStored = stored.value(key::preferredLanguage).typeId() == QMetaType::QString;
    m_preferredLanguage = readString(stored, key::preferredLanguage);
    // Example: on a first start with the default model, no flag and no language, a system language
    // of "de" is taken. Below, it is stored together with the flag, so the next start skips this
    // step and reads "de" back.
    const bool defaultLanguageOnce =
        m_selectedModel == defaultModel && !readBool(stored, key::didDefaultLanguage, false);
    if (defaultLanguageOnce && !languageStored)
        m_preferredLanguage = systemDefaultLanguage;

    // Read from the autostart entry, not from the launchAtLogin key, which is only written as a
    // mirror of it.
    m_launchAtLogin = autostart::isEnabled();

    m_hotkeyKeyCode =
        int(readBoundedInteger(stored, key::hotkeyKeyCode, maxKeyCode, defaultHotkeyKeyCode));
    m_hotkeyModifiers = uint(
        readBoundedInteger(stored, key::hotkeyModifiers, maxModifiers, defaultHotkeyModifiers));
    // A shortcut the capture would refuse takes a key from every application (a bare letter,
    // Space) or one that cancels and skips, or names no key: it is not grabbed.
    if (const std::optional<QString> refusal =
            shortcutRefusal(m_hotkeyKeyCode, m_hotkeyModifiers)) {
        qCWarning(lcSettings).noquote()
            << "Stored shortcut refused:" << *refusal << "Using"
            << parlino::hotkeyDisplayName(quint16(defaultHotkeyKeyCode), defaultHotkeyModifiers);
        // Both halves are reset together, so a refused key code never pairs with the stored
        // modifiers.
        m_hotkeyKeyCode = defaultHotkeyKeyCode;
        m_hotkeyModifiers = defaultHotkeyModifiers;
    }
    m_showInDock = readBool(stored, key::showInDock, true);
    m_hasCompletedOnboarding = readBool(stored, key::hasCompletedOnboarding, false);
    m_skipSilence = readBool(stored, key::skipSilence, true);
    m_foregroundVoiceIsolation = readBool(stored, key::foregroundVoiceIsolation, true);
    m_removeFillerWords = readBool(stored, key::removeFillerWords, true);
    m_cloudCleanupEnabled = readBool(stored, key::cloudCleanupEnabled, false);
    m_pauseSystemAudio = readBool(stored, key::pauseSystemAudio, true);
    // A valid pasteMode string wins. When it is absent or unknown, the older pasteByTyping Bool
    // chooses typeText for true and automatic otherwise.
    m_pasteMode = pasteModeFromRawValue(readString(stored, key::pasteMode))
                      .value_or(readBool(stored, key::pasteByTyping, false) ? PasteMode::typeText
                                                                            : PasteMode::automatic);
    m_preferredMicrophoneUID = readString(stored, key::preferredMicrophoneUID);
    // Empty ids are skipped, and duplicates collapse in the set.
    for (const QString& id : readStringList(stored, key::downloadedModelIds)) {
        if (!id.isEmpty())
            m_downloadedModelIds.insert(id);
    }
    // readStringDictionary returns an empty map when any value is not a string, so one bad entry
    // drops every cached path.
    const QVariantMap paths = readStringDictionary(stored, key::cachedModelPaths);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        m_cachedModelPaths.insert(it.key(), it.value().toString());

    // The only writes of a start: the migrated model id, and the once-only language step.
    if (modelNeedsWriteBack)
        store(key::selectedModel, m_selectedModel);
    // Also runs when the user had stored a language: that value is written back unchanged and the
    // flag is set, closing the step.
    if (defaultLanguageOnce) {
        store(key::preferredLanguage, m_preferredLanguage);
        store(key::didDefaultLanguage, true);
    }
}

void AppSettings::store(const QString& name, const QVariant& value) {
    // Each write is flushed with sync straight away. A failure shows in status() and is only
    // logged, leaving the in-memory field as assigned.
    m_store->setValue(name, value);
    m_store->sync();
    if (m_store->status() != QSettings::NoError)
        qCWarning(lcSettings) << "Could not write" << name << "to" << m_store->fileName();
}

template <typename T>
bool AppSettings::update(T& field, const T& value, const QString& name, const QVariant& stored,
                         void (AppSettings::*changed)()) {
    // Written through on every assignment; announced only when the value really changed.
    store(name, stored);
    // The return value tells a caller whether to emit a derived signal, as the hotkey setters do
    // for hotkeyDisplayNameChanged.
    if (field == value)
        return false;
    field = value;
    Q_EMIT(this->*changed)();
    return true;
}

bool AppSettings::updateBool(bool& field, bool value, const QString& name,
                             void (AppSettings::*changed)()) {
    return update(field, value, name, value, changed);
}

// --- Launch at login -------------------------------------------------------------------------

void AppSettings::setLaunchAtLogin(bool enabled) {
    if (m_launchAtLogin != enabled) {
        m_launchAtLogin = enabled;
        Q_EMIT launchAtLoginChanged();
    }
    // While syncLaunchAtLoginFromSystem corrects the property, the flag stops this call from
    // writing or removing the entry again, so the correction only updates the property.
    if (!m_isSyncingLaunchAtLogin)
        applyLaunchAtLogin(enabled);
}

// Only Error is caught, and its text is published as launchAtLoginError. The sync below runs after
// success and failure alike. For example, if enabling fails, the sync reads false, turns the
// property back to false and stores false.
void AppSettings::applyLaunchAtLogin(bool enable) {
    try {
        if (enable)
            autostart::enable(QCoreApplication::applicationFilePath());
        else
            autostart::disable();
        setLaunchAtLoginError({});
        store(key::launchAtLogin, enable);
    } catch (const Error& error) {
        qCWarning(lcSettings, "Launch at login %s failed: %s", enable ? "register" : "unregister",
                  qUtf8Printable(error.description()));
        setLaunchAtLoginError(error.description());
    }
    syncLaunchAtLoginFromSystem();
}

void AppSettings::syncLaunchAtLoginFromSystem() {
    const bool enabled = autostart::isEnabled();
    if (enabled != m_launchAtLogin) {
        m_isSyncingLaunchAtLogin = true;
        setLaunchAtLogin(enabled);
        m_isSyncingLaunchAtLogin = false;
    }
    // The key is rewritten with the disk state on every call, even when nothing changed.
    store(key::launchAtLogin, enabled);
}

void AppSettings::setLaunchAtLoginError(const QString& error) {
    // An empty string clears the error; an unchanged text emits nothing.
    if (m_launchAtLoginError == error)
        return;
    m_launchAtLoginError = error;
    Q_EMIT launchAtLoginErrorChanged();
}

// --- Preferences -----------------------------------------------------------------------------

void AppSettings::setSelectedModel(const QString& id) {
    update(m_selectedModel, id, key::selectedModel, id, &AppSettings::selectedModelChanged);
}

void AppSettings::setHotkeyKeyCode(int keyCode) {
    // Out-of-range codes are refused before update, so nothing is written or emitted.
    if (keyCode < 0 || keyCode > maxKeyCode) {
        qCWarning(lcSettings).nospace()
            << "Refused hotkey key code " << keyCode << " outside 0..." << maxKeyCode;
        return;
    }
    if (update(m_hotkeyKeyCode, keyCode, key::hotkeyKeyCode, keyCode,
               &AppSettings::hotkeyKeyCodeChanged))
        Q_EMIT hotkeyDisplayNameChanged();
}

void AppSettings::setHotkeyModifiers(uint modifiers) {
    if (update(m_hotkeyModifiers, modifiers, key::hotkeyModifiers, modifiers,
               &AppSettings::hotkeyModifiersChanged))
        Q_EMIT hotkeyDisplayNameChanged();
}

QString AppSettings::hotkeyDisplayName() const {
    // The quint16 cast is lossless because every accepted key code lies within 0...65535.
    return parlino::hotkeyDisplayName(quint16(m_hotkeyKeyCode), m_hotkeyModifiers);
}

void AppSettings::setShowInDock(bool show) {
    updateBool(m_showInDock, show, key::showInDock, &AppSettings::showInDockChanged);
}

void AppSettings::setHasCompletedOnboarding(bool completed) {
    updateBool(m_hasCompletedOnboarding, completed, key::hasCompletedOnboarding,
               &AppSettings::hasCompletedOnboardingChanged);
}

void AppSettings::setSkipSilence(bool skip) {
    updateBool(m_skipSilence, skip, key::skipSilence, &AppSettings::skipSilenceChanged);
}

void AppSettings::setForegroundVoiceIsolation(bool isolate) {
    updateBool(m_foregroundVoiceIsolation, isolate, key::foregroundVoiceIsolation,
               &AppSettings::foregroundVoiceIsolationChanged);
}

void AppSettings::setRemoveFillerWords(bool remove) {
    updateBool(m_removeFillerWords, remove, key::removeFillerWords,
               &AppSettings::removeFillerWordsChanged);
}

void AppSettings::setCloudCleanupEnabled(bool enabled) {
    updateBool(m_cloudCleanupEnabled, enabled, key::cloudCleanupEnabled,
               &AppSettings::cloudCleanupEnabledChanged);
}

void AppSettings::setPauseSystemAudio(bool pause) {
    updateBool(m_pauseSystemAudio, pause, key::pauseSystemAudio,
               &AppSettings::pauseSystemAudioChanged);
}

void AppSettings::setPasteMode(PasteMode mode) {
    // Stored as its raw string, the form readFromStore parses first; the older pasteByTyping key
    // is left untouched.
    update(m_pasteMode, mode, key::pasteMode, rawValue(mode), &AppSettings::pasteModeChanged);
}

void AppSettings::setPasteModeRawValue(const QString& raw) {
    if (const std::optional<PasteMode> mode = pasteModeFromRawValue(raw))
        setPasteMode(*mode);
    else
        qCWarning(lcSettings) << "Refused paste mode" << raw;
}

void AppSettings::setPreferredMicrophoneUID(const QString& uid) {
    update(m_preferredMicrophoneUID, uid, key::preferredMicrophoneUID, uid,
           &AppSettings::preferredMicrophoneUIDChanged);
}

void AppSettings::setPreferredLanguage(const QString& code) {
    update(m_preferredLanguage, code, key::preferredLanguage, code,
           &AppSettings::preferredLanguageChanged);
}

// --- Model records ---------------------------------------------------------------------------

QStringList AppSettings::downloadedModelIdList() const {
    // Sorted because QSet iteration order is unspecified, which gives views a stable list.
    QStringList ids(m_downloadedModelIds.cbegin(), m_downloadedModelIds.cend());
    std::sort(ids.begin(), ids.end());
    return ids;
}

void AppSettings::markModelDownloaded(const QString& id) {
    // The set is copied so update can compare old and new. Marking an id that is already present
    // writes the list again but emits nothing.
    QSet<QString> ids = m_downloadedModelIds;
    ids.insert(id);
    update(m_downloadedModelIds, ids, key::downloadedModelIds,
           QVariant(QStringList(ids.cbegin(), ids.cend())),
           &AppSettings::downloadedModelIdsChanged);
}

// A record whose folder no longer exists is removed and the file rewritten. For example, a model
// folder deleted by hand returns nothing and loses its record.
std::optional<QString> AppSettings::cachedPath(const QString& id) {
    const auto it = m_cachedModelPaths.constFind(id);
    if (it == m_cachedModelPaths.cend())
        return std::nullopt;
    if (QFileInfo::exists(*it))
        return *it;
    removeCachedPath(id);
    return std::nullopt;
}

void AppSettings::setCachedPath(const QString& id, const QString& folder) {
    // insert replaces any earlier folder for the same id; no signal is emitted for cached paths.
    m_cachedModelPaths.insert(id, folder);
    writeCachedPaths();
}

void AppSettings::removeCachedPath(const QString& id) {
    m_cachedModelPaths.remove(id);
    writeCachedPaths();
}

void AppSettings::writeCachedPaths() {
    // The whole map is rewritten each time, with QString values, so readStringDictionary accepts
    // it on the next start.
    QVariantMap dictionary;
    for (auto it = m_cachedModelPaths.cbegin(); it != m_cachedModelPaths.cend(); ++it)
        dictionary.insert(it.key(), it.value());
    store(key::cachedModelPaths, dictionary);
}

} // namespace parlino
