#pragma once

#include "control/AppState.h"
#include "control/HotkeyManager.h"
#include "fakes/FakeDeliveryPlatform.h"
#include "fakes/FakeHotkeyBackend.h"
#include "unit/control/AppStateTestAccess.h"
#include "unit/speech/EngineTestFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace parlino::testing {

// The controller on fakes (engine, shortcut, fake clock) with a settings folder of its own, for
// the views that observe it.
class ControllerTest : public EngineTest {
protected:
    ControllerTest() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
        auto backend = std::make_unique<FakeHotkeyBackend>();
        keyboard = backend.get();
        state = std::make_unique<AppState>(AppState::Components{
            .transcriptionEngine = engine,
            .hotkeyManager = std::make_unique<HotkeyManager>(std::move(backend)),
            .deliveryPlatform = std::make_unique<FakeDeliveryPlatform>(calls),
            .clock = &clock});
    }
    ~ControllerTest() override { state.reset(); }

    void setStatus(AppStatus::Kind kind) {
        AppStateTestAccess::setStatus(*state, AppStatus::plain(kind));
    }

    QTemporaryDir configHome;
    std::unique_ptr<AppState> state;
    FakeHotkeyBackend* keyboard = nullptr; // owned by the controller's shortcut
};

} // namespace parlino::testing
