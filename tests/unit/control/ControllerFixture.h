#pragma once

#include "control/AppSettings.h"
#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "unit/control/AppStateTestAccess.h"

#include "fakes/FakeDeliveryPlatform.h"
#include "fakes/FakeHotkeyBackend.h"
#include "fakes/FakeMediaController.h"
#include "fakes/FakeRecordingOverlay.h"
#include "fakes/FakeSystemServices.h"
#include "fakes/FakeWhisperRecognizer.h"
#include "support/WaitFor.h"
#include "unit/speech/BatchEngineFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <optional>

namespace parlino::testing {

inline const QString parakeetV3 = QStringLiteral("parakeet-tdt-v3");
inline const QString parakeetV2 = QStringLiteral("parakeet-tdt-v2");
inline const QString whisperTurbo = QStringLiteral("whisper-large-v3-turbo");
inline const QString whisperLarge = QStringLiteral("whisper-large-v3");
inline const QString parakeetV3Name = QStringLiteral("Parakeet v3 - Multilingual");
inline const QString whisperTurboName = QStringLiteral("Whisper Large v3 Turbo - Live");
inline const QString whisperLargeName = QStringLiteral("Whisper Large v3 - Live");

inline AppStatus plain(AppStatus::Kind kind) {
    return AppStatus::plain(kind);
}

// The controller with every component on a fake, all recording into one CallLog on the fake
// clock: the engine on fake recorders, journals and recognizers (both paths), the shortcut on the
// recording keyboard backend, delivery, media, overlay and the desktop services. Settings and
// journals live in private XDG folders (QSettings caches per path, so each test has its own).
class ControllerOnFakes : public BatchEngineTest {
public:
    ControllerOnFakes() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        devices->setDevices({{QStringLiteral("mic-a")}}, QStringLiteral("mic-a"));
        engine = TranscriptionEngine::create(
            {clock, recorders.factory(), journals.factory(), devices,
             [this](const QString& folder) -> std::shared_ptr<WhisperRecognizer> {
                 calls->add("whisper.load " + QDir(folder).dirName().toStdString());
                 if (whisperLoadError)
                     throw Error(*whisperLoadError);
                 return whisper;
             },
             [this](QString variant, QString, std::function<void(double)> progress)
                 -> QCoro::Task<QString> { return fakeDownload(variant, progress); },
             models, [this](const QString&, const QString&) { return handPlacedWhisperModel; }});
    }

    ~ControllerOnFakes() override {
        state.reset();
        settle();
    }

    // A Whisper download: "download <variant>" at its start, the reported fractions a second
    // apart, "downloaded <variant>" at its end; a scripted error ends it instead.
    QCoro::Task<QString> fakeDownload(QString variant, std::function<void(double)> progress) {
        calls->add("download " + variant.toStdString());
        for (const double fraction : downloadFractions) {
            progress(fraction);
            co_await clock.sleep(std::chrono::seconds(1), {});
        }
        if (downloadError)
            throw Error(*downloadError);
        calls->add("downloaded " + variant.toStdString());
        co_return whisperFolder(variant);
    }

    // The engine's fakes, for test tables.
    FakeInputDevices& engineDevices() { return *devices; }
    FakeParakeetModelProvider& modelFiles() { return *models; }

    // A folder that exists, as a downloaded Whisper model's.
    QString whisperFolder(const QString& name) const {
        const QString folder = dataHome.path() + QStringLiteral("/Models/") + name;
        QDir().mkpath(folder);
        return folder;
    }

    AppSettings& makeSettings() {
        if (!settings)
            settings = std::make_unique<AppSettings>(QStringLiteral("en"));
        return *settings;
    }

    // A controller that is not configured yet.
    AppState& makeState() {
        auto backend = std::make_unique<FakeHotkeyBackend>();
        keyboard = backend.get();
        auto manager = std::make_unique<HotkeyManager>(std::move(backend));
        shortcut = manager.get();
        std::unique_ptr<RecordingOverlay> shownOverlay;
        if (makeOverlay) {
            shownOverlay = makeOverlay();
            overlay = nullptr;
        } else {
            auto overlayFake = std::make_unique<FakeRecordingOverlay>(calls);
            overlay = overlayFake.get();
            shownOverlay = std::move(overlayFake);
        }
        auto deviceList = std::make_unique<FakeInputDeviceList>(calls);
        deviceList->devices = {{1, QStringLiteral("mic-a"), QStringLiteral("Microphone A")}};
        deviceList->defaultDevice = 1;
        inputDevices = deviceList.get();
        auto access = std::make_unique<FakeMicrophoneAccess>(calls, clock);
        microphone = access.get();
        auto notificationsFake = std::make_unique<FakeSystemNotifications>();
        notifications = notificationsFake.get();
        auto launcher = std::make_unique<FakeSoundSettingsLauncher>(calls);
        soundSettings = launcher.get();
        auto deliveryFake = std::make_unique<FakeDeliveryPlatform>(calls);
        delivery = deliveryFake.get();
        auto mediaFake = std::make_unique<FakeMediaController>(calls);
        media = mediaFake.get();
        state = std::make_unique<AppState>(AppState::Components{
            .transcriptionEngine = engine,
            .hotkeyManager = std::move(manager),
            .deliveryPlatform = std::move(deliveryFake),
            .mediaController = std::move(mediaFake),
            .overlay = std::move(shownOverlay),
            .inputDevices = std::move(deviceList),
            .microphoneAccess = std::move(access),
            .systemNotifications = std::move(notificationsFake),
            .soundSettings = std::move(launcher),
            .clock = &clock,
            .cloudCleanup = cloudCleanup,
            .cloudServiceUnavailableReason = cloudServiceUnavailableReason,
            .currentTime = [this] { return wallClock; },
            .releaseFreedMemory = [this]() -> QCoro::Task<> {
                calls->add("memory.release");
                co_return;
            },
        });
        return *state;
    }

