#pragma once

#include "audio/InputDevice.h"
#include "common/Cancellation.h"
#include "common/Clock.h"
#include "control/AppStatus.h"
#include "control/GlobalShortcut.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

namespace parlino {

class TranscriptionEngine;

// The dictation controller: the one object the views observe. It owns the components a dictation
// needs and keeps the status, the flags and the transcript history. Main thread only; work on
// other threads reaches it by posting to the main thread.
//
// Every property's NOTIFY signal fires only when the value really changes, so a view that writes a
// value back cannot start a loop.
class AppState final : public QObject {
    Q_OBJECT

    // The status, for views: its case, payloads and status line.
    Q_PROPERTY(parlino::AppStatus::Kind statusKind READ statusKind NOTIFY statusChanged)
    Q_PROPERTY(QString statusName READ statusName NOTIFY statusChanged)
    Q_PROPERTY(double statusProgress READ statusProgress NOTIFY statusChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)

    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString lastTranscription READ lastTranscription NOTIFY lastTranscriptionChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)
    Q_PROPERTY(QList<float> audioLevels READ audioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(QStringList transcriptionHistory READ transcriptionHistory NOTIFY
                   transcriptionHistoryChanged)
    Q_PROPERTY(
        bool isCloudCleanupRunning READ isCloudCleanupRunning NOTIFY isCloudCleanupRunningChanged)
    // The optional values reach views as null when absent.
    Q_PROPERTY(QVariant cloudCleanupMessage READ cloudCleanupMessageValue NOTIFY
                   cloudCleanupMessageChanged)
    Q_PROPERTY(QVariant cloudCleanupRemainingUSD READ cloudCleanupRemainingUSDValue NOTIFY
                   cloudCleanupRemainingUSDChanged)
    Q_PROPERTY(QVariant cloudCleanupAllowanceUSD READ cloudCleanupAllowanceUSDValue NOTIFY
                   cloudCleanupAllowanceUSDChanged)
    Q_PROPERTY(bool isCloudCleanupQuotaReached READ isCloudCleanupQuotaReached NOTIFY
                   isCloudCleanupQuotaReachedChanged)
    // Each device as {id, uid, name}.
    Q_PROPERTY(QVariantList availableMicrophones READ availableMicrophonesValue NOTIFY
                   availableMicrophonesChanged)
    Q_PROPERTY(
        bool microphoneAuthorized READ microphoneAuthorized NOTIFY microphoneAuthorizedChanged)
    Q_PROPERTY(bool hotkeyReady READ hotkeyReady NOTIFY hotkeyReadyChanged)

public:
    // The settings key of the transcript history: a string list, newest first.
    static constexpr const char* historyKey = "transcriptionHistory";
    static constexpr int historyLimit = 5;

    // What the controller owns, handed in by the application (or by tests, with fakes).
    struct Components {
        std::shared_ptr<TranscriptionEngine> transcriptionEngine;
        std::unique_ptr<GlobalShortcut> hotkeyManager;
        // Timed waits; the system clock unless a test drives time.
        Clock* clock = &systemClock();
    };

    // Loads the transcript history from the settings file (settingsfile::open()).
    explicit AppState(Components components, QObject* parent = nullptr);
    ~AppState() override;

    AppStatus status() const { return m_status; }
    AppStatus::Kind statusKind() const { return m_status.kind(); }
    QString statusName() const { return m_status.name(); }
    double statusProgress() const { return m_status.progress(); }
    QString statusMessage() const { return m_status.message(); }
    QString statusText() const { return m_status.displayText(); }

    bool isRecording() const { return m_isRecording; }
    QString lastTranscription() const { return m_lastTranscription; }
    QString liveText() const { return m_liveText; }
    QList<float> audioLevels() const { return m_audioLevels; }
    QStringList transcriptionHistory() const { return m_transcriptionHistory; }
    bool isCloudCleanupRunning() const { return m_isCloudCleanupRunning; }
    std::optional<QString> cloudCleanupMessage() const { return m_cloudCleanupMessage; }
    std::optional<double> cloudCleanupRemainingUSD() const { return m_cloudCleanupRemainingUSD; }
    std::optional<double> cloudCleanupAllowanceUSD() const { return m_cloudCleanupAllowanceUSD; }
    bool isCloudCleanupQuotaReached() const { return m_isCloudCleanupQuotaReached; }
    QList<AudioDeviceHelper::InputDevice> availableMicrophones() const {
        return m_availableMicrophones;
    }
    bool microphoneAuthorized() const { return m_microphoneAuthorized; }
    bool hotkeyReady() const { return m_hotkeyReady; }

    GlobalShortcut& hotkeyManager() const { return *m_hotkeyManager; }

    // The status an idle controller returns to: ready while the shortcut is registered, else
    // needsAccessibility. Computed anew at each use.
    AppStatus readyStatus() const;
    // Whether a recording may start from the current status.
    bool canAttempt() const;

    // Puts `text` at the top of the history (no trimming, duplicates kept), keeps the newest five
    // and stores the list.
    void addToHistory(const QString& text);
    // Empties the history and removes it from the settings file.
    Q_INVOKABLE void clearHistory();
    // Ends what the user sees as running: cancels a recording, or, while a stop is under way,
    // skips the pending cloud polish so that the stop delivers the local text. Does nothing while
    // not recording.
    QCoro::Task<> forceStop();
    // Hides the cloud polish feedback line and stops its timer.
    Q_INVOKABLE void dismissCloudCleanupMessage();

    // The shortcut's actions.
    void startRecording();
    QCoro::Task<> stopRecordingAndPaste();
    QCoro::Task<> cancelRecording();
    void skipCurrentCloudPolish();

    // Installs the shortcut's four actions; each only schedules the controller's operation on the
    // main thread and returns.
    void setupHotkeyCallbacks();

Q_SIGNALS:
    void statusChanged();
    void isRecordingChanged();
    void lastTranscriptionChanged();
    void liveTextChanged();
    void audioLevelsChanged();
    void transcriptionHistoryChanged();
    void isCloudCleanupRunningChanged();
    void cloudCleanupMessageChanged();
    void cloudCleanupRemainingUSDChanged();
    void cloudCleanupAllowanceUSDChanged();
    void isCloudCleanupQuotaReachedChanged();
    void availableMicrophonesChanged();
    void microphoneAuthorizedChanged();
    void hotkeyReadyChanged();

private:
    friend class AppStateTestAccess;

    // Every real change advances statusResetToken, so a pending timed reset never overwrites a
    // status that came after the one it was started for.
    void setStatus(const AppStatus& status);
    // Shows `status`, waits `wait` on the clock, then returns to readyStatus unless the status
    // changed meanwhile. The calling operation continues only after the wait.
    QCoro::Task<> showTransientStatus(AppStatus status, std::chrono::milliseconds wait);

    void setIsRecording(bool value);
    void setLiveText(const QString& value);
    void setAudioLevels(const QList<float>& value);
    void setTranscriptionHistory(const QStringList& value);
    void setCloudCleanupMessage(const std::optional<QString>& value);

    QVariant cloudCleanupMessageValue() const;
    QVariant cloudCleanupRemainingUSDValue() const;
    QVariant cloudCleanupAllowanceUSDValue() const;
    QVariantList availableMicrophonesValue() const;

    template <typename T>
    void assign(T& field, const T& value, void (AppState::*changed)());

    // Observable fields.
    AppStatus m_status; // starting
    bool m_isRecording = false;
    QString m_lastTranscription;
    QString m_liveText;
    QList<float> m_audioLevels;
    QStringList m_transcriptionHistory;
    bool m_isCloudCleanupRunning = false;
    std::optional<QString> m_cloudCleanupMessage;
    std::optional<double> m_cloudCleanupRemainingUSD;
    std::optional<double> m_cloudCleanupAllowanceUSD;
    bool m_isCloudCleanupQuotaReached = false;
    QList<AudioDeviceHelper::InputDevice> m_availableMicrophones;
    bool m_microphoneAuthorized = false;
    bool m_hotkeyReady = false;

    // Owned components.
    std::shared_ptr<TranscriptionEngine> m_transcriptionEngine;
    std::unique_ptr<GlobalShortcut> m_hotkeyManager;
    Clock& m_clock;
    std::unique_ptr<QSettings> m_defaults;

    // Private state of the recording state machine.
    bool m_isTransitioning = false;     // a stop or cancel is in progress
    bool m_isStartingRecording = false; // the one start request in progress
    std::uint64_t m_statusResetToken = 0;
    QString m_modelName; // display name of the loaded model
    // The timer that clears the cloud polish feedback line; kept after it was cancelled.
    std::optional<CancellationSource> m_cloudCleanupFeedbackTask;
};

} // namespace parlino
