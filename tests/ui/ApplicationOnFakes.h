#pragma once

#include "app/ApplicationWindows.h"
#include "app/UpdateCard.h"
#include "app/X11RecordingOverlay.h"
#include "app/X11Workspaces.h"
#include "app/update/AppUpdateChecker.h"
#include "app/update/UrlOpener.h"
#include "cloud/AccountKeyStore.h"
#include "cloud/CloudCleanupError.h"
#include "cloud/CloudCleanupResult.h"
#include "cloud/CloudServiceConfig.h"
#include "common/SettingsFile.h"
#include "fakes/FakeHotkeyRecorder.h"
#include "https/LoopbackHttpsServer.h"
#include "support/WaitFor.h"
#include "ui/BrandInfo.h"
#include "ui/overlay/OverlayTestSupport.h"
#include "unit/control/ControllerFixture.h"

#include <QCoro/QCoroTask>

#include <QCursor>
#include <QQuickView>
#include <QSettings>
#include <QVersionNumber>

#include <memory>

namespace parlino::testing {

// Opens nothing: the desktop's browser has no part in a picture.
class IgnoringUrlOpener final : public UrlOpener {
public:
    void open(const QUrl&) override {}
};

// What the desktop's fakes answer at a launch.
struct DesktopOnFakes {
    HotkeyGrabResult grab = HotkeyGrabResult::grabbed;
    MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized;
    bool hasMicrophone = true;
    bool onboardingCompleted = true;
};

// Parlino put together as the application does it: the controller with its recording overlay
// (the X11 panel), the windows through ApplicationWindows, the real update checker (against a
// loopback release server) and the real account key store (the test services' keyring). Fakes
// stand in only where the desktop cannot take part: the recognizers and model downloads, the
// microphone and sound server, the keyboard grab and the clock the controller waits on. Every
// state is reached through the controller's own operations, so the views show the application's
// own texts.
class ApplicationOnFakes : public ControllerOnFakes {
public:
    ApplicationOnFakes() {
        nameApplication();
        makeOverlay = [this] {
            RecordingOverlayPanel::Options options = x11RecordingOverlayOptions();
            options.clock = &clock;
            auto panel = std::make_unique<RecordingOverlayPanel>(std::move(options));
            overlayPanel = panel.get();
            return panel;
        };
        // A build without an AI Polish service, until a test gives the controller one.
        cloudServiceUnavailableReason =
            describeAvailability(CloudServiceConfig::Availability::noServiceAddress);
        QCursor::setPos(0, 0); // no hover effects or tooltips in the pictures
    }
    ~ApplicationOnFakes() override { quit(); }

    using Desktop = DesktopOnFakes;

    // A launch: the controller on the desktop's fakes, its windows, and the start-up of the main
    // loop's first turn (which opens the welcome window while onboarding is unfinished) with the
    // account key from the keyring; returns once the first model load has ended.
    void launch(const Desktop& desktop = {}) {
        makeSettings().setHasCompletedOnboarding(desktop.onboardingCompleted);
        makeState();
        keyboard->grabResult = desktop.grab;
        microphone->current = desktop.microphone;
        inputDevices->devices = {};
        inputDevices->defaultDevice = std::nullopt;
        if (desktop.hasMicrophone) {
            inputDevices->defaultDevice = 1;
            inputDevices->devices = {
                {1, QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"),
                 QStringLiteral("Built-in Audio Analog Stereo")},
                {2, QStringLiteral("alsa_input.usb-Blue_Yeti-00.analog-stereo"),
                 QStringLiteral("Yeti Stereo Microphone")}};
        }
        updateChecker =
            std::make_unique<AppUpdateChecker>(*updateStore, urlOpener, updateOptions());
        updateCard = makeUpdateCard(*updateChecker);
        windows = std::make_unique<ApplicationWindows>(
            *state, *settings,
            ApplicationWindows::Services{.soundSettings = soundSettings,
                                         .updateChecker = updateChecker.get(),
                                         .updateCard = updateCard.get(),
                                         .updateServerHost = updateServerHost,
                                         .accountKeys = &accountKeys,
                                         .hotkeyRecorder = &hotkeyRecorder,
                                         .holdsInputFocus = [](WId) { return true; },
                                         .clock = &clock,
                                         .cursorPosition = [] { return QPoint(640, 10); },
                                         .bringToCurrentWorkspace = bringToCurrentWorkspace});
        windows->start();
        state->setAccountKey(QCoro::waitFor(accountKeys.load()));
        runUntil([this] {
            return !starting() && !isLoading(state->status()) &&
                   state->status().kind() != AppStatus::Kind::starting;
        });
    }

    // Parlino quits: its windows close and the controller ends; the settings stay for the next
    // launch.
    void quit() {
        recognizer().release();
        windows.reset();
        updateCard.reset();
        updateChecker.reset();
        state.reset();
        overlayPanel = nullptr;
        settle();
    }

