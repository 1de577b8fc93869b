// Renders the processing-mode control (in the tray panel) and the AI Polish card (in the settings
// window) in their states to PNG files over a dark desktop-like backdrop, for people to look at
// (scripts/screenshots.sh collects them). Parlino is put together as the application does it, with
// a clean-up service on the fake clock, and each state is reached through the controller's own
// operations. The object-tree tests are the assertions about content.
#include "ui/ApplicationOnFakes.h"
#include "ui/CloudPolishViewModel.h"
#include "ui/ScreenshotSupport.h"

#include <QQuickItem>
#include <QQuickView>

#include <gmock/gmock.h>

using namespace parlino;
using namespace parlino::testing;
using namespace std::chrono_literals;

namespace {

const QString accountKey = QStringLiteral("acct-91b2-view-secret");

class CloudPolishScreenshots : public ApplicationOnFakes {
protected:
    CloudPolishScreenshots() {
        cloudCleanup = [this](QString text, QString, QString) { return answerLater(text); };
    }
    ~CloudPolishScreenshots() override { QCoro::waitFor(accountKeys.clear()); }

    // The panel as a click on the tray icon opens it.
    void shootPanel(const QString& name) {
        SCOPED_TRACE(name.toStdString());
        save(grabPanel(QRect(600, 0, 24, 24)), name);
    }
    // The AI Polish card at the top of the settings window's General tab.
    void shootCard(const QString& name) {
        SCOPED_TRACE(name.toStdString());
        SettingsWindow& window = windows->settingsWindow();
        window.open();
        ASSERT_TRUE(waitUntil([&] { return window.window()->isExposed(); }));
        QQuickItem* root = window.window()->rootObject();
        findItem(root, QStringLiteral("tabBar"))->setProperty("currentIndex", 0);
        findItem(root, QStringLiteral("generalTab"))->setProperty("contentY", 0);
        waitUntil([] { return false; }, 600ms);
        QQuickItem* card = findItem(root, QStringLiteral("cloudCleanupCard"));
        ASSERT_NE(card, nullptr);
        const qreal ratio = window.window()->devicePixelRatio();
        const QRectF area = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()))
                                .adjusted(-12, -12, 12, 12);
        const QRect pixels(qRound(area.x() * ratio), qRound(area.y() * ratio),
                           qRound(area.width() * ratio), qRound(area.height() * ratio));
        save(window.window()->grabWindow().copy(pixels), name);
        window.close();
    }
    static void save(const QImage& image, const QString& name) {
        ASSERT_TRUE(hasContent(image));
        saveScreenshot(onBackdrop(image), screenshotDir(QStringLiteral("cloud")), name);
    }
};

TEST_F(CloudPolishScreenshots, ModeControlAndCard) {
    QCoro::waitFor(accountKeys.clear());
    launch();

    // No key yet: the control and the card say what is missing; the card offers the field.
    shootPanel(QStringLiteral("cloud-panel-polish-unavailable.png"));
    shootCard(QStringLiteral("cloud-card-no-key.png"));

    // The key saved in the card.
    windows->settingsWindow().open();
    windows->settingsWindow().cloudPolish()->saveAccountKey(accountKey);
    ASSERT_TRUE(waitUntil([this] { return state->hasAccountKey(); }));
    windows->settingsWindow().close();
    shootPanel(QStringLiteral("cloud-panel-polish-local.png"));
    windows->panel().processingModeModel()->chooseAiPolish();
    shootPanel(QStringLiteral("cloud-panel-polish-on.png"));

    // A dictation waits for its polish.
    recognizer().queueText(QStringLiteral("Send the slides to Marta before Thursday."));
    startRecording();
    advance(4s);
    spawn(state->stopRecordingAndPaste());
    runUntil([this] { return state->status().kind() == AppStatus::Kind::refining; });
    shootPanel(QStringLiteral("cloud-panel-polishing.png"));
    runUntil([this] { return idle(); });
    shootCard(QStringLiteral("cloud-card-on-with-allowance.png"));

    // The service answers the next polish that the month's allowance is used up.
    allowanceUsedUp = true;
    dictate(QStringLiteral("Book the room for Friday."));
    shootPanel(QStringLiteral("cloud-panel-quota-reached.png"));
    shootCard(QStringLiteral("cloud-card-quota-reached.png"));
}

// A build without the clean-up service.
TEST_F(CloudPolishScreenshots, BuildWithoutAService) {
    cloudCleanup = {};
    launch();
    shootPanel(QStringLiteral("cloud-panel-no-service.png"));
    shootCard(QStringLiteral("cloud-card-no-service.png"));
}

} // namespace
