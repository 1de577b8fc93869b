/*
 * Exposes AppState to the QML tray panel. It caches the status, the recording flag, the cloud
 * notice, the history, whether the shortcut is taken and the hotkey's display name, rereads each
 * cache when AppState or the settings signal, and emits a change signal only when the value really
 * differs. The property getters pass these caches through the panel rules. The invokable actions
 * forward to AppState or to the operations, doing nothing when an operation is empty. The
 * copied-row check mark is cleared by a coroutine timed on the clock, and that coroutine is
 * cancelled through m_alive when the object is destroyed.
 */
#include "ui/MenuBarViewModel.h"

#include "common/Logging.h"
#include "common/MainThread.h"
#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/KeyNames.h"
#include "control/SystemServices.h"
#include "ui/BrandInfo.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace parlino {

using Kind = AppStatus::Kind;

MenuBarViewModel::MenuBarViewModel(AppState& appState, AppSettings* settings,
                                   MenuBarPanelOperations operations, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_settings(settings)
    , m_operations(std::move(operations))
    , m_clock(clock) {
    // Both signals lead to readStatus, which rereads both values, because the model button depends
    // on the status and the recording flag together.
    connect(&appState, &AppState::statusChanged, this, &MenuBarViewModel::readStatus);
    connect(&appState, &AppState::isRecordingChanged, this, &MenuBarViewModel::readStatus);
    connect(&appState, &AppState::cloudCleanupMessageChanged, this,
            &MenuBarViewModel::readCloudNotice);
    connect(&appState, &AppState::transcriptionHistoryChanged, this,
            &MenuBarViewModel::readHistory);
    connect(&appState, &AppState::takenShortcutNameChanged, this,
            &MenuBarViewModel::readShortcutTaken);
    // Without settings nothing is connected, and the hotkey name keeps the default it is given in
    // the constructor.
    if (settings)
        connect(settings, &AppSettings::hotkeyDisplayNameChanged, this,
                &MenuBarViewModel::readHotkeyDisplayName);
    // The caches start from AppState's current values without emitting anything, since no view is
    // bound yet.
    m_status = appState.status();
    m_isRecording = appState.isRecording();
    m_cloudNotice = appState.cloudCleanupMessage();
    m_history = appState.transcriptionHistory();
    m_shortcutTaken = !appState.takenShortcutName().isEmpty();
    readHotkeyDisplayName();
}

MenuBarViewModel::~MenuBarViewModel() {
    // Cancelling makes a pending resetCopiedMark's sleep return false, so it never touches members
    // of a destroyed object.
    m_alive.cancel();
}

QString MenuBarViewModel::statusText() const {
    return m_status.displayText();
}

QColor MenuBarViewModel::statusColor() const {
    return panel::colorOf(panel::statusColorFor(m_status.kind()));
}

bool MenuBarViewModel::showsSpinner() const {
    return panel::showsSpinner(m_status.kind());
}

bool MenuBarViewModel::showsProgress() const {
    return panel::progressLineFor(m_status) != panel::ProgressLine::none;
}

bool MenuBarViewModel::progressIndeterminate() const {
    return panel::progressLineFor(m_status) == panel::ProgressLine::indeterminate;
}

double MenuBarViewModel::progressValue() const {
    // A progress above 1 is capped at 1 and shows a full bar.
    return panel::progressLineFor(m_status) == panel::ProgressLine::determinate
               ? std::min(m_status.progress(), 1.0)
               : 0.0;
}

QString MenuBarViewModel::modelButtonTitle() const {
    // No load operation means an empty title, which hides the button; when the button kind is
    // none, modelButtonTitle returns empty as well.
    if (!m_operations.loadSelectedModel)
        return {};
    return panel::modelButtonTitle(panel::modelButtonFor(m_status.kind(), m_isRecording));
}

bool MenuBarViewModel::modelButtonIsDownload() const {
    return panel::modelButtonFor(m_status.kind(), m_isRecording) ==
           panel::ModelButton::downloadModel;
}

QString MenuBarViewModel::headerSubtitle() const {
    return panel::headerSubtitle(m_isRecording);
}

QString MenuBarViewModel::versionLabel() const {
    return BrandInfo::versionLabel();
}

bool MenuBarViewModel::showsKeyboardCard() const {
    return panel::attentionCardFor(m_status.kind()) == panel::AttentionCard::keyboardAccess;
}

QString MenuBarViewModel::keyboardCardMessage() const {
    return panel::keyboardAccessMessage(m_keyboardAttempt, m_shortcutTaken);
}

bool MenuBarViewModel::showsKeyboardButton() const {
    // A std::function converts to true only when it holds a target.
    return bool(m_operations.requestHotkeyPermissions);
}

bool MenuBarViewModel::showsMicrophoneCard() const {
    return panel::attentionCardFor(m_status.kind()) == panel::AttentionCard::microphone;
}

bool MenuBarViewModel::showsNoInputCard() const {
    return panel::attentionCardFor(m_status.kind()) == panel::AttentionCard::noInputDevice;
}

bool MenuBarViewModel::showsSoundSettingsLink() const {
    // The null check comes first, so isAvailable is never called through a null launcher.
    return m_operations.soundSettings && m_operations.soundSettings->isAvailable();
}

bool MenuBarViewModel::showsSettingsButton() const {
    return bool(m_operations.openSettingsWindow);
}

QVariantMap MenuBarViewModel::texts() const {
    using namespace panel::text;
    // The keys are the names the view looks these texts up by; renaming one here breaks that
    // lookup.
    return {
        {QStringLiteral("keyboardCardTitle"), keyboardCardTitle()},
        {QStringLiteral("keyboardCardButton"), keyboardCardButton()},
        {QStringLiteral("microphoneCardTitle"), microphoneCardTitle()},
        {QStringLiteral("microphoneCardMessage"), microphoneCardMessage()},
        {QStringLiteral("soundSettingsButton"), soundSettingsButton()},
        {QStringLiteral("noInputCardTitle"), noInputCardTitle()},
        {QStringLiteral("noInputCardMessage"), noInputCardMessage()},
        {QStringLiteral("retryButton"), retryButton()},
        {QStringLiteral("recordingCardTitle"), recordingCardTitle()},
        {QStringLiteral("forceStopButton"), forceStopButton()},
        {QStringLiteral("historyHeading"), historyHeading()},
        {QStringLiteral("clearButton"), clearButton()},
        {QStringLiteral("shortcutHintCancel"), shortcutHintCancel()},
        {QStringLiteral("settingsButton"), settingsButton()},
        {QStringLiteral("supportButton"), supportButton()},
        {QStringLiteral("quitButton"), quitButton()},
    };
}

bool MenuBarViewModel::historyRowCopied(int row, int copiedIndex) const {
    // The view passes any negative copiedIndex for "no row copied", and it is turned into an empty
    // optional here.
    return panel::historySymbolFor(copiedIndex < 0 ? std::nullopt : std::optional<int>(copiedIndex),
                                   row) == panel::HistorySymbol::copied;
}

bool MenuBarViewModel::showsDividerAfter(int row, int rowCount) const {
    return panel::showsDividerAfter(row, rowCount);
}

void MenuBarViewModel::panelShown() {
    // hasAppearedChanged fires only on a real change; panelHidden mirrors this.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        Q_EMIT hasAppearedChanged();
    }
    // Each time the panel shows, the stored shortcut is registered again if it is not registered
    // and the operation exists.
    if (m_appState && !m_appState->hotkeyManager().isRegistered() &&
        m_operations.applyHotkeyFromSettings)
        m_operations.applyHotkeyFromSettings();
}