    // A release newer than this build, as the release server announces it; the next check finds
    // it.
    void announceNewerRelease() {
        const QVersionNumber running = QVersionNumber::fromString(BrandInfo::projectVersion());
        newerVersion =
            QVersionNumber(running.majorVersion(), running.minorVersion() + 1, 0).toString();
        releaseServer.enqueue({200,
                               "OK",
                               {{"Content-Type", "application/json"}},
                               QStringLiteral(R"({"version":"%1","download_url":)"
                                              R"("https://releases.example.org/latest",)"
                                              R"("release_notes_url":)"
                                              R"("https://releases.example.org/notes"})")
                                   .arg(newerVersion)
                                   .toUtf8()});
        QCoro::waitFor(updateChecker->checkForUpdates(false));
    }

    // One dictation of `text`: the shortcut starts a recording, two seconds of speech, the
    // shortcut stops it; returns once the text is delivered.
    void dictate(const QString& text) {
        recognizer().queueText(text);
        startRecording();
        advance(std::chrono::seconds(2));
        spawn(state->stopRecordingAndPaste());
        runUntil([this] { return idle(); });
    }

    // The tray panel as a click on an icon at `trayIcon` opens it, grabbed once its fade-in and
    // the cards' transitions have ended, and closed again; a null image when it never showed.
    // The panel closes when it loses the focus, as a popup does, and on a bare X server a window
    // of an earlier picture can still take the focus back in the panel's first moments; the grab
    // of a closed panel would show its surface without content, so such a picture is taken again.
    QImage grabPanel(const QRect& trayIcon) {
        MenuBarPanel& panel = windows->panel();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            panel.open(trayIcon);
            if (!waitUntil([&] { return panel.window()->isExposed(); }))
                return {};
            waitUntil([] { return false; }, std::chrono::milliseconds(600));
            if (panel.isOpen()) {
                QImage image = panel.window()->grabWindow();
                panel.close();
                return image;
            }
            qInfo("The panel lost the focus before its picture was taken (attempt %d)", attempt);
        }
        return {};
    }

    // Speech levels as the microphone's recorder reports them, a voice rising and falling.
    void speak() {
        std::vector<float> levels;
        for (int i = 0; i < 40; ++i)
            levels.push_back(float(0.5 + 0.45 * std::sin(i * 0.55)) * (i % 7 == 0 ? 0.3f : 1.0f));
        const auto recorder = recorders.recorder(int(recorders.creations().size()));
        if (recorder && recorder->energyCallback())
            recorder->energyCallback()(levels);
        settle();
    }

    // The AI Polish service: answers two seconds later on the clock with the text polished and
    // $4.50 of the $5 monthly allowance left, or, once `allowanceUsedUp`, with the rejection the
    // service gives when the month's allowance is used up.
    QCoro::Task<CloudCleanupResult> answerLater(QString text) {
        co_await clock.sleep(std::chrono::seconds(2), {});
        if (allowanceUsedUp)
            throw CloudCleanupError::rejected(QStringLiteral("monthly_allowance_reached"),
                                              QStringLiteral("The monthly allowance is used up."));
        co_return CloudCleanupResult{.text = text, .remainingUSD = 4.5, .monthlyAllowanceUSD = 5.0};
    }

    // Runs the loop without waiting for the engine's workers (a held recognition keeps one of
    // them busy) until `done` holds, moving the clock to the deadlines of short waits (a stop's
    // last audio), never to the recording's limit.
    bool waitWhileHeld(const std::function<bool()>& done) {
        return waitUntil([&] {
            const auto delays = clock.remainingDelays();
            if (!done() && !delays.empty() && delays.front() < std::chrono::minutes(1))
                clock.advance(delays.front());
            return done();
        });
    }

    // The release server the update checker asks, and the host the idle update sentence names.
    UpdateCheckerOptions updateOptions() const {
        UpdateCheckerOptions options = UpdateCheckerOptions::fromEnvironment();
        options.manifestURL =
            canCheckForUpdates
                ? QUrl(releaseServer.baseUrl().toString() + QStringLiteral("/latest.json"))
                : QUrl();
        return options;
    }

    bool allowanceUsedUp = false;
    // Whether this build names a release server.
    bool canCheckForUpdates = true;
    QString updateServerHost = QStringLiteral("releases.example.org");
    QString newerVersion;
    LoopbackHttpsServer releaseServer;
    IgnoringUrlOpener urlOpener;
    std::unique_ptr<QSettings> updateStore = settingsfile::open();
    std::unique_ptr<AppUpdateChecker> updateChecker;
    std::unique_ptr<UpdateCardViewModel> updateCard;
    AccountKeyStore accountKeys;
    FakeHotkeyRecorder hotkeyRecorder;
    std::unique_ptr<ApplicationWindows> windows;
    RecordingOverlayPanel* overlayPanel = nullptr; // owned by the controller
};

} // namespace parlino::testing
