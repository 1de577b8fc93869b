// Renders the settings window's tabs in their main states to PNG files over a dark desktop-like
// backdrop, for people to look at (scripts/screenshots.sh collects them). The checks make sure
// that each picture has the window's size and holds a drawn window; the object-tree tests are the
// assertions about content.
#include "support/WaitFor.h"
#include "ui/ScreenshotSupport.h"
#include "ui/ShortcutTabViewModel.h"
#include "ui/settings/SettingsWindowTestSupport.h"

#include <QQuickView>

#include <algorithm>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using parlino::AppStateTestAccess;
using parlino::AppStatus;
using parlino::testing::waitUntil;

namespace {

class SettingsWindowScreenshots : public parlino::testing::SettingsWindowTest {
protected:
    void shoot(int tab, const QString& name, bool scrollToEnd = false) {
        shootAt(tab, name, scrollToEnd ? -1 : 0);
    }
    // Scrolled to `contentY`, or to the end when it is negative.
    void shootAt(int tab, const QString& name, qreal contentY) {
        SCOPED_TRACE(name.toStdString());
        if (!window->isOpen()) {
            window->open();
            ASSERT_TRUE(waitUntil([&] { return window->window()->isExposed(); }));
        }
        item("tabBar")->setProperty("currentIndex", tab);
        const char* pages[] = {"generalTab", "modelTab", "hotkeyTab"};
        QQuickItem* page = item(pages[tab]);
        const qreal end =
            std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
        page->setProperty("contentY", contentY < 0 ? end : std::min(contentY, end));
        waitUntil([] { return false; }, 600ms); // the fade-in and transitions end
        const QImage image = window->window()->grabWindow();
        ASSERT_TRUE(parlino::testing::hasContent(image));
        EXPECT_EQ(image.width(), qRound(560 * window->window()->devicePixelRatio()));
        EXPECT_EQ(image.height(), qRound(520 * window->window()->devicePixelRatio()));
        parlino::testing::saveScreenshot(parlino::testing::onBackdrop(image),
                                         parlino::testing::screenshotDir("settings"), name);
    }
};

TEST_F(SettingsWindowScreenshots, EachTab) {
    deviceList->devices = {{1, QStringLiteral("usb"), QStringLiteral("USB Microphone")}};
    state->refreshMicrophones();
    settings->setSelectedModel(QStringLiteral("parakeet-tdt-v3"));
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Parakeet v3 - Multilingual"));
    updateChecker.setState(QStringLiteral("available"), QStringLiteral("1.2.0"));
    makeWindow();

    shoot(0, QStringLiteral("settings-general.png"));
    shoot(0, QStringLiteral("settings-general-lower.png"), true);
    shoot(1, QStringLiteral("settings-model.png"));

    // The model picker's menu, open.
    auto* box = item("modelPicker")->property("comboBox").value<QObject*>();
    ASSERT_NE(box, nullptr);
    QMetaObject::invokeMethod(box->property("popup").value<QObject*>(), "open");
    shoot(1, QStringLiteral("settings-model-menu.png"));
    QMetaObject::invokeMethod(box->property("popup").value<QObject*>(), "close");

    AppStateTestAccess::setStatus(*state,
                                  AppStatus::downloading("Whisper Large v3 Turbo - Live", 0.42));
    settings->setSelectedModel(QStringLiteral("whisper-large-v3-turbo"));
    shoot(1, QStringLiteral("settings-model-downloading.png"));

    shoot(2, QStringLiteral("settings-shortcut.png"));
    window->shortcutTab()->startCapture();
    recorder.pressModifiers(0x40000 | 0x20000);
    settle();
    shoot(2, QStringLiteral("settings-shortcut-capturing.png"));
}

// The window manager holds Alt+Space, and this build names no release manifest.
TEST_F(SettingsWindowScreenshots, ShortcutTakenAndNoUpdateChecks) {
    holdElsewhere(49, 0x80000);
    ASSERT_FALSE(state->applyHotkeyFromSettings());
    updateChecker.canCheck = false;
    makeWindow();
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

    // Another shortcut works; "Reset to Default" onto the held Alt+Space reports it.
    settings->setHotkeyKeyCode(2);
    settings->setHotkeyModifiers(0x40000 | 0x20000);
    ASSERT_TRUE(state->applyHotkeyFromSettings());
    grabResults = {parlino::HotkeyGrabResult::taken};
    window->shortcutTab()->resetToDefault();
    shoot(2, QStringLiteral("settings-shortcut-reset-taken.png"));
}

} // namespace
