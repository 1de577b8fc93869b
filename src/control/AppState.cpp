#include "control/AppState.h"

#include "common/Logging.h"
#include "common/MainThread.h"
#include "common/SettingsFile.h"
#include "speech/TranscriptionEngine.h"

#include <QPointer>
#include <QSettings>

using namespace std::chrono_literals;

namespace parlino {
namespace {

const char* boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

AppState::AppState(Components components, QObject* parent)
    : QObject(parent)
    , m_transcriptionEngine(std::move(components.transcriptionEngine))
    , m_hotkeyManager(std::move(components.hotkeyManager))
    , m_clock(*components.clock)
    , m_defaults(settingsfile::open()) {
    Q_ASSERT(m_transcriptionEngine && m_hotkeyManager);
    // INI stores a one-element list as a plain string; toStringList() reads both forms.
    setTranscriptionHistory(m_defaults->value(QLatin1String(historyKey)).toStringList());
}

AppState::~AppState() = default;

template <typename T>
void AppState::assign(T& field, const T& value, void (AppState::*changed)()) {
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
}

void AppState::setStatus(const AppStatus& status) {
    if (m_status == status)
        return;
    ++m_statusResetToken;
    m_status = status;
    Q_EMIT statusChanged();
}

void AppState::setIsRecording(bool value) {
    assign(m_isRecording, value, &AppState::isRecordingChanged);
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

void AppState::setCloudCleanupMessage(const std::optional<QString>& value) {
    assign(m_cloudCleanupMessage, value, &AppState::cloudCleanupMessageChanged);
}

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

AppStatus AppState::readyStatus() const {
    if (m_hotkeyManager->isRegistered())
        return AppStatus::ready(m_modelName);
    return AppStatus::plain(AppStatus::Kind::needsAccessibility);
}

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

QCoro::Task<> AppState::showTransientStatus(AppStatus status, std::chrono::milliseconds wait) {
    // Advanced here as well, for a status equal to the one shown: the newest call owns the reset.
    ++m_statusResetToken;
    setStatus(status);
    const std::uint64_t token = m_statusResetToken;
    QPointer<AppState> self(this);
    // A cancelled or failed wait is ignored: the return to idle follows either way.
    co_await m_clock.sleep(wait);
    if (!self)
        co_return;
    if (m_statusResetToken == token)
        setStatus(readyStatus());
}

void AppState::addToHistory(const QString& text) {
    QStringList history = m_transcriptionHistory;
    history.prepend(text);
    if (history.size() > historyLimit)
        history.resize(historyLimit);
    setTranscriptionHistory(history);
    m_defaults->setValue(QLatin1String(historyKey), history);
    m_defaults->sync();
    if (m_defaults->status() != QSettings::NoError)
        qCWarning(lcAppState) << "Could not store the transcript history in"
                              << m_defaults->fileName();
}

void AppState::clearHistory() {
    setTranscriptionHistory({});
    m_defaults->remove(QLatin1String(historyKey));
    m_defaults->sync();
    if (m_defaults->status() != QSettings::NoError)
        qCWarning(lcAppState) << "Could not remove the transcript history from"
                              << m_defaults->fileName();
}

QCoro::Task<> AppState::forceStop() {
    if (!m_isRecording)
        co_return;
    if (!m_isTransitioning)
        co_await cancelRecording();
    else
        skipCurrentCloudPolish();
}

void AppState::dismissCloudCleanupMessage() {
    if (m_cloudCleanupFeedbackTask)
        m_cloudCleanupFeedbackTask->cancel();
    setCloudCleanupMessage(std::nullopt);
}

void AppState::startRecording() {
    qCDebug(lcAppState) << "startRecording requested";
    if (!canAttempt() || m_isRecording || m_isStartingRecording) {
        qCDebug(lcAppState, "startRecording blocked: canAttempt=%s, isRecording=%s, starting=%s",
                boolText(canAttempt()), boolText(m_isRecording), boolText(m_isStartingRecording));
        return;
    }
    if (m_isTransitioning) {
        qCCritical(lcAppState) << "isTransitioning was stuck — resetting for new recording";
        m_isTransitioning = false;
    }
    // The start checks and the capture come with the dictation cycle; until then a start that
    // passes the guard changes nothing and says so.
    qCWarning(lcAppState) << "Recording cannot start: this build has no dictation cycle yet";
}

QCoro::Task<> AppState::stopRecordingAndPaste() {
    qCDebug(lcAppState) << "stopRecordingAndPaste requested";
    if (!m_isRecording || m_isTransitioning)
        co_return;
    // Only the dictation cycle sets isRecording, and it comes with its own stop.
    qCWarning(lcAppState) << "Recording cannot stop: this build has no dictation cycle yet";
}

QCoro::Task<> AppState::cancelRecording() {
    if (!m_isRecording || m_isTransitioning)
        co_return;
    m_isTransitioning = true;
    QPointer<AppState> self(this);
    // Without a stored settings object the selected model is the default transducer model, so
    // the recording runs on the buffered path: its journal is deleted and capture pauses. The
    // engine is held for the call: it must outlive its running operations.
    const auto engine = m_transcriptionEngine;
    co_await engine->cancelParakeetRecording();
    if (!self)
        co_return;
    setLiveText({});
    setAudioLevels({});
    co_await showTransientStatus(AppStatus::plain(AppStatus::Kind::cancelled), 1s);
    if (!self)
        co_return;
    setIsRecording(false);
    m_hotkeyManager->setRecording(false);
    m_isTransitioning = false;
}

void AppState::skipCurrentCloudPolish() {
    // A pending polish lives in the polish session, which comes with cloud polish; until then no
    // polish can be pending, so there is nothing to resolve.
    qCDebug(lcAppState) << "skipCurrentCloudPolish: no cloud polish is pending";
}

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
    });
}

} // namespace parlino
