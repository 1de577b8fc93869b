#pragma once

#include "audio/InputDevice.h"
#include "cloud/CloudCleanupQuotaStore.h"
#include "cloud/CloudCleanupResult.h"
#include "cloud/CloudPolishSession.h"
#include "common/AsyncMutex.h"
#include "common/Cancellation.h"
#include "common/Clock.h"
#include "control/AppStatus.h"
#include "control/DeliveryPlatform.h"
#include "control/GlobalShortcut.h"
#include "control/IdleMemoryRelease.h"
#include "control/MediaController.h"
#include "control/RecordingOverlay.h"
#include "control/SystemServices.h"
#include "speech/batch/ParakeetLoadPhase.h"
#include "speech/live/WhisperRecognizer.h"
#include "speech/models/ModelCatalogue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

namespace parlino {

class AppSettings;
class PasteManager;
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
    // Why AI Polish cannot run (no service in this build, no account key); empty when it can.
    Q_PROPERTY(QString cloudPolishUnavailableReason READ cloudPolishUnavailableReason NOTIFY
                   cloudPolishAvailabilityChanged)
    // Each device as {id, uid, name}.
    Q_PROPERTY(QVariantList availableMicrophones READ availableMicrophonesValue NOTIFY
                   availableMicrophonesChanged)
    Q_PROPERTY(
        bool microphoneAuthorized READ microphoneAuthorized NOTIFY microphoneAuthorizedChanged)
    Q_PROPERTY(bool hotkeyReady READ hotkeyReady NOTIFY hotkeyReadyChanged)
    // The stored shortcut's name ("Alt+Space") while another application holds it: its last
    // registration was refused as taken and no registration has worked since. Empty otherwise.
    Q_PROPERTY(QString takenShortcutName READ takenShortcutName NOTIFY takenShortcutNameChanged)
    Q_PROPERTY(
        bool shortcutCaptureActive READ shortcutCaptureActive NOTIFY shortcutCaptureActiveChanged)
    Q_PROPERTY(bool canCaptureShortcut READ canCaptureShortcut NOTIFY canCaptureShortcutChanged)

public:
    // The settings key of the transcript history: a string list, newest first.
    static constexpr const char* historyKey = "transcriptionHistory";
    static constexpr int historyLimit = 5;

    // One clean-up of `text` for the account `licenseKey` on the machine `deviceID`; throws the
    // client's errors. Started and awaited on the main thread.
    using CloudCleanupCall = std::function<QCoro::Task<CloudCleanupResult>(
        QString text, QString licenseKey, QString deviceID)>;

    // The longest recording; a recording that reaches it is stopped as by the shortcut.
    static constexpr std::chrono::seconds maxRecordingDuration{1200};
    // The shortcut registration is retried this often while it fails at start-up.
    static constexpr std::chrono::milliseconds accessibilityPollInterval{1500};
    // How long the ready status lasts before freed memory is handed back: long enough for the text
    // to have been delivered.
    static constexpr std::chrono::milliseconds idleMemoryReleaseDelay{3000};
    // The model used while no settings object is stored.
    static constexpr const char* defaultModelId = "parakeet-tdt-v3";

    // What the controller owns, handed in by the application (or by tests, with fakes). Only the
    // engine, the shortcut and the delivery platform are required: without an overlay nothing is
    // shown while recording; without a device list no device is listed and a start does not
    // check for one; without microphone access recording counts as authorized; without
    // notifications no wake or activation is observed; without a sound-settings launcher no
    // settings are opened.
    struct Components {
        std::shared_ptr<TranscriptionEngine> transcriptionEngine;
        std::unique_ptr<GlobalShortcut> hotkeyManager;
        // Where the paste manager delivers text (clipboard and synthetic keys).
        std::unique_ptr<DeliveryPlatform> deliveryPlatform;
        // Pauses media playback while recording; null: nothing is paused.
        std::unique_ptr<MediaController> mediaController;
        std::unique_ptr<RecordingOverlay> overlay;
        std::unique_ptr<InputDeviceList> inputDevices;
        std::unique_ptr<MicrophoneAccess> microphoneAccess;
        std::unique_ptr<SystemNotifications> systemNotifications;
        std::unique_ptr<SoundSettingsLauncher> soundSettings;
        // Timed waits; the system clock unless a test drives time.
        Clock* clock = &systemClock();
        // AI Polish's clean-up call (the service's client; tests use a fake). Null: the service
        // is unavailable, and cloudServiceUnavailableReason says why.
        CloudCleanupCall cloudCleanup;
        QString cloudServiceUnavailableReason;
        // The current time, whose UTC month keys the allowance marker; tests move it.
        std::function<QDateTime()> currentTime;
        // Hands the memory the allocator holds freed back to the system; started once the
        // controller has shown its ready status for idleMemoryReleaseDelay. Null: never.
        IdleMemoryRelease::Release releaseFreedMemory;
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
    QString cloudPolishUnavailableReason() const;
    // This build has a clean-up service to polish with (its address and client key are set).
    bool hasCloudService() const { return bool(m_cloudCleanup); }
    QList<AudioDeviceHelper::InputDevice> availableMicrophones() const {
        return m_availableMicrophones;
    }
    bool microphoneAuthorized() const { return m_microphoneAuthorized; }
    bool hotkeyReady() const { return m_hotkeyReady; }
    QString takenShortcutName() const { return m_takenShortcutName; }

