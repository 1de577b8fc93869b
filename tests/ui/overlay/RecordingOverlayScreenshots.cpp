// Renders the recording overlay in each of its states, the logo mark and the tray icons to PNG
// files, each over a dark desktop-like backdrop, for people to look at. The overlay is the one the
// controller shows, put together as the application does it and driven through a dictation. The
// checks only make sure that something was drawn; the object-tree tests are the assertions about
// content.
#include "app/TrayIconImage.h"
#include "support/WaitFor.h"
#include "ui/ApplicationOnFakes.h"
#include "ui/RecordingOverlayPanel.h"
#include "ui/ScreenshotSupport.h"
#include "ui/UiQml.h"

#include <QCursor>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gmock/gmock.h>

#include <cmath>

using namespace std::chrono_literals;
using parlino::AppSettings;
using parlino::AppStatus;
using parlino::testing::waitUntil;

namespace {

using parlino::testing::hasContent;
using parlino::testing::onBackdrop;

void save(const QImage& image, const QString& name) {
    parlino::testing::saveScreenshot(image, parlino::testing::screenshotDir("overlay"), name);
}

class RecordingOverlayScreenshots : public parlino::testing::ApplicationOnFakes {
protected:
    // The overlay the controller shows, once its fade-in has ended.
    QImage grab() {
        if (!waitUntil([&] {
                return overlayPanel && overlayPanel->window() &&
                       overlayPanel->window()->isExposed();
            })) {
            ADD_FAILURE() << "the overlay did not show";
            return QImage();
        }
        waitUntil([] { return false; }, 700ms);
        return overlayPanel->window()->grabWindow();
    }
    void shoot(const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = grab();
        EXPECT_TRUE(hasContent(image));
        save(image, QString(name).replace(".png", "-raw.png"));
        save(onBackdrop(image), name);
    }
    // A dictation of a minute and 23 seconds, still recording.
    void recordAMinute() {
        startRecording();
        advance(83s);
        speak();
    }
};

TEST_F(RecordingOverlayScreenshots, Recording) {
    launch();
    recordAMinute();
    shoot(QStringLiteral("overlay-recording.png"));
    spawn(state->cancelRecording());
    runUntil([this] { return idle(); });
}

// A live model shows the words as they are recognised.
TEST_F(RecordingOverlayScreenshots, RecordingWithLiveText) {
    AppSettings& settings = makeSettings();
    settings.setSelectedModel(parlino::testing::whisperTurbo);
    settings.setCachedPath(parlino::testing::whisperTurbo,
                           whisperFolder(parlino::testing::whisperTurbo));
    launch();
    startRecording();
    advance(83s);
    ASSERT_FALSE(whisper->made().empty());
    std::vector<float> energy;
    for (int i = 0; i < 40; ++i)
        energy.push_back(float(0.5 + 0.45 * std::sin(i * 0.55)) * (i % 7 == 0 ? 0.3f : 1.0f));
    whisper->made().back().onStateChange(
        {{QStringLiteral("So the quarterly numbers look better than we expected")},
         {QStringLiteral("and I think we should")},
         energy});
    settle();
    shoot(QStringLiteral("overlay-recording-live-text.png"));
    spawn(state->cancelRecording());
    runUntil([this] { return idle(); });
}

// With AI Polish on, the overlay stays through the stop: while the recording is recognised, then
// while the polish runs (offering the local text meanwhile).
TEST_F(RecordingOverlayScreenshots, FinishingAndPolishing) {
    cloudCleanup = [this](QString text, QString, QString) { return answerLater(text); };
    launch();
    state->setAccountKey(QStringLiteral("acct-91b2-view-secret"));
    state->setCloudCleanupEnabled(true);
    recordAMinute();

    recognizer().queueText(QStringLiteral("So the quarterly numbers look better than expected."));
    recognizer().holdNextCall();
    spawn(state->stopRecordingAndPaste());
    ASSERT_TRUE(waitWhileHeld([this] { return !recognizer().calls().empty(); }));
    shoot(QStringLiteral("overlay-finishing.png"));
    recognizer().release();

    runUntil([this] { return state->status().kind() == AppStatus::Kind::refining; });
    shoot(QStringLiteral("overlay-refining.png"));

    // Hovering Use Local shows its tooltip.
    QQuickItem* button =
        parlino::testing::findItem(overlayPanel->window()->rootObject(), "useLocalButton");
    ASSERT_NE(button, nullptr);
    QCursor::setPos(
        button->mapToGlobal(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    waitUntil([] { return false; }, 1200ms);
    save(onBackdrop(overlayPanel->window()->grabWindow()),
         QStringLiteral("overlay-refining-tooltip.png"));
    QCursor::setPos(0, 0);
    runUntil([this] { return idle(); });
}

TEST_F(RecordingOverlayScreenshots, LogoMarks) {
    parlino::registerUiQmlTypes();
    QQmlEngine engine;
    for (const bool active : {false, true}) {
        QQuickView view(&engine, nullptr);
        view.setColor(QColor(0x1a, 0x1f, 0x29));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties({{"size", 96}, {"isActive", active}});
        view.setSource(parlino::uiQmlUrl(QStringLiteral("LogoMark.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        // Room for the glow around the mark.
        view.rootObject()->setPosition(QPointF(40, 30));
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.resize(176, 176);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.isExposed(); }));
        waitUntil([] { return false; }, 500ms);
        const QImage image = view.grabWindow();
        EXPECT_TRUE(hasContent(image));
        save(image,
             active ? QStringLiteral("logo-mark-active.png") : QStringLiteral("logo-mark.png"));
    }
}

TEST_F(RecordingOverlayScreenshots, TrayIcons) {
    // Both variants at 1×, 2× and at 4× for a close look, on a dark and a light panel; one row
    // per theme text colour (the idle icon's colour), the one that suits the panel and the one
    // that does not.
    const QColor lightThemeText(0x2e, 0x34, 0x36);
    const QColor darkThemeText(0xee, 0xee, 0xec);
    const struct {
        const char* name;
        QColor panel;
    } panels[] = {{"dark", QColor(0x2b, 0x2b, 0x2b)}, {"light", QColor(0xf2, 0xf2, 0xf2)}};
    for (const auto& p : panels) {
        // Per variant: 1×, 2× and 4× side by side with gaps of 6, 6 and 10; rows 8 apart.
        QImage strip(2 * (18 + 36 + 72 + 22) + 16, 2 * 18 * 4 + 24,
                     QImage::Format_ARGB32_Premultiplied);
        strip.fill(p.panel);
        QPainter painter(&strip);
        int y = 8;
        for (const QColor& foreground : {darkThemeText, lightThemeText}) {
            int x = 8;
            for (const bool recording : {false, true}) {
                for (const qreal ratio : {1.0, 2.0, 4.0}) {
                    QImage icon = parlino::trayIconImage(recording, 18, ratio, foreground);
                    icon.setDevicePixelRatio(1.0);
                    painter.drawImage(x, y, icon);
                    x += icon.width() + (ratio < 4.0 ? 6 : 10);
                }
            }
            y += 18 * 4 + 8;
        }
        painter.end();
        save(strip, QStringLiteral("tray-icons-%1.png").arg(QLatin1String(p.name)));
    }
}

} // namespace
