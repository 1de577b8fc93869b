// Renders the settings window's tabs in their main states to PNG files over a dark desktop-like
// backdrop, for people to look at (scripts/screenshots.sh collects them). Parlino is put together
// as the application does it and each state is reached through the controller's and the window's
// own operations, so the pictures show the application's own texts. The checks make sure that
// each picture has the window's size and holds a drawn window; the object-tree tests are the
// assertions about content.
#include "ui/ApplicationOnFakes.h"
#include "ui/ModelTabViewModel.h"
#include "ui/ScreenshotSupport.h"
#include "ui/ShortcutTabViewModel.h"

#include <QQuickView>

#include <algorithm>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::HotkeyGrabResult;
using parlino::testing::findItem;
using parlino::testing::waitUntil;

namespace {

class SettingsWindowScreenshots : public parlino::testing::ApplicationOnFakes {
protected:
    parlino::SettingsWindow& window() { return windows->settingsWindow(); }
    QQuickItem* item(const char* name) {
        return findItem(window().window()->rootObject(), QString::fromLatin1(name));
    }

    void shoot(int tab, const QString& name, bool scrollToEnd = false) {
        shootAt(tab, name, scrollToEnd ? -1 : 0);
    }
    // The window as "Settings…" opens it, on `tab` scrolled to `contentY` (to the end when it is
    // negative), once its fade-in and transitions have ended.
    void shootAt(int tab, const QString& name, qreal contentY) {
        SCOPED_TRACE(name.toStdString());
        if (!window().isOpen()) {
            window().open();
            ASSERT_TRUE(waitUntil([&] { return window().window()->isExposed(); }));
        }
        item("tabBar")->setProperty("currentIndex", tab);
        const char* pages[] = {"generalTab", "modelTab", "hotkeyTab"};
        QQuickItem* page = item(pages[tab]);
        const qreal end =
            std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
        page->setProperty("contentY", contentY < 0 ? end : std::min(contentY, end));
        waitUntil([] { return false; }, 600ms);
        const QImage image = window().window()->grabWindow();
        ASSERT_TRUE(parlino::testing::hasContent(image));
        EXPECT_EQ(image.width(), qRound(560 * window().window()->devicePixelRatio()));
        EXPECT_EQ(image.height(), qRound(520 * window().window()->devicePixelRatio()));
        parlino::testing::saveScreenshot(parlino::testing::onBackdrop(image),
                                         parlino::testing::screenshotDir("settings"), name);
    }
};

TEST_F(SettingsWindowScreenshots, EachTab) {
    launch();
    announceNewerRelease();

    shoot(0, QStringLiteral("settings-general.png"));
    shoot(0, QStringLiteral("settings-general-lower.png"), true);
    shoot(1, QStringLiteral("settings-model.png"));

    // The model picker's menu, open.
    auto* box = item("modelPicker")->property("comboBox").value<QObject*>();
    ASSERT_NE(box, nullptr);
    QMetaObject::invokeMethod(box->property("popup").value<QObject*>(), "open");
    shoot(1, QStringLiteral("settings-model-menu.png"));
    QMetaObject::invokeMethod(box->property("popup").value<QObject*>(), "close");

    // Another model chosen in the picker downloads after "Download and Activate".
    downloadFractions = {0.08, 0.21, 0.42, 0.63, 0.85};
    const QVariantList models = window().modelTab()->modelOptions();
    const auto turbo = std::find_if(models.begin(), models.end(), [](const QVariant& model) {
        return model.toMap().value(QStringLiteral("id")) == parlino::testing::whisperTurbo;
    });
    ASSERT_NE(turbo, models.end());
    ASSERT_TRUE(window().modelTab()->chooseModel(int(turbo - models.begin())));
    runUntil([this] { return !isLoading(state->status()); });
    window().modelTab()->downloadAndActivate();
    runUntil([this] { return state->status().progress() >= 0.42; });
    shoot(1, QStringLiteral("settings-model-downloading.png"));
    runUntil([this] { return !isLoading(state->status()); });

    shoot(2, QStringLiteral("settings-shortcut.png"));
    window().shortcutTab()->startCapture();
    hotkeyRecorder.pressModifiers(0x40000 | 0x20000);
    settle();
    shoot(2, QStringLiteral("settings-shortcut-capturing.png"));
}

// The window manager holds Alt+Space, and this build names no release server.
TEST_F(SettingsWindowScreenshots, ShortcutTakenAndNoUpdateChecks) {
    canCheckForUpdates = false;
    launch({.grab = HotkeyGrabResult::taken});
    shoot(2, QStringLiteral("settings-shortcut-taken.png"));
    shoot(0, QStringLiteral("settings-general-no-updates.png"), true);
    // The App Behavior card's captions: pausing media and the paste method.
    QQuickItem* pause = item("pauseSystemAudioToggle");
    ASSERT_NE(pause, nullptr);
    shootAt(0, QStringLiteral("settings-general-behavior.png"),
            pause->mapToItem(item("generalTab")->property("contentItem").value<QQuickItem*>(),
                             QPointF(0, 0))
                    .y() -
                120);

    // Another shortcut is captured and works; "Reset to Default" onto the held Alt+Space
    // reports it.
    keyboard->grabResult = HotkeyGrabResult::grabbed;
    keyboard->heldElsewhere.insert({49, 0x80000});
    window().shortcutTab()->startCapture();
    hotkeyRecorder.pressKey(2, 0x40000 | 0x20000);
    settle();
    ASSERT_TRUE(state->hotkeyReady());
    window().shortcutTab()->resetToDefault();
    settle();
    shoot(2, QStringLiteral("settings-shortcut-reset-taken.png"));
}

} // namespace
