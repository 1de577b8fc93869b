#pragma once

#include "control/AppSettings.h"
#include "fakes/FakeHotkeyRecorder.h"
#include "fakes/FakeSystemServices.h"
#include "ui/ControllerTest.h"
#include "ui/SettingsOperations.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace parlino::testing {

// The controller on fakes (with a device list the test edits), a settings store of its own, and
// the settings window's outside operations as recorders that log their calls in order.
class SettingsTest : public ControllerTest {
protected:
    SettingsTest() {
        auto devices = std::make_unique<FakeInputDeviceList>(calls);
        deviceList = devices.get();
        auto backend = std::make_unique<FakeHotkeyBackend>();
        keyboard = backend.get();
        state = std::make_unique<AppState>(AppState::Components{
            .transcriptionEngine = engine,
            .hotkeyManager = std::make_unique<HotkeyManager>(std::move(backend)),
            .deliveryPlatform = std::make_unique<FakeDeliveryPlatform>(calls),
            .inputDevices = std::move(devices),
            .clock = &clock});
        settings = std::make_unique<AppSettings>(QStringLiteral("en"));
    }
    ~SettingsTest() override { state.reset(); }

    SettingsOperations recordingOperations() {
        return {
            .applyHotkeyFromSettings =
                [this] {
                    operationLog << QStringLiteral("apply %1/%2")
                                        .arg(settings->hotkeyKeyCode())
                                        .arg(settings->hotkeyModifiers(), 0, 16);
                    return grabResults.empty() ? HotkeyGrabResult::grabbed : takeFirstGrabResult();
                },
            .requestHotkeyPermissions =
                [this] {
                    operationLog << QStringLiteral("requestPermissions");
                    return grabResults.empty() ? HotkeyGrabResult::grabbed : takeFirstGrabResult();
                },
            .refreshMicrophones =
                [this] {
                    operationLog << QStringLiteral("refreshMicrophones");
                    state->refreshMicrophones();
                },
            .loadModel = [this] { operationLog << QStringLiteral("loadModel"); },
            .loadSelectedModel = [this] { operationLog << QStringLiteral("loadSelectedModel"); },
            .setShortcutCaptureActive =
                [this](bool active) {
                    operationLog << QStringLiteral("captureActive %1").arg(active);
                    return state->setShortcutCaptureActive(active);
                },
            .shortcutRefusal = [this](int keyCode,
                                      std::uint32_t modifiers) -> std::optional<QString> {
                if (keyCode == refusedKeyCode && modifiers == 0)
                    return refusalMessage;
                return std::nullopt;
            },
        };
    }

    HotkeyGrabResult takeFirstGrabResult() {
        const HotkeyGrabResult result = grabResults.front();
        grabResults.erase(grabResults.begin());
        return result;
    }

    void setRecording(bool recording) {
        AppStateTestAccess::setRecording(*state, recording, false);
        AppStateTestAccess::setStatus(*state, recording
                                                  ? AppStatus::plain(AppStatus::Kind::recording)
                                                  : AppStatus::ready(QStringLiteral("Whisper")));
    }

    // From now on another application holds the combination (`keyCode` held with `modifiers`)
    // when the controller registers the stored shortcut.
    void holdElsewhere(std::uint16_t keyCode, std::uint64_t modifiers) {
        AppStateTestAccess::useSettings(*state, *settings);
        keyboard->heldElsewhere.insert({keyCode, modifiers});
    }

    std::unique_ptr<AppSettings> settings;
    FakeInputDeviceList* deviceList = nullptr;
    QStringList operationLog;
    // The outcomes of the next registrations, in order; then every registration succeeds.
    std::vector<HotkeyGrabResult> grabResults;
    // A bare key (no modifiers) that the shortcut rules refuse, with their message.
    int refusedKeyCode = 53; // Escape
    QString refusalMessage = QStringLiteral("Escape cancels a recording; choose another key.");
    FakeHotkeyRecorder recorder;
};

} // namespace parlino::testing