    // Configures a new controller with `modelId` selected and lets the first load finish; a
    // Whisper model is on disk for it.
    AppState& makeConfigured(const QString& modelId = parakeetV3) {
        auto& settingsRef = makeSettings();
        settingsRef.setSelectedModel(modelId);
        if (AppSettings::modelInfo(modelId)->engine == EngineType::whisper)
            settingsRef.setCachedPath(modelId, whisperFolder(modelId));
        auto& controller = makeState();
        controller.configure(settingsRef);
        runUntil([&] {
            return controller.status().kind() != AppStatus::Kind::starting &&
                   !isLoading(controller.status());
        });
        calls->restart();
        return controller;
    }

    static bool isLoading(const AppStatus& status) {
        return status.kind() == AppStatus::Kind::downloading ||
               status.kind() == AppStatus::Kind::loadingModel;
    }

    // Runs the loop and moves the clock from deadline to deadline until `done` holds; fails the
    // test when `limit` of fake time passes first, or when nothing is left to wait for on the
    // clock and the engine's threads bring no change within a few seconds.
    void runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::minutes(30)) {
        const auto end = clock.now() + limit;
        for (;;) {
            settle();
            if (done())
                return;
            auto delays = clock.remainingDelays();
            if (delays.empty()) {
                // Work still crossing the engine's threads, which settle() may not have seen.
                waitUntil(
                    [&] {
                        settle();
                        return done() || !clock.remainingDelays().empty();
                    },
                    std::chrono::seconds(5));
                if (done())
                    return;
                delays = clock.remainingDelays();
            }
            if (delays.empty() || clock.now() + delays.front() > end) {
                ADD_FAILURE() << "the condition was not reached";
                return;
            }
            clock.advance(delays.front());
        }
    }

    // Starts a recording and waits until capture runs.
    void startRecording() {
        state->startRecording();
        runUntil([this] { return state->isRecording() && !starting(); });
    }
    bool starting() const { return AppStateTestAccess::isStarting(*state); }

    // Runs an operation of the controller as a shortcut callback would: detached.
    void spawn(QCoro::Task<> task) { running.push_back(std::move(task)); }
    bool idle() const {
        return !state->isRecording() && !AppStateTestAccess::isTransitioning(*state) && !starting();
    }

    // Call log entries of the given kinds, without their times.
    std::vector<std::string> callsOf(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> matching;
        for (const auto& entry : calls->entries())
            for (const auto& prefix : prefixes)
                if (entry.rfind(prefix, 0) == 0) {
                    matching.push_back(entry.substr(0, entry.rfind('@')));
                    break;
                }
        return matching;
    }

    QTemporaryDir configHome;
    QTemporaryDir dataHome;
    std::shared_ptr<FakeWhisperRecognizer> whisper = std::make_shared<FakeWhisperRecognizer>();
    std::optional<QString> whisperLoadError;
    // Where the engine finds a Whisper model in place without a download, if anywhere.
    std::optional<QString> handPlacedWhisperModel;
    std::vector<double> downloadFractions;
    std::optional<QString> downloadError;

    // AI Polish: the clean-up call handed to the next controller (none: unavailable), and the
    // wall-clock time the controller sees.
    AppState::CloudCleanupCall cloudCleanup;
    QString cloudServiceUnavailableReason = QStringLiteral("No service in this test.");
    QDateTime wallClock = QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);

    // The overlay of the next controller; unset: a FakeRecordingOverlay (`overlay`).
    std::function<std::unique_ptr<RecordingOverlay>()> makeOverlay;

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppState> state;
    std::vector<QCoro::Task<>> running;
    FakeHotkeyBackend* keyboard = nullptr;
    HotkeyManager* shortcut = nullptr;
    FakeRecordingOverlay* overlay = nullptr; // null when makeOverlay made the overlay
    FakeInputDeviceList* inputDevices = nullptr;
    FakeMicrophoneAccess* microphone = nullptr;
    FakeSystemNotifications* notifications = nullptr;
    FakeSoundSettingsLauncher* soundSettings = nullptr;
    FakeDeliveryPlatform* delivery = nullptr;
    FakeMediaController* media = nullptr;
};

} // namespace parlino::testing
