// Renders the tray panel in its main states to PNG files over a dark desktop-like backdrop, for
// people to look at (scripts/screenshots.sh collects them). The checks make sure that each picture
// has the panel's size and holds a drawn panel; the object-tree tests are the assertions about
// content.
#include "control/AppSettings.h"
#include "speech/models/ModelDownloadFailure.h"
#include "support/WaitFor.h"
#include "ui/ScreenshotSupport.h"
#include "ui/panel/PanelTestSupport.h"

#include <QDir>
#include <QQuickView>

#include <gmock/gmock.h>

#include <set>

using namespace std::chrono_literals;
using parlino::AppStateTestAccess;
using parlino::AppStatus;
using parlino::testing::waitUntil;
using Kind = parlino::AppStatus::Kind;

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

class MenuBarPanelScreenshots : public parlino::testing::PanelTest {
protected:
    void shoot(const QString& name) {
        SCOPED_TRACE(name.toStdString());
        auto panel = makePanel();
        panel->open(QRect(900, 0, 24, 24));
        ASSERT_TRUE(waitUntil([&] { return panel->window()->isExposed(); }));
        waitUntil([] { return false; }, 600ms); // the fade-in and the cards' transitions end
        const QImage image = panel->window()->grabWindow();
        ASSERT_TRUE(parlino::testing::hasContent(image));
        // In device pixels: a scaled display renders a larger picture.
        EXPECT_EQ(image.width(),
                  qRound((350 + 2 * shadowMargin) * panel->window()->devicePixelRatio()));
        EXPECT_GT(image.height(), 200);
        const QImage shot = parlino::testing::onBackdrop(image, backdropPadding);
        EXPECT_GT(colourCount(shot), 200);
        parlino::testing::saveScreenshot(shot, parlino::testing::screenshotDir("panel"), name);
    }

    void withHistory() {
        for (const char* text :
             {"Remind me to send the slides to Marta before Thursday's review.",
              "The build is green again, the flaky audio test was waiting on a real timer.",
              "Let's move the planning call to 3 pm and keep it to twenty minutes.",
              "Thanks, that works for me!"})
            state->addToHistory(QString::fromUtf8(text));
    }
};

TEST_F(MenuBarPanelScreenshots, MainStates) {
    ASSERT_TRUE(state->hotkeyManager().registerHotkey());

    withHistory();
    AppStateTestAccess::setStatus(*state, AppStatus::ready("Parakeet TDT v3"));
    shoot(QStringLiteral("panel-ready.png"));
    updateCard.setNotice(parlino::UpdateNotice{QStringLiteral("1.4.0"), true});
    shoot(QStringLiteral("panel-update.png"));
    updateCard.setNotice(std::nullopt);

    AppStateTestAccess::setStatus(*state, AppStatus::downloading("Parakeet TDT v3", 0.42));
    shoot(QStringLiteral("panel-downloading.png"));

    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::recording));
    AppStateTestAccess::setRecording(*state, true, false);
    shoot(QStringLiteral("panel-recording.png"));
    AppStateTestAccess::setRecording(*state, false, false);

    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::needsAccessibility));
    shoot(QStringLiteral("panel-keyboard-access.png"));

    AppStateTestAccess::setStatus(*state, AppStatus::plain(Kind::noInputDevice));
    shoot(QStringLiteral("panel-no-microphone.png"));
}

// The window manager holds Alt+Space; and a download whose server cannot be reached.
TEST_F(MenuBarPanelScreenshots, ShortcutTakenAndServerUnreachable) {
    parlino::AppSettings settings(QStringLiteral("en"));
    AppStateTestAccess::useSettings(*state, settings);
    keyboard->heldElsewhere.insert({49, 0x80000});
    ASSERT_FALSE(state->applyHotkeyFromSettings());
    shoot(QStringLiteral("panel-shortcut-taken.png"));

    keyboard->heldElsewhere.clear();
    ASSERT_TRUE(state->applyHotkeyFromSettings());
    const parlino::ModelDownloadError unreachable = parlino::describeFailedTransfer(
        {.url = QUrl(QStringLiteral("https://huggingface.co/ggml-org/parakeet-GGUF/resolve/main/"
                                    "ggml-parakeet-tdt-0.6b-v3-q8_0.bin")),
         .fileName = QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"),
         .error = QNetworkReply::HostNotFoundError,
         .modelsFolder = QDir::homePath() + QStringLiteral("/.local/share/Parlino/Models")});
    AppStateTestAccess::setStatus(*state, AppStatus::error(unreachable.description()));
    shoot(QStringLiteral("panel-download-unreachable.png"));
}

} // namespace
