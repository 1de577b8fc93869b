#pragma once

#include "fakes/FakeSystemServices.h"
#include "ui/SettingsWindow.h"
#include "ui/overlay/OverlayTestSupport.h"
#include "ui/settings/FakeUpdateChecker.h"
#include "unit/ui/SettingsViewModelSupport.h"

#include <QQuickItem>
#include <QQuickView>

#include <memory>

namespace parlino::testing {

// The settings window over the controller on fakes, a settings store of its own, a fake update
// checker and a fake shortcut recorder; its outside operations are recorders.
class SettingsWindowTest : public SettingsTest {
protected:
    SettingsWindowTest()
        : soundSettings(calls) {}
    ~SettingsWindowTest() override { window.reset(); }

    void makeWindow(bool withRecorder = true) {
        SettingsOperations operations = recordingOperations();
        operations.soundSettings = &soundSettings;
        window = std::make_unique<SettingsWindow>(
            *state, *settings,
            SettingsWindow::Options{.operations = operations,
                                    .updateChecker = &updateChecker,
                                    .updateServerHost = QStringLiteral("releases.example.org"),
                                    .hotkeyRecorder = withRecorder ? &recorder : nullptr,
                                    .holdsInputFocus = [this](WId) { return windowHasFocus; },
                                    .clock = &clock});
    }

    QQuickItem* root() const { return window->window()->rootObject(); }
    QQuickItem* item(const char* name) const { return findItem(root(), QString::fromLatin1(name)); }
    // The item named `name` inside the item named `scope`.
    QQuickItem* item(const char* scope, const char* name) const {
        return findItem(item(scope), QString::fromLatin1(name));
    }
    // Whether the item shows: it and every ancestor are visible.
    bool shows(QQuickItem* found) const { return found && found->isVisible(); }

    FakeSoundSettingsLauncher soundSettings;
    FakeUpdateChecker updateChecker;
    std::unique_ptr<SettingsWindow> window;
    // What the focus check answers.
    bool windowHasFocus = true;
};

} // namespace parlino::testing
