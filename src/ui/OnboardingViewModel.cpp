/*
 * Keeps the welcome window's two onboarding steps, keyboard access and the microphone, in step
 * with AppState and AppSettings, and carries out the window's buttons. Each relevant signal runs
 * read(), which turns the controller's state into step values through the onboarding rules and
 * caches them with the shortcut's name. Every property getter derives its value only from that
 * cache, so `changed` is emitted only when read() sees a real difference. The buttons call the
 * handed-in operations and then re-read, and Continue stores completion and emits `finished`.
 */
#include "ui/OnboardingViewModel.h"

#include "common/Logging.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/GlobalShortcut.h"
#include "control/KeyNames.h"
#include "control/SystemServices.h"
#include "ui/BrandInfo.h"

#include <tuple>

namespace parlino {

using onboarding::KeyboardAction;
using onboarding::MicrophoneAction;

// Every source that can change a step is routed to read(), and one read() at the end fills the
// cache before anything binds to it.
OnboardingViewModel::OnboardingViewModel(AppState& appState, AppSettings* settings,
                                         OnboardingOperations operations, QObject* parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_settings(settings)
    , m_operations(std::move(operations)) {
    // The registration's outcome is not published by itself: the status and the ready flag change
    // with every registration that matters here.
    connect(&appState, &AppState::hotkeyReadyChanged, this, &OnboardingViewModel::read);
    connect(&appState, &AppState::statusChanged, this, &OnboardingViewModel::read);
    connect(&appState, &AppState::microphoneAuthorizedChanged, this, &OnboardingViewModel::read);
    connect(&appState, &AppState::availableMicrophonesChanged, this, &OnboardingViewModel::read);
    // Without settings the shortcut's name is fixed at its default, so there is nothing to watch.
    if (settings)
        connect(settings, &AppSettings::hotkeyDisplayNameChanged, this, &OnboardingViewModel::read);
    // Nothing can be connected to `changed` yet, so this first emission reaches no one; it only
    // replaces the defaults, such as the empty shortcut name.
    read();
}

void OnboardingViewModel::read() {
    // m_appState is a QPointer: once AppState is destroyed it reads null, and the cached values
    // stay as they last were.
    if (!m_appState)
        return;
    const bool hotkeyReady = m_appState->hotkeyReady();
    const auto keyboard = onboarding::keyboardStepFor(
        hotkeyReady, m_appState->hotkeyManager().lastRegistrationResult());
    const auto microphone = onboarding::microphoneStepFor(
        m_appState->microphoneAuthorized(), !m_appState->availableMicrophones().isEmpty());
    const QString shortcutName =
        m_settings ? m_settings->hotkeyDisplayName()
                   : parlino::hotkeyDisplayName(quint16(AppSettings::defaultHotkeyKeyCode),
                                                AppSettings::defaultHotkeyModifiers);
    // A signal that leaves all four values unchanged emits nothing; for example, a status change
    // that keeps the keyboard step and the ready flag the same is dropped here.
    if (std::tie(hotkeyReady, keyboard, microphone, shortcutName) ==
        std::tie(m_hotkeyReady, m_keyboard, m_microphone, m_shortcutName))
        return;
    m_hotkeyReady = hotkeyReady;
    m_keyboard = keyboard;
    m_microphone = microphone;
    m_shortcutName = shortcutName;
    // Logged after the assignments so that canContinue() reflects the new steps.
    qCDebug(lcApp).noquote() << "Onboarding steps: keyboard" << onboarding::stepName(keyboard)
                             << "microphone" << onboarding::stepName(microphone) << "continue"
                             << (canContinue() ? "on" : "off");
    Q_EMIT changed();
}

int OnboardingViewModel::windowHeight() const {
    return onboarding::windowHeight(m_hotkeyReady);
}

QString OnboardingViewModel::keyboardInstruction() const {
    return onboarding::keyboardInstruction(m_keyboard, m_shortcutName);
}

QString OnboardingViewModel::keyboardButtonTitle() const {
    return onboarding::keyboardButtonTitle(onboarding::keyboardButtonAction(m_keyboard));
}

bool OnboardingViewModel::keyboardButtonChoosesShortcut() const {
    return onboarding::keyboardButtonAction(m_keyboard) == KeyboardAction::chooseShortcut;
}

bool OnboardingViewModel::showsKeyboardRetry() const {
    return onboarding::showsKeyboardRetry(m_keyboard);
}

bool OnboardingViewModel::showsMicrophoneStep() const {
    return onboarding::showsMicrophoneStep(m_hotkeyReady);
}

QString OnboardingViewModel::microphoneInstruction() const {
    return onboarding::microphoneInstruction(m_microphone);
}

// The launcher is asked at each call, not cached, so the button can switch between opening
// settings and another action without a re-read.
MicrophoneAction OnboardingViewModel::microphoneAction() const {
    const bool soundSettings =
        m_operations.soundSettings && m_operations.soundSettings->isAvailable();
    return onboarding::microphoneButtonAction(m_microphone, soundSettings);
}

QString OnboardingViewModel::microphoneButtonTitle() const {
    return onboarding::microphoneButtonTitle(microphoneAction());
}

bool OnboardingViewModel::microphoneButtonOpensSettings() const {
    return microphoneAction() == MicrophoneAction::openSoundSettings;
}

bool OnboardingViewModel::canContinue() const {
    return onboarding::canContinue(m_keyboard, m_microphone);
}

QString OnboardingViewModel::versionLabel() const {
    return BrandInfo::versionLabel();
}

QVariantMap OnboardingViewModel::texts() const {
    using namespace onboarding::text;
    return {
        {QStringLiteral("title"), title()},
        {QStringLiteral("subtitle"), subtitle()},
        {QStringLiteral("trayHint"), trayHint()},
        {QStringLiteral("keyboardStepTitle"), keyboardStepTitle()},
        {QStringLiteral("microphoneStepTitle"), microphoneStepTitle()},
        {QStringLiteral("enabled"), enabled()},
        {QStringLiteral("retryKeyboardButton"), retryKeyboardButton()},
        {QStringLiteral("continueButton"), continueButton()},
    };
}

void OnboardingViewModel::runKeyboardButton() {
    // The action comes from the cached step, so the button does what its current title says;
    // `none` is the case with an empty title.
    switch (onboarding::keyboardButtonAction(m_keyboard)) {
    case KeyboardAction::none:
        return;
    case KeyboardAction::chooseShortcut:
        if (m_operations.openShortcutSettings)
            m_operations.openShortcutSettings();
        return;
    case KeyboardAction::requestAccess:
        // This goes through retryKeyboard so that the re-read follows the request.
        retryKeyboard();
        return;
    }
}

void OnboardingViewModel::retryKeyboard() {
    if (m_operations.requestHotkeyPermissions)
        m_operations.requestHotkeyPermissions();
    // Picks up a result the request produced at once; later outcomes arrive through the connected
    // AppState signals.
    read();
}

void OnboardingViewModel::runMicrophoneButton() {
    switch (microphoneAction()) {
    case MicrophoneAction::none:
        return;
    case MicrophoneAction::openSoundSettings:
        if (m_operations.requestMicrophonePermission)
            m_operations.requestMicrophonePermission();
        return;
    case MicrophoneAction::refreshDevices:
        if (m_operations.refreshMicrophones)
            m_operations.refreshMicrophones();
        // Re-reads at once so a list refreshed during the call shows without waiting for a signal.
        read();
        return;
    }
}

void OnboardingViewModel::continueOnboarding() {
    // Guards against a call from QML while Continue is disabled.
    if (!canContinue())
        return;
    // With null settings nothing is stored, yet `finished` still closes the window.
    if (m_settings)
        m_settings->setHasCompletedOnboarding(true);
    qCInfo(lcApp) << "Onboarding completed";
    Q_EMIT finished();
}

} // namespace parlino