void MenuBarViewModel::panelHidden() {
    if (!m_hasAppeared)
        return;
    m_hasAppeared = false;
    Q_EMIT hasAppearedChanged();
}

void MenuBarViewModel::runModelButton() {
    // The rule is checked again here, so a press from a button the status no longer offers does
    // nothing.
    if (panel::modelButtonFor(m_status.kind(), m_isRecording) == panel::ModelButton::none ||
        !m_operations.loadSelectedModel)
        return;
    // Both checks above have passed, so the title logged here is never empty.
    qCInfo(lcAppState) << "Panel:" << modelButtonTitle() << "pressed";
    postToMainThread(m_operations.loadSelectedModel);
}

void MenuBarViewModel::requestKeyboardAccess() {
    if (!m_operations.requestHotkeyPermissions)
        return;
    switch (m_operations.requestHotkeyPermissions()) {
    case HotkeyGrabResult::grabbed:
        setKeyboardAttempt(panel::KeyboardAccessAttempt::registered);
        break;
    case HotkeyGrabResult::taken:
        setKeyboardAttempt(panel::KeyboardAccessAttempt::shortcutTaken);
        break;
    case HotkeyGrabResult::unavailable:
    case HotkeyGrabResult::noSuchKey: // even Alt+Space has no key: no usable keyboard
        setKeyboardAttempt(panel::KeyboardAccessAttempt::unavailable);
        break;
    }
}

void MenuBarViewModel::openSoundSettings() {
    // Opening is attempted only when the launcher exists and reports itself available; a failed
    // open is only logged.
    if (showsSoundSettingsLink() && !m_operations.soundSettings->open())
        qCWarning(lcApp) << "The sound settings could not be opened";
}

