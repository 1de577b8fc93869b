/*
 * Builds the dictation controller from its injected components and derives further helpers from
 * them: the paste manager, the quota store, the polish session and the idle memory release. It
 * then loads the stored transcript history. Every observable setter goes through assign, which
 * writes and emits only on a real change. setStatus also advances a reset token and switches idle
 * memory release between idle and work. showTransientStatus checks that token after its wait, so
 * only the newest timed reset returns to readyStatus. The shortcut callbacks post work to the main
 * thread through a QPointer, so an action that arrives after destruction does nothing.
 */
#include "control/AppState.h"

#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/SettingsFile.h"
#include "control/AppSettings.h"
#include "control/MediaController.h"
#include "control/PasteManager.h"
#include "control/RecordingOverlay.h"
#include "speech/TranscriptionEngine.h"

#include <QPointer>
#include <QSettings>

using namespace std::chrono_literals;

namespace parlino {
// The initializers depend on declaration order in the header. m_pasteManager uses
// m_deliveryPlatform and m_clock, the quota store uses m_defaults, and both m_cloudPolishSession
// and m_idleMemoryRelease use m_clock. Each of these must be declared before its user.
// components.clock is dereferenced unchecked; it defaults to the system clock.
AppState::AppState(Components components, QObject* parent)
    : QObject(parent)
    , m_transcriptionEngine(std::move(components.transcriptionEngine))
    , m_hotkeyManager(std::move(components.hotkeyManager))
    , m_clock(*components.clock)
    , m_deliveryPlatform(std::move(components.deliveryPlatform))
    , m_pasteManager(std::make_unique<PasteManager>(*m_deliveryPlatform, m_clock))
    , m_mediaController(std::move(components.mediaController))
    , m_overlay(std::move(components.overlay))
    , m_inputDevices(std::move(components.inputDevices))
    , m_microphoneAccess(std::move(components.microphoneAccess))
    , m_systemNotifications(std::move(components.systemNotifications))
    , m_soundSettings(std::move(components.soundSettings))
    , m_defaults(settingsfile::open())
    , m_cloudCleanup(std::move(components.cloudCleanup))
    , m_cloudServiceUnavailableReason(std::move(components.cloudServiceUnavailableReason))
    , m_currentTime(std::move(components.currentTime))
    , m_cloudCleanupQuotaStore(std::make_unique<CloudCleanupQuotaStore>(*m_defaults))
    , m_cloudPolishSession(std::make_unique<CloudPolishSession>(m_clock))
    , m_idleMemoryRelease(m_clock, idleMemoryReleaseDelay,
                          std::move(components.releaseFreedMemory)) {
    // Only these three are asserted. The overlay, media controller, device list and the other
    // optional components are checked for null where they are used.
    Q_ASSERT(m_transcriptionEngine && m_hotkeyManager && m_deliveryPlatform);
    // Escape reaches the shortcut's filter while a text is being typed.
    connect(m_pasteManager.get(), &PasteManager::typingChanged, this,
            [this](bool typing) { m_hotkeyManager->setTyping(typing); });
    // INI stores a one-element list as a plain string; toStringList() reads both forms.
    setTranscriptionHistory(m_defaults->value(QLatin1String(historyKey)).toStringList());
}

AppState::~AppState() {
    // Ends the poll, the recording timer and the simulated progress; their tasks resume, find the
    // controller gone and end.
    m_lifetime.cancel();
    // Each source is a std::optional that stays empty until its task is first started, so it is
    // checked before cancel.
    if (m_recordingTimerTask)
        m_recordingTimerTask->cancel();
    if (m_downloadProgressTask)
        m_downloadProgressTask->cancel();
    if (m_startWaits)
        m_startWaits->cancel();
    if (m_cloudCleanupFeedbackTask)
        m_cloudCleanupFeedbackTask->cancel();
    // The desktop's closures hold the controller weakly: they stay installed and do nothing.
}

// Works for any T with == and copy assignment. For example, two empty std::optional<double>
// compare equal, so setting nullopt twice emits the signal once.
template <typename T>
void AppState::assign(T& field, const T& value, void (AppState::*changed)()) {
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
}

// setStatus does not use assign because a real change must also advance m_statusResetToken and
// switch memory release. An equal status leaves the token alone; showTransientStatus advances the
// token itself for that case.
void AppState::setStatus(const AppStatus& status) {
    if (m_status == status)
        return;
    ++m_statusResetToken;
    m_status = status;
    // Memory freed by a dictation or a model load goes back to the system while the user is
    // away, never while something runs. Only "ready" counts: without a model, readyStatus() is
    // the load's own progress.
    if (m_status.kind() == AppStatus::Kind::ready)
        m_idleMemoryRelease.idle();
    else
        m_idleMemoryRelease.work();
    Q_EMIT statusChanged();
}

// The busy state that canCaptureShortcut reads includes the recording flag, so it is re-evaluated
// after every write, changed or not.
void AppState::setIsRecording(bool value) {
    assign(m_isRecording, value, &AppState::isRecordingChanged);
    updateCanCaptureShortcut();
}

// This flag has no signal of its own; it only feeds canCaptureShortcut.
void AppState::setTransitioning(bool value) {
    m_isTransitioning = value;
    updateCanCaptureShortcut();
}

void AppState::setStartingRecording(bool value) {
    m_isStartingRecording = value;
    updateCanCaptureShortcut();
}

// canCaptureShortcut is computed, so the last announced value is kept in m_couldCaptureShortcut to
// detect a real change.
void AppState::updateCanCaptureShortcut() {
    assign(m_couldCaptureShortcut, canCaptureShortcut(), &AppState::canCaptureShortcutChanged);
}

void AppState::setLiveText(const QString& value) {
    assign(m_liveText, value, &AppState::liveTextChanged);
}

void AppState::setAudioLevels(const QList<float>& value) {
    assign(m_audioLevels, value, &AppState::audioLevelsChanged);
}

void AppState::setTranscriptionHistory(const QStringList& value) {
    assign(m_transcriptionHistory, value, &AppState::transcriptionHistoryChanged);
}

void AppState::setLastTranscription(const QString& value) {
    assign(m_lastTranscription, value, &AppState::lastTranscriptionChanged);
}

void AppState::setMicrophoneAuthorized(bool value) {
    assign(m_microphoneAuthorized, value, &AppState::microphoneAuthorizedChanged);
}

void AppState::setHotkeyReady(bool value) {
    assign(m_hotkeyReady, value, &AppState::hotkeyReadyChanged);
}

void AppState::setAvailableMicrophones(const QList<AudioDeviceHelper::InputDevice>& value) {
    assign(m_availableMicrophones, value, &AppState::availableMicrophonesChanged);
}

void AppState::setCloudCleanupMessage(const std::optional<QString>& value) {
    assign(m_cloudCleanupMessage, value, &AppState::cloudCleanupMessageChanged);
}

void AppState::setIsCloudCleanupRunning(bool value) {
    assign(m_isCloudCleanupRunning, value, &AppState::isCloudCleanupRunningChanged);
}

void AppState::setCloudCleanupQuotaReached(bool value) {
    assign(m_isCloudCleanupQuotaReached, value, &AppState::isCloudCleanupQuotaReachedChanged);
}

void AppState::setCloudCleanupFigures(std::optional<double> remainingUSD,
                                      std::optional<double> allowanceUSD) {
    assign(m_cloudCleanupRemainingUSD, remainingUSD, &AppState::cloudCleanupRemainingUSDChanged);
    assign(m_cloudCleanupAllowanceUSD, allowanceUSD, &AppState::cloudCleanupAllowanceUSDChanged);
}

// An empty optional becomes an invalid QVariant; a present one carries its value.
QVariant AppState::cloudCleanupMessageValue() const {
    return m_cloudCleanupMessage ? QVariant(*m_cloudCleanupMessage) : QVariant();
}

QVariant AppState::cloudCleanupRemainingUSDValue() const {
    return m_cloudCleanupRemainingUSD ? QVariant(*m_cloudCleanupRemainingUSD) : QVariant();
}

QVariant AppState::cloudCleanupAllowanceUSDValue() const {
    return m_cloudCleanupAllowanceUSD ? QVariant(*m_cloudCleanupAllowanceUSD) : QVariant();
}

QVariantList AppState::availableMicrophonesValue() const {
    QVariantList devices;
    for (const auto& device : m_availableMicrophones)
        devices.append(QVariantMap{{QStringLiteral("id"), device.id},
                                   {QStringLiteral("uid"), device.uid},
                                   {QStringLiteral("name"), device.name}});
    return devices;
}

// Worked cases: if the shortcut is unregistered and no capture is open, the result is
// needsAccessibility even with a model loaded. If it is registered, no model name is set and
// m_modelStatus holds a download's progress, that progress is returned. If a model name is set,
// the result is ready with that name, whatever m_modelStatus holds.
AppStatus AppState::readyStatus() const {
    // During a capture the shortcut is unregistered on purpose; it returns when the capture ends.
    if (!m_hotkeyManager->isRegistered() && !m_shortcutCaptureActive)
        return AppStatus::plain(AppStatus::Kind::needsAccessibility);
    // Without a loaded model "ready" would claim one: the last load's outcome says what to do.
    if (m_modelName.isEmpty() && m_modelStatus)
        return *m_modelStatus;
    return AppStatus::ready(m_modelName);
}

QString AppState::selectedModelId() const {
    // m_settings is a QPointer, so the default is used both before configure and after the
    // settings object is destroyed.
    return m_settings ? m_settings->selectedModel() : QLatin1String(defaultModelId);
}

// Calls the given AppSettings getter through a member-function pointer, or returns `fallback` when
// no settings object exists.
bool AppState::settingOr(bool (AppSettings::*read)() const, bool fallback) const {
    return m_settings ? (m_settings.data()->*read)() : fallback;
}

namespace {

// An empty stored string means no preference, so it maps to nullopt rather than to an empty value.
std::optional<QString> nonEmpty(const QString& value) {
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

std::optional<QString> AppState::preferredMicrophone() const {
    return m_settings ? nonEmpty(m_settings->preferredMicrophoneUID()) : std::nullopt;
}

std::optional<QString> AppState::preferredLanguage() const {
    return m_settings ? nonEmpty(m_settings->preferredLanguage()) : std::nullopt;
}

void AppState::showOverlay() {
    if (m_overlay)
        m_overlay->show(*this);
}

void AppState::hideOverlay() {
    if (m_overlay)
        m_overlay->hide();
}

// The flag is cleared before resuming, so a second call does nothing. Only playback this
// controller paused is resumed.
void AppState::resumeMediaIfPaused() {
    if (!m_didPauseSystemAudio)
        return;
    m_didPauseSystemAudio = false;
    // The resume finishes on its own; nothing waits for it.
    if (m_mediaController)
        m_mediaController->resume();
}

// Every Kind is listed and there is no default, so a compiler's switch warning can flag a newly
// added kind. The final return covers values outside the enum.
bool AppState::canAttempt() const {
    switch (m_status.kind()) {
    case AppStatus::Kind::ready:
    case AppStatus::Kind::error:
    case AppStatus::Kind::noInputDevice:
    case AppStatus::Kind::cancelled:
    case AppStatus::Kind::noSpeech:
    case AppStatus::Kind::recovered:
        return true;
    case AppStatus::Kind::needsModelDownload:
    case AppStatus::Kind::loadingModel:
    case AppStatus::Kind::downloading:
    case AppStatus::Kind::starting:
    case AppStatus::Kind::needsAccessibility:
    case AppStatus::Kind::needsMicrophone:
    case AppStatus::Kind::recording:
    case AppStatus::Kind::finishing:
    case AppStatus::Kind::refining:
        return false;
    }
    return false;
}

// Worked case: call A shows a new status, the token goes 0→1 here and 1→2 in setStatus, and A
// keeps 2. Call B then shows the same status and the token becomes 3, with no change in setStatus.
// When A wakes it sees 3≠2 and leaves the status; when B wakes it sees 3=3 and resets.
QCoro::Task<> AppState::showTransientStatus(AppStatus status, std::chrono::milliseconds wait) {
    // Advanced here as well, for a status equal to the one shown: the newest call owns the reset.
    ++m_statusResetToken;
    setStatus(status);
    const std::uint64_t token = m_statusResetToken;
    // The sleep is not tied to m_lifetime, so the controller may be destroyed while it waits.
    // Members are touched only after the pointer confirms the controller still exists.
    QPointer<AppState> self(this);
    // A cancelled or failed wait is ignored: the return to idle follows either way.
    co_await m_clock.sleep(wait);
    if (!self)
        co_return;
    if (m_statusResetToken == token)
        setStatus(readyStatus());
}

// Worked case: with five entries, prepending gives six and resize drops the oldest. The in-memory
// list and its signal are updated even when the file write then fails; the failure is only logged.
void AppState::addToHistory(const QString& text) {
    QStringList history = m_transcriptionHistory;
    history.prepend(text);
    if (history.size() > historyLimit)
        history.resize(historyLimit);
    setTranscriptionHistory(history);
    // sync() writes the file now, and status() is read after it so that a write failure is seen
    // here.
    m_defaults->setValue(QLatin1String(historyKey), history);
    m_defaults->sync();
    if (m_defaults->status() != QSettings::NoError)
        qCWarning(lcAppState) << "Could not store the transcript history in"
                              << m_defaults->fileName();
}

// The key is removed rather than set to an empty list; on the next start the constructor reads a
// missing value, which converts to an empty list.
void AppState::clearHistory() {
    setTranscriptionHistory({});
    m_defaults->remove(QLatin1String(historyKey));
    m_defaults->sync();
    if (m_defaults->status() != QSettings::NoError)
        qCWarning(lcAppState) << "Could not remove the transcript history from"
                              << m_defaults->fileName();
}

// While a stop or cancel is already under way (m_isTransitioning), no cancel is started. Only the
// pending polish is skipped, so that stop finishes with the local text.
QCoro::Task<> AppState::forceStop() {
    if (!m_isRecording)
        co_return;
    if (!m_isTransitioning)
        co_await cancelRecording();
    else
        skipCurrentCloudPolish();
}

// The timer is cancelled first so that it cannot clear the line later; its source stays in the
// optional.
void AppState::dismissCloudCleanupMessage() {
    if (m_cloudCleanupFeedbackTask)
        m_cloudCleanupFeedbackTask->cancel();
    setCloudCleanupMessage(std::nullopt);
}

// The shortcut may call these on any thread. Each action captures a QPointer and checks it only
// once it runs on the main thread.
void AppState::setupHotkeyCallbacks() {
    const QPointer<AppState> self(this);
    m_hotkeyManager->setCallbacks({
        .onRecordStart =
            [self] {
                postToMainThread([self] {
                    if (self)
                        self->startRecording();
                });
            },
        .onRecordStop =
            [self] {
                // Stop and cancel are coroutines, so they are spawned as tasks that can await.
                // Start, skip and stop-typing are plain posted calls.
                spawnOnMainThread([self]() -> QCoro::Task<> {
                    if (self)
                        co_await self->stopRecordingAndPaste();
                });
            },
        .onCancel =
            [self] {
                spawnOnMainThread([self]() -> QCoro::Task<> {
                    if (self)
                        co_await self->cancelRecording();
                });
            },
        .onSkipProcessing =
            [self] {
                postToMainThread([self] {
                    if (self)
                        self->skipCurrentCloudPolish();
                });
            },
        .onStopTyping =
            [self] {
                postToMainThread([self] {
                    if (self)
                        self->m_pasteManager->stopTyping();
                });
            },
    });
}

} // namespace parlino
