/*
 * Test helpers for the tray panel. FakeSoundSettings reports whatever availability a test sets and
 * counts each open. PanelTest builds a MenuBarPanel on the controller's current state, giving it
 * operations that only increment counters in one Calls record. The update card's two buttons count
 * into the same record, so a test opens the panel, drives a control and compares exact counts.
 * grabResult decides what the permission request returns, and it is read each time the request is
 * made.
 */
#pragma once

#include "control/SystemServices.h"
#include "ui/MenuBarPanel.h"
#include "ui/MenuBarViewModel.h"
#include "ui/UpdateCardViewModel.h"
#include "ui/overlay/OverlayTestSupport.h"

#include <QQuickView>

#include <memory>

namespace parlino::testing {

// The desktop's sound settings program, as a recorder.
class FakeSoundSettings final : public SoundSettingsLauncher {
public:
    bool isAvailable() const override { return available; }
    // Counts every attempt, including attempts made while unavailable, and then reports failure.
    bool open() override {
        ++opened;
        return available;
    }
    bool available = true;
    int opened = 0;
};

// The controller on fakes with a tray panel whose outside operations are recorders.
class PanelTest : public ControllerTest {
protected:
    // One counter per outside operation. Tests assert exact values, such as 1 after a single
    // click, so one call too many shows up.
    struct Calls {
        int loadSelectedModel = 0;
        int requestHotkeyPermissions = 0;
        int refreshMicrophones = 0;
        int applyHotkeyFromSettings = 0;
        int openSettingsWindow = 0;
        int openSupport = 0;
        int quit = 0;
        int openDownload = 0;
        int openReleaseNotes = 0;
    };

    // The lambdas capture this, so the operations are valid only while the fixture lives, and any
    // panel built from them must be destroyed first. Operations not named here keep their default
    // values.
    MenuBarPanelOperations recordingOperations() {
        return {
            .loadSelectedModel = [this] { ++calls.loadSelectedModel; },
            .requestHotkeyPermissions =
                [this] {
                    // grabResult is read when the request runs rather than when the operations are
                    // built, so a test can change it after the panel exists.
                    ++calls.requestHotkeyPermissions;
                    return grabResult;
                },
            .refreshMicrophones = [this] { ++calls.refreshMicrophones; },
            .applyHotkeyFromSettings = [this] { ++calls.applyHotkeyFromSettings; },
            .soundSettings = &soundSettings,
            .openSettingsWindow = [this] { ++calls.openSettingsWindow; },
            .openSupport = [this] { ++calls.openSupport; },
            .quit = [this] { ++calls.quit; },
        };
    }

    // A panel on the controller in its current state, built now.
    std::unique_ptr<MenuBarPanel>
    makePanel(MenuBarPanel::Placement placement = MenuBarPanel::Placement::trayPanel) {
        // The panel keeps the addresses of updateCard and clock, so both must outlive it. The
        // cursor is fixed at (640, 10), so placement never depends on the real pointer.
        return std::make_unique<MenuBarPanel>(
            *state, MenuBarPanel::Options{.placement = placement,
                                          .operations = recordingOperations(),
                                          .updateCard = &updateCard,
                                          .clock = &clock,
                                          .cursorPosition = [] { return QPoint(640, 10); }});
    }

    Calls calls;
    // Hidden until a test gives it a release.
    UpdateCardViewModel updateCard{{.openDownload = [this] { ++calls.openDownload; },
                                    .openReleaseNotes = [this] { ++calls.openReleaseNotes; }}};
    // Defaults to success; a test sets another result to reach the refusal path.
    HotkeyGrabResult grabResult = HotkeyGrabResult::grabbed;
    FakeSoundSettings soundSettings;
};

} // namespace parlino::testing
