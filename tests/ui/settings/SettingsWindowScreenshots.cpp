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
        SCOPED_TRACE(name.toStdString());
        if (!window->isOpen()) {
            window->open();
            ASSERT_TRUE(waitUntil([&] { return window->window()->isExposed(); }));
        }
        item("tabBar")->setProperty("currentIndex", tab);
        const char* pages[] = {"generalTab", "modelTab", "hotkeyTab"};
        // Scrolled to the end when asked for.
        QQuickItem* page = item(pages[tab]);
        const qreal end =
            std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
        page->setProperty("contentY", scrollToEnd ? end : 0);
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

} // namespace
