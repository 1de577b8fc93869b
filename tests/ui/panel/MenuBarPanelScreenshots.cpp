// Renders the tray panel in its main states to PNG files over a dark desktop-like backdrop, for
// people to look at (scripts/screenshots.sh collects them). Parlino is put together as the
// application does it and each state is reached through the controller's own operations, so the
// pictures show the application's own texts. The checks make sure that each picture has the
// panel's size and holds a drawn panel; the object-tree tests are the assertions about content.
#include "speech/models/ModelDownloadFailure.h"
#include "speech/models/ModelSource.h"
#include "ui/ApplicationOnFakes.h"
#include "ui/ScreenshotSupport.h"

#include <QDir>
#include <QQuickView>

#include <gmock/gmock.h>

#include <set>

using namespace std::chrono_literals;
using parlino::AppStatus;
using parlino::HotkeyGrabResult;
using parlino::testing::waitUntil;

namespace {

constexpr int backdropPadding = 24;
constexpr int shadowMargin = 16;

// Distinct colours on a coarse grid: a blank or single-colour picture has one or two.
int colourCount(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

class MenuBarPanelScreenshots : public parlino::testing::ApplicationOnFakes {
protected:
    // The panel as a click on the tray icon opens it.
    void shoot(const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = grabPanel(QRect(900, 0, 24, 24));
        ASSERT_TRUE(parlino::testing::hasContent(image));
        const parlino::MenuBarPanel& panel = windows->panel();
        // In device pixels: a scaled display renders a larger picture.
        EXPECT_EQ(image.width(),
                  qRound((350 + 2 * shadowMargin) * panel.window()->devicePixelRatio()));
        EXPECT_GT(image.height(), 200);
        const QImage shot = parlino::testing::onBackdrop(image, backdropPadding);
        EXPECT_GT(colourCount(shot), 200);
        parlino::testing::saveScreenshot(shot, parlino::testing::screenshotDir("panel"), name);
    }

    void dictateADay() {
        for (const char* text :
             {"Thanks, that works for me!",
              "Let's move the planning call to 3 pm and keep it to twenty minutes.",
              "The build is green again, the flaky audio test was waiting on a real timer.",
              "Remind me to send the slides to Marta before Thursday's review."})
            dictate(QString::fromUtf8(text));
    }
};

TEST_F(MenuBarPanelScreenshots, MainStates) {
    launch();
    dictateADay();
    shoot(QStringLiteral("panel-ready.png"));

    announceNewerRelease();
    shoot(QStringLiteral("panel-update.png"));

    // Another model, chosen in the settings, downloads.
    downloadFractions = {0.08, 0.21, 0.42, 0.63, 0.85};
    settings->setSelectedModel(parlino::testing::whisperTurbo);
    state->loadSelectedModel();
    runUntil([this] { return state->status().progress() >= 0.42; });
    shoot(QStringLiteral("panel-downloading.png"));
    runUntil([this] { return !isLoading(state->status()); });

    startRecording();
    speak();
    advance(3s);
    shoot(QStringLiteral("panel-recording.png"));
    spawn(state->cancelRecording());
    runUntil([this] { return idle(); });
}

TEST_F(MenuBarPanelScreenshots, DesktopsThatNeedSomething) {
    launch({.grab = HotkeyGrabResult::unavailable});
    shoot(QStringLiteral("panel-keyboard-access.png"));
    quit();

    // The window manager holds Alt+Space.
    launch({.grab = HotkeyGrabResult::taken});
    shoot(QStringLiteral("panel-shortcut-taken.png"));
    quit();

    launch({.hasMicrophone = false});
    state->startRecording();
    runUntil([this] { return idle(); });
    shoot(QStringLiteral("panel-no-microphone.png"));
}

// The model server cannot be reached: the download of the chosen model fails at once.
TEST_F(MenuBarPanelScreenshots, ServerUnreachable) {
    // As the download reports it, with the models folder of a desktop that sets no XDG_DATA_HOME.
    const std::optional<parlino::ModelSource> source =
        parlino::modelSource(parlino::testing::whisperTurbo);
    ASSERT_TRUE(source);
    downloadError =
        parlino::describeFailedTransfer(
            {.url = parlino::modelFileUrl(parlino::modelHubBaseUrl(), *source),
             .fileName = source->fileName,
             .error = QNetworkReply::HostNotFoundError,
             .modelsFolder = QDir::homePath() + QStringLiteral("/.local/share/Parlino/Models")})
            .description();
    makeSettings().setSelectedModel(parlino::testing::whisperTurbo);
    launch();
    state->loadSelectedModel(); // the panel's "Download"
    runUntil([this] { return !isLoading(state->status()); });
    shoot(QStringLiteral("panel-download-unreachable.png"));
}

} // namespace