    GlobalShortcut& hotkeyManager() const { return *m_hotkeyManager; }
    PasteManager& pasteManager() const { return *m_pasteManager; }
    // The display name of the loaded model; empty while none is loaded.
    QString modelName() const { return m_modelName; }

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

    // The dictation cycle (AppStateRecording.cpp, AppStateStop.cpp). startRecording only
    // schedules the start checks and the capture start, which run as one start at a time. A stop
    // or cancel that arrives while a start is under way waits for it and then ends what it
    // started (a start still in its checks is abandoned).
    Q_INVOKABLE void startRecording();
    QCoro::Task<> stopRecordingAndPaste();
    QCoro::Task<> cancelRecording();

    // AI Polish (AppStatePolish.cpp). Main thread only.
    // Hands a pending polish's local text to its caller now (Return, Use Local, Force Stop).
    Q_INVOKABLE void skipCurrentCloudPolish();
    // Switches AI Polish on or off; switching on is refused while the month's allowance is used
    // up, switching off skips a pending polish.
    Q_INVOKABLE void setCloudCleanupEnabled(bool enabled);
    // Re-reads the allowance marker for the current UTC month and the account key.
    Q_INVOKABLE void refreshCloudCleanupQuotaState();
    // The AI Polish account key, as the key store holds it now (empty: none). Never logged.
    void setAccountKey(const QString& key);
    bool hasAccountKey() const { return !m_accountKey.isEmpty(); }

    // Model loading (AppStateModels.cpp). loadModel loads what is on disk and never downloads;
    // loadSelectedModel starts a load that downloads what is missing. A newer load supersedes an
    // older one; a load asked for during a recording runs after it.
    QCoro::Task<> loadModel();
    Q_INVOKABLE void loadSelectedModel();

    // Start-up wiring (AppStateStartup.cpp). configure stores the settings (which must outlive the
    // controller) and wires the shortcut, the devices and the desktop events, then loads the
    // selected model; only the first call acts.
    void configure(AppSettings& settings);
    // Copies the stored shortcut to the hotkey manager and registers it; true when registered.
    // A registration that works while the status says the shortcut is missing continues the
    // start-up: ready with a loaded model, else a load of the selected one. Every path that
    // registers the shortcut (a capture, Reset to Default, the poll, activation, wake, the panel)
    // comes through here.
    Q_INVOKABLE bool applyHotkeyFromSettings();
    Q_INVOKABLE void requestHotkeyPermissions();

    // Shortcut capture (AppStateStartup.cpp). While a capture is open the global shortcut stays
    // unregistered and nothing registers it (panel, activation, wake, the poll, a start's checks:
    // applyHotkeyFromSettings does nothing and returns false), and no recording starts. Opening
    // is refused, returning false, while a recording, its start or its stop runs
    // (canCaptureShortcut). After closing, the caller registers the stored shortcut again with
    // applyHotkeyFromSettings. Main thread.
    Q_INVOKABLE bool setShortcutCaptureActive(bool active);
    bool shortcutCaptureActive() const { return m_shortcutCaptureActive; }
    bool canCaptureShortcut() const { return !isDictationBusy(); }
    Q_INVOKABLE void requestMicrophonePermission();
    Q_INVOKABLE void refreshMicrophones();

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
    void takenShortcutNameChanged();
    void cloudPolishAvailabilityChanged();
    void shortcutCaptureActiveChanged();
    void canCaptureShortcutChanged();
    // A newly stored shortcut could not be registered because another application holds it; the
    // previous shortcut was stored and registered again instead (applyHotkeyFromSettings).
    void shortcutTaken(int keyCode, uint modifiers);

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
    void setLastTranscription(const QString& value);
    void setMicrophoneAuthorized(bool value);
    void setHotkeyReady(bool value);
    // After a registration: the stored shortcut's name when another application holds it.
    void updateTakenShortcutName(bool registered);
    void setTransitioning(bool value);
    void setStartingRecording(bool value);
    // Emits canCaptureShortcutChanged when the dictation's busy state changed.
    void updateCanCaptureShortcut();
    void setAvailableMicrophones(const QList<AudioDeviceHelper::InputDevice>& value);

