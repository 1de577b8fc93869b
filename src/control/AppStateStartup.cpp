// Wiring the controller to its surroundings once the application runs: the settings, the
// shortcut and its poll, the microphone "permission", the device list, system wake and
// application activation.

#include "control/AppState.h"

#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/KeyNames.h"
#include "speech/TranscriptionEngine.h"

namespace parlino {
namespace {

// Runs `operation` on the controller in a main-thread task of its own, if it still exists.
void spawnOnController(const QPointer<AppState>& self, void (AppState::*operation)()) {
    postToMainThread([self, operation] {
        if (self)
            (self.data()->*operation)();
    });
}

} // namespace

void AppState::configure(AppSettings& settings) {
    if (m_isConfigured)
        return;
    m_isConfigured = true;
    m_settings = &settings;
    refreshCloudCleanupQuotaState();
    refreshMicrophones();
    setMicrophoneAuthorized(microphoneAuthorization() == MicrophoneAuthorization::authorized);
    setupPermissionObservers();
    setupHotkeyCallbacks();
    if (!applyHotkeyFromSettings()) {
        setStatus(AppStatus::plain(AppStatus::Kind::needsAccessibility));
        startAccessibilityPolling();
    }
    const QPointer<AppState> self(this);
    if (m_systemNotifications)
        m_systemNotifications->observeWake(
            [self] { spawnOnController(self, &AppState::handleSystemWake); });
    if (m_inputDevices)
        m_inputDevices->observeDeviceChanges(
            [self] { spawnOnController(self, &AppState::handleAudioDeviceChange); });
    spawnOnMainThread([self]() -> QCoro::Task<> {
        if (self)
            co_await self->loadModel();
    });
}

void AppState::setupPermissionObservers() {
    if (!m_systemNotifications)
        return;
    const QPointer<AppState> self(this);
    m_systemNotifications->observeActivation(
        [self] { spawnOnController(self, &AppState::handlePermissionRefreshOnActivation); });
}

bool AppState::applyHotkeyFromSettings() {
    if (!m_settings)
        return false;
    if (m_shortcutCaptureActive) {
        qCDebug(lcAppState) << "Shortcut not registered: a shortcut capture is open";
        return false;
    }
    const auto nameOf = [](const RegisteredShortcut& shortcut) {
        return hotkeyDisplayName(std::uint16_t(shortcut.keyCode), shortcut.modifiers);
    };
    // Stores `replacement` as the shortcut and registers it.
    const auto registerInstead = [this](const RegisteredShortcut& replacement) {
        m_settings->setHotkeyKeyCode(replacement.keyCode);
        m_settings->setHotkeyModifiers(replacement.modifiers);
        m_hotkeyManager->setShortcut(std::uint16_t(replacement.keyCode), replacement.modifiers);
        return m_hotkeyManager->registerHotkey();
    };
    // The settings store only holds key codes that fit in 16 bits.
    RegisteredShortcut stored{m_settings->hotkeyKeyCode(), m_settings->hotkeyModifiers()};
    m_hotkeyManager->setShortcut(std::uint16_t(stored.keyCode), stored.modifiers);
    bool registered = m_hotkeyManager->registerHotkey();
    const RegisteredShortcut fallback{AppSettings::defaultHotkeyKeyCode,
                                      AppSettings::defaultHotkeyModifiers};
    if (!registered && m_hotkeyManager->lastRegistrationResult() == HotkeyGrabResult::noSuchKey &&
        stored != fallback) {
        // Only the keyboard's map tells that a key is missing; without a fallback the user would
        // be left with no shortcut at all.
        qCWarning(lcAppState).noquote() << "The shortcut" << nameOf(stored)
                                        << "has no key on this keyboard; using" << nameOf(fallback);
        stored = fallback;
        registered = registerInstead(fallback);
    }
    if (!registered && m_hotkeyManager->lastRegistrationResult() == HotkeyGrabResult::taken &&
        m_registeredShortcut && *m_registeredShortcut != stored) {
        // A new shortcut that another application holds must not leave the user without one.
        const RegisteredShortcut previous = *m_registeredShortcut;
        qCWarning(lcAppState).noquote()
            << "The shortcut" << nameOf(stored) << "is held by another application; keeping"
            << nameOf(previous);
        registered = registerInstead(previous);
        Q_EMIT shortcutTaken(stored.keyCode, stored.modifiers);
    }
    setHotkeyReady(registered);
    updateTakenShortcutName(registered);
    if (registered) {
        m_registeredShortcut =
            RegisteredShortcut{m_settings->hotkeyKeyCode(), m_settings->hotkeyModifiers()};
        continueStartUpOnceShortcutWorks();
        return true;
    }
    // A recording keeps its status line; readyStatus shows the missing shortcut after it.
    if (!isDictationBusy())
        setStatus(AppStatus::plain(AppStatus::Kind::needsAccessibility));
    return false;
}

void AppState::updateTakenShortcutName(bool registered) {
    // An unreachable keyboard says nothing about who holds the shortcut.
    const bool taken =
        !registered && m_hotkeyManager->lastRegistrationResult() == HotkeyGrabResult::taken;
    const QString name = taken ? m_settings->hotkeyDisplayName() : QString();
    if (name == m_takenShortcutName)
        return;
    m_takenShortcutName = name;
    if (taken)
        qCInfo(lcAppState).noquote() << "The shortcut" << name << "is held by another application";
    Q_EMIT takenShortcutNameChanged();
}

bool AppState::setShortcutCaptureActive(bool active) {
    if (active == m_shortcutCaptureActive)
        return true;
    if (active) {
        if (!canCaptureShortcut()) {
            qCInfo(lcAppState) << "Shortcut capture refused: a dictation is under way";
            return false;
        }
        m_shortcutCaptureActive = true;
        m_hotkeyManager->unregister();
        Q_EMIT shortcutCaptureActiveChanged();
        return true;
    }
    // The caller registers the stored shortcut next (applyHotkeyFromSettings), and learns then
    // whether another application holds it.
    m_shortcutCaptureActive = false;
    Q_EMIT shortcutCaptureActiveChanged();
    return true;
}

void AppState::startAccessibilityPolling() {
    if (m_didStartAccessibilityPoll || m_hotkeyManager->isRegistered())
        return;
    // Once per launch: the poll ends for good when the shortcut is registered.
    m_didStartAccessibilityPoll = true;
    runAccessibilityPoll(m_lifetime.token());
}

QCoro::Task<> AppState::runAccessibilityPoll(CancellationToken token) {
    QPointer<AppState> self(this);
    Clock& clock = m_clock;
    while (!token.isCancelled()) {
        co_await clock.sleep(accessibilityPollInterval, token);
        // Registered meanwhile by another path, which continued the start-up itself.
        if (!self || token.isCancelled() || m_hotkeyManager->isRegistered())
            co_return;
        if (applyHotkeyFromSettings())
            co_return;
    }
}

void AppState::continueStartUpOnceShortcutWorks() {
    if (m_status.kind() == AppStatus::Kind::needsAccessibility && m_hotkeyManager->isRegistered())
        handleAccessibilityReady();
}

void AppState::handleAccessibilityReady() {
    if (!m_modelName.isEmpty()) {
        if (!isDictationBusy())
            setStatus(readyStatus());
        return;
    }
    // A load under way ends in readyStatus, which now finds the shortcut registered.
    if (m_loadLock.isLocked())
        return;
    const QPointer<AppState> self(this);
    spawnOnMainThread([self]() -> QCoro::Task<> {
        if (self)
            co_await self->loadModel();
    });
}

void AppState::requestHotkeyPermissions() {
    // Linux asks no one: the shortcut is usable exactly when it can be grabbed, and a working
    // registration continues the start-up by itself.
    applyHotkeyFromSettings();
}

void AppState::handlePermissionRefreshOnActivation() {
    setMicrophoneAuthorized(microphoneAuthorization() == MicrophoneAuthorization::authorized);
    if (m_hotkeyManager->isRegistered()) {
        setHotkeyReady(true);
        continueStartUpOnceShortcutWorks();
    } else {
        applyHotkeyFromSettings();
    }
    if (m_status.kind() == AppStatus::Kind::needsMicrophone && m_microphoneAuthorized)
        setStatus(readyStatus());
}

void AppState::requestMicrophonePermission() {
    switch (microphoneAuthorization()) {
    case MicrophoneAuthorization::restricted:
    case MicrophoneAuthorization::denied:
        setStatus(AppStatus::plain(AppStatus::Kind::needsMicrophone));
        openSoundSettings();
        return;
    case MicrophoneAuthorization::notDetermined: {
        const QPointer<AppState> self(this);
        spawnOnMainThread([self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const bool granted = co_await self->m_microphoneAccess->requestAccess();
            if (!self)
                co_return;
            self->setMicrophoneAuthorized(granted);
            if (!granted)
                self->setStatus(AppStatus::plain(AppStatus::Kind::needsMicrophone));
            else if (self->m_status.kind() == AppStatus::Kind::needsMicrophone)
                self->setStatus(self->readyStatus());
        });
        return;
    }
    case MicrophoneAuthorization::authorized:
        setMicrophoneAuthorized(true);
        if (m_status.kind() == AppStatus::Kind::needsMicrophone)
            setStatus(readyStatus());
        return;
    }
}

void AppState::refreshMicrophones() {
    if (!m_inputDevices)
        return;
    const auto devices = m_inputDevices->availableInputDevices();
    setAvailableMicrophones(devices.value_or(QList<AudioDeviceHelper::InputDevice>()));
    if (!m_settings || m_settings->preferredMicrophoneUID().isEmpty())
        return;
    // A server that did not answer (not up yet at login, restarting) says nothing about the
    // device: only a list that lacks it ends the choice.
    if (!devices) {
        qCInfo(lcAppState) << "The sound server did not answer; keeping the preferred microphone";
        return;
    }
    for (const auto& device : *devices)
        if (device.uid == m_settings->preferredMicrophoneUID())
            return;
    qCWarning(lcAppState)
        << "Preferred microphone UID is no longer available; falling back to system default";
    m_settings->setPreferredMicrophoneUID(QString());
}

void AppState::handleSystemWake() {
    qCInfo(lcAppState) << "System wake detected — invalidating cached audio engine";
    applyHotkeyFromSettings();
    if (m_isRecording)
        return;
    const auto engine = m_transcriptionEngine;
    spawnOnMainThread([engine]() -> QCoro::Task<> { co_await engine->invalidateAudioEngine(); });
}

void AppState::handleAudioDeviceChange() {
    refreshMicrophones();
    if (m_isRecording)
        return;
    const auto engine = m_transcriptionEngine;
    spawnOnMainThread([engine]() -> QCoro::Task<> { co_await engine->invalidateAudioEngine(); });
    if (m_status.kind() == AppStatus::Kind::noInputDevice && hasUsableInputDevice()) {
        qCInfo(lcAppState) << "Audio device appeared — recovering from noInputDevice";
        setStatus(readyStatus());
    }
}

MicrophoneAuthorization AppState::microphoneAuthorization() const {
    return m_microphoneAccess ? m_microphoneAccess->authorization()
                              : MicrophoneAuthorization::authorized;
}

bool AppState::hasUsableInputDevice() const {
    return !m_inputDevices || m_inputDevices->defaultUsableInputDeviceID().has_value();
}

void AppState::openSoundSettings() {
    if (m_soundSettings && m_soundSettings->isAvailable() && !m_soundSettings->open())
        qCWarning(lcAppState) << "The sound settings could not be opened";
}

} // namespace parlino