void MenuBarViewModel::retryMicrophone() {
    // The microphone list is read again before recording starts, so the new recording sees devices
    // that were plugged in since.
    if (m_operations.refreshMicrophones)
        m_operations.refreshMicrophones();
    if (m_appState)
        m_appState->startRecording();
}

void MenuBarViewModel::forceStop() {
    qCInfo(lcAppState) << "Panel: Force Stop pressed";
    // The task captures the AppState pointer by value and uses no member of this object.
    spawnOnMainThread([appState = m_appState]() -> QCoro::Task<> {
        if (appState)
            co_await appState->forceStop();
    });
}

void MenuBarViewModel::dismissCloudNotice() {
    if (m_appState)
        m_appState->dismissCloudCleanupMessage();
}

void MenuBarViewModel::clearHistory() {
    if (m_appState)
        m_appState->clearHistory();
}

void MenuBarViewModel::copyHistoryRow(int row) {
    // Rows outside the current history, including a stale index from before the history shrank,
    // are ignored.
    if (row < 0 || row >= m_history.size())
        return;
    QGuiApplication::clipboard()->setText(m_history.at(row));
    setCopiedIndex(row);
    // Runs until its sleep; never cancelled while this object lives.
    resetCopiedMark(row);
}

void MenuBarViewModel::openSettings() {
    if (m_operations.openSettingsWindow)
        m_operations.openSettingsWindow();
}

void MenuBarViewModel::openSupport() {
    if (m_operations.openSupport)
        m_operations.openSupport();
}

void MenuBarViewModel::quit() {
    if (m_operations.quit)
        m_operations.quit();
}

void MenuBarViewModel::readStatus() {
    const AppStatus status = m_appState->status();
    const bool isRecording = m_appState->isRecording();
    // Repeated signals with unchanged values emit nothing, so the view does not rebind for
    // nothing.
    if (status == m_status && isRecording == m_isRecording)
        return;
    // The card therefore falls back to its standing text the next time the needsAccessibility
    // status appears.
    if (status.kind() != Kind::needsAccessibility)
        m_keyboardAttempt = panel::KeyboardAccessAttempt::none; // a new visit starts afresh
    m_status = status;
    m_isRecording = isRecording;
    // One statusChanged covers every property derived from the status and the recording flag.
    Q_EMIT statusChanged();
}

void MenuBarViewModel::readCloudNotice() {
    const std::optional<QString> notice = m_appState->cloudCleanupMessage();
    if (notice == m_cloudNotice)
        return;
    m_cloudNotice = notice;
    Q_EMIT cloudNoticeChanged();
}

void MenuBarViewModel::readHistory() {
    const QStringList history = m_appState->transcriptionHistory();
    if (history == m_history)
        return;
    m_history = history;
    Q_EMIT historyChanged();
}

void MenuBarViewModel::readHotkeyDisplayName() {
    // Without settings the name is built from the default key code and modifiers.
    const QString name =
        m_settings ? m_settings->hotkeyDisplayName()
                   : parlino::hotkeyDisplayName(quint16(AppSettings::defaultHotkeyKeyCode),
                                                AppSettings::defaultHotkeyModifiers);
    if (name == m_hotkeyDisplayName)
        return;
    m_hotkeyDisplayName = name;
    Q_EMIT hotkeyDisplayNameChanged();
}

void MenuBarViewModel::readShortcutTaken() {
    // An empty taken-shortcut name means no other application holds the shortcut.
    const bool taken = !m_appState->takenShortcutName().isEmpty();
    if (taken == m_shortcutTaken)
        return;
    m_shortcutTaken = taken;
    Q_EMIT shortcutHintChanged();
    Q_EMIT statusChanged(); // the keyboard card's message
}

void MenuBarViewModel::setCopiedIndex(std::optional<int> row) {
    if (row == m_copiedIndex)
        return;
    m_copiedIndex = row;
    Q_EMIT copiedIndexChanged();
}

void MenuBarViewModel::setKeyboardAttempt(panel::KeyboardAccessAttempt attempt) {
    if (attempt == m_keyboardAttempt)
        return;
    m_keyboardAttempt = attempt;
    // The keyboard card's message is signalled through statusChanged, as in readShortcutTaken.
    Q_EMIT statusChanged();
}

QCoro::Task<> MenuBarViewModel::resetCopiedMark(int row) {
    const CancellationToken alive = m_alive.token();
    // The sleep lasts copiedMarkDuration, 1500 ms.
    if (!co_await m_clock.sleep(panel::copiedMarkDuration, alive))
        co_return; // this object is gone
    // The mark is cleared only if the same row still holds it: copying row 0 and then row 2 within
    // 1.5 s leaves row 2 marked when the first task wakes, and the second task clears it later.
    if (m_copiedIndex == row)
        setCopiedIndex(std::nullopt);
}

} // namespace parlino