    // Settings with the values that hold while none is stored.
    QString selectedModelId() const;
    bool settingOr(bool (AppSettings::*read)() const, bool fallback) const;
    // The stored value, none when empty or without settings.
    std::optional<QString> preferredMicrophone() const;
    std::optional<QString> preferredLanguage() const;

    // Null-tolerant uses of the optional components.
    void showOverlay();
    void hideOverlay();
    void resumeMediaIfPaused();
    MicrophoneAuthorization microphoneAuthorization() const;
    bool hasUsableInputDevice() const;
    void openSoundSettings();

    // --- The dictation cycle ---
    enum class RecordingPath { live, buffered };
    RecordingPath selectedPath() const;
    // A recording, a start or the end of one is under way.
    bool isDictationBusy() const;
    QCoro::Task<> runRecordingStart();
    QCoro::Task<bool> runRecordingPreflight();
    // Sets up capture on the selected path and waits until it runs or failed; `startLock` is
    // released before a failure's transient status.
    QCoro::Task<> beginRecording(AsyncMutex::Guard& startLock);
    QCoro::Task<> startBufferedCapture(std::uint64_t generation, AsyncMutex::Guard& startLock);
    QCoro::Task<> runLiveStartAttempts(std::uint64_t generation, std::optional<QString> language,
                                       std::optional<QString> microphone, bool removeFillers);
    WhisperRecognizer::StateCallback liveStateHandler(std::uint64_t generation, bool removeFillers);
    // Undoes the capture set-up after a failed start.
    void undoCaptureSetUp();
    void startRecordingTimer(std::uint64_t generation);
    QCoro::Task<> runRecordingTimer(CancellationToken token, std::uint64_t generation);
    void cancelRecordingTimer();
    // Waits for a start under way; false when it left no recording to end.
    QCoro::Task<bool> waitForStart();
    void finishStop();
    void finishCancel();
    // Runs a load that was asked for during the recording that just ended.
    void runPendingLoad();

    // --- Cloud polish (AppStatePolish.cpp) ---
    // On, with an account key, a service and the allowance not used up.
    bool isCloudPolishEnabled() const;
    // The polished text, or `text` when polishing is off, fails, is late or skipped. With
    // `showsProgress` the wait shows as `refining` with the running and processing flags (a
    // dictation's stop); without, nothing the user sees changes (a recovery while a recording
    // runs must leave that recording's state alone).
    QCoro::Task<QString> polishTranscriptIfEnabled(QString text, bool showsProgress = true);
    void handleCloudPolishCompletion(const CloudPolishSession::Completion& completion,
                                     bool showsCurrentDelivery, bool updatesCurrentAccounting);
    void markCloudCleanupQuotaReached();
    void showCloudCleanupFallback();
    QCoro::Task<> runCloudCleanupFeedbackTimer(CancellationToken token);
    void cancelCloudCleanupFeedback();
    void setIsCloudCleanupRunning(bool value);
    void setCloudCleanupQuotaReached(bool value);
    void setCloudCleanupFigures(std::optional<double> remainingUSD,
                                std::optional<double> allowanceUSD);
    QDateTime currentTime() const;

    // --- Model loading ---
    enum class LoadKind { fromDisk, withDownload };
    // Runs `kind` now, or after the recording when one is under way.
    bool deferLoadDuringRecording(LoadKind kind);
    QCoro::Task<> runModelLoad(LoadKind kind);
    QCoro::Task<> loadFromDisk(std::uint64_t generation, const ModelInfo& info);
    QCoro::Task<> loadWithDownload(std::uint64_t generation, const ModelInfo& info);
    QCoro::Task<> loadParakeet(std::uint64_t generation, const ModelInfo& info, bool repair,
                               bool fromDisk);
    QCoro::Task<bool> tryLoadWhisper(std::uint64_t generation, QString folder, QString name);
    QCoro::Task<> downloadWhisperModel(std::uint64_t generation, ModelInfo info);
    std::function<void(ParakeetLoadPhase)> parakeetPhaseHandler(std::uint64_t generation,
                                                                QString modelName);
    void applyParakeetLoadPhase(const ParakeetLoadPhase& phase, const QString& modelName,
                                std::uint64_t generation);
    void startSimulatedProgress(QString modelName, double from, double to,
                                std::uint64_t generation);
    QCoro::Task<> runSimulatedProgress(CancellationToken token, QString modelName, double from,
                                       double to, std::uint64_t generation);
    void stopSimulatedProgress();
    // A load's status, shown while `generation` is the newest load; it stays what readyStatus
    // shows while no model is loaded.
    void showLoadStatus(std::uint64_t generation, const AppStatus& status);
    void loadSucceeded(std::uint64_t generation, const QString& name);
    bool isCurrentLoad(std::uint64_t generation) const { return generation == m_loadGeneration; }
    void normalizeLanguageForSelectedModel(const QString& id);

    // --- Recovery ---
    void recoverInterruptedRecordings();
    QCoro::Task<> runRecovery();

    // --- Start-up wiring ---
    void setupPermissionObservers();
    void startAccessibilityPolling();
    QCoro::Task<> runAccessibilityPoll(CancellationToken token);
    void handleAccessibilityReady();
    // handleAccessibilityReady, when the status still says the shortcut is missing although it is
    // registered.
    void continueStartUpOnceShortcutWorks();
    void handlePermissionRefreshOnActivation();
    void handleSystemWake();
    void handleAudioDeviceChange();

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
    QString m_takenShortcutName;

    // Owned components.
    std::shared_ptr<TranscriptionEngine> m_transcriptionEngine;
    std::unique_ptr<GlobalShortcut> m_hotkeyManager;
    Clock& m_clock;
    std::unique_ptr<DeliveryPlatform> m_deliveryPlatform;
    std::unique_ptr<PasteManager> m_pasteManager;
    std::unique_ptr<MediaController> m_mediaController;
    std::unique_ptr<RecordingOverlay> m_overlay;
    std::unique_ptr<InputDeviceList> m_inputDevices;
    std::unique_ptr<MicrophoneAccess> m_microphoneAccess;
    std::unique_ptr<SystemNotifications> m_systemNotifications;
    std::unique_ptr<SoundSettingsLauncher> m_soundSettings;
    std::unique_ptr<QSettings> m_defaults;
    QPointer<AppSettings> m_settings;
    bool m_isConfigured = false;

    // Private state of the recording state machine.
    bool m_isTransitioning = false;     // a stop or cancel is in progress
    bool m_isStartingRecording = false; // the one start request in progress
    // Held by the start from its checks until its capture runs or failed; a stop or cancel
    // takes it to wait for the start.
    AsyncMutex m_startLock;
    // Cancels the waits between live start attempts when the recording is ended meanwhile.
    std::optional<CancellationSource> m_startWaits;
    // Advanced at each capture set-up; a step of a recording acts only while it is current.
    std::uint64_t m_recordingGeneration = 0;
    RecordingPath m_recordingPath = RecordingPath::buffered; // latched at the capture set-up
    bool m_captureFailed = false; // the current recording's capture never started
    std::optional<CancellationSource> m_recordingTimerTask;
    bool m_didPauseSystemAudio = false;
    std::optional<LoadKind> m_loadAfterRecording;
    std::uint64_t m_statusResetToken = 0;
    QString m_modelName; // display name of the loaded model

    // Model loading: one at a time, the newest request current.
    AsyncMutex m_loadLock;
    std::uint64_t m_loadGeneration = 0;
    // What readyStatus shows while no model is loaded: the outcome of the last load (its
    // download request or error), or its progress while it runs.
    std::optional<AppStatus> m_modelStatus;
    std::optional<CancellationSource> m_downloadProgressTask;
    bool m_didAttemptRecovery = false;

    // Start-up wiring.
    bool m_didStartAccessibilityPoll = false;
    bool m_shortcutCaptureActive = false;
    bool m_couldCaptureShortcut = true; // canCaptureShortcut() as last announced
    // The shortcut as last registered: kept when a new one is taken by another application.
    struct RegisteredShortcut {
        int keyCode;
        uint modifiers;
        bool operator==(const RegisteredShortcut&) const = default;
    };
    std::optional<RegisteredShortcut> m_registeredShortcut;
    CancellationSource m_lifetime; // cancels the controller's own timed waits at destruction
    // The timer that clears the cloud polish feedback line; kept after it was cancelled.
    std::optional<CancellationSource> m_cloudCleanupFeedbackTask;

    // Cloud polish.
    CloudCleanupCall m_cloudCleanup;
    QString m_cloudServiceUnavailableReason;
    std::function<QDateTime()> m_currentTime;
    QString m_accountKey;
    std::unique_ptr<CloudCleanupQuotaStore> m_cloudCleanupQuotaStore;
    std::unique_ptr<CloudPolishSession> m_cloudPolishSession;
    IdleMemoryRelease m_idleMemoryRelease;
    // The newest polish request (feedback belongs to it) and the newest one whose figures count.
    std::uint64_t m_cloudPolishGeneration = 0;
    std::uint64_t m_cloudPolishAccountingGeneration = 0;
    // The request that raised the running and processing flags; 0: none. Only it lowers them.
    std::uint64_t m_cloudPolishFlagsOwner = 0;
};

} // namespace parlino
