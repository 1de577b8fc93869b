// The recording overlay on a desktop with two monitors side by side: it shows on the screen the
// user works on, and a card dragged on one screen keeps its place on the other, moved on screen.
//
// Runs on an X server of its own: Xvfb with one screen that two RandR monitors split, as a
// desktop's two monitors are (Qt makes a QScreen of each). Its main starts the server before the
// application connects to it.
#include "app/X11RecordingOverlay.h"
#include "integration/x11/XKeyHarness.h"
#include "integration/x11/XWindowProbe.h"
#include "support/ChildProcesses.h"
#include "support/WaitFor.h"
#include "support/desktop/PrivateDesktop.h"
#include "ui/RecordingOverlayPanel.h"
#include "ui/RecordingOverlayRules.h"
#include "ui/overlay/OverlayTestSupport.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using parlino::RecordingOverlayPanel;
using parlino::testing::findItem;
using parlino::testing::waitUntil;

namespace {

// The monitors, in the root window's pixels: a primary one on the left and a smaller one on its
// right, their tops aligned.
const QRect leftMonitor(0, 0, 1280, 800);
const QRect rightMonitor(1280, 0, 1024, 768);

// Defines the two monitors on the display. False when xrandr could not.
bool defineMonitors(const std::string& display) {
    const auto monitor = [&](const char* name, const QRect& r, const char* output) {
        // Millimetres at 96 dots per inch.
        const std::string geometry =
            std::to_string(r.width()) + "/" + std::to_string(r.width() * 254 / 960) + "x" +
            std::to_string(r.height()) + "/" + std::to_string(r.height() * 254 / 960) + "+" +
            std::to_string(r.x()) + "+" + std::to_string(r.y());
        return parlino::testing::runProgram(
            {"xrandr", "--display", display, "--setmonitor", name, geometry, output});
    };
    return monitor("left", leftMonitor, "screen") == 0 &&
           monitor("right", rightMonitor, "none") == 0;
}

class OverlayScreensTest : public parlino::testing::OverlayTest {
protected:
    OverlayScreensTest() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() == 2) {
            left = screens[0]->geometry() == leftMonitor ? screens[0] : screens[1];
            right = left == screens[0] ? screens[1] : screens[0];
        }
    }

    void SetUp() override {
        ASSERT_NE(left, nullptr) << "two screens expected";
        ASSERT_EQ(left->geometry(), leftMonitor);
        ASSERT_EQ(right->geometry(), rightMonitor);
        ASSERT_EQ(QGuiApplication::primaryScreen(), left);
    }

    RecordingOverlayPanel::Options options() {
        RecordingOverlayPanel::Options options = parlino::x11RecordingOverlayOptions();
        options.clock = &clock;
        options.reduceMotion = [] { return true; };
        return options;
    }

    // Shows the card and says where its window is, once it is on the screen.
    QRect show(RecordingOverlayPanel& panel) {
        panel.show(*state);
        if (!waitUntil([&] { return panel.window() && panel.window()->isExposed(); })) {
            ADD_FAILURE() << "the overlay did not show";
            return {};
        }
        return panel.window()->geometry();
    }

    // The window of a card resting on `screen`.
    static QRect restingOn(const QScreen* screen) {
        return parlino::overlay::restingWindowGeometry(screen->availableGeometry());
    }

    QScreen* left = nullptr;
    QScreen* right = nullptr;
    parlino::testing::XWindowProbe x;
};

TEST_F(OverlayScreensTest, TheCardShowsOnTheScreenOfTheFocusedWindowElseOfThePointer) {
    RecordingOverlayPanel panel(options());
    {
        // The focused window is on the right monitor, the pointer on the left one.
        parlino::testing::KeyTargetWindow focused(1500, 200, 400, 300);
        x.movePointer(300, 300);
        EXPECT_EQ(show(panel), restingOn(right));
        panel.hide();
        // Across both monitors, mostly on the left one.
        parlino::testing::KeyTargetWindow wide(700, 200, 700, 300);
        EXPECT_EQ(show(panel), restingOn(left));
        panel.hide();
    }
    // No focused window: the pointer's screen.
    x.movePointer(1900, 500);
    EXPECT_EQ(show(panel), restingOn(right));
    panel.hide();
    x.movePointer(200, 500);
    EXPECT_EQ(show(panel), restingOn(left));
    panel.hide();
}

TEST_F(OverlayScreensTest, ACardDraggedOnOneScreenKeepsItsPlaceOnTheOtherMovedOnScreen) {
    RecordingOverlayPanel panel(options());
    x.movePointer(200, 500);
    const QRect resting = show(panel);
    ASSERT_EQ(resting, restingOn(left));
    const QRect card =
        parlino::testing::onScreen(*findItem(panel.window()->rootObject(), QStringLiteral("card")));
    // Up and to the left: on the left monitor the card stays on it, on the right one it would
    // leave it by 78 pixels. Grabbed near the card's right edge.
    const QPoint displacement(-400, -300);
    const QPoint grab(card.right() - 10, card.bottom() - 5);
    x.drag(grab.x(), grab.y(), grab.x() + displacement.x(), grab.y() + displacement.y());
    ASSERT_TRUE(waitUntil([&] {
        return panel.window()->position() == resting.topLeft() + displacement;
    })) << ::testing::PrintToString(panel.window()->position());
    panel.hide();

    // Shown again on the left screen: where it was left.
    EXPECT_EQ(show(panel).topLeft(), resting.topLeft() + displacement);
    panel.hide();
    // On the right screen: as far from its resting place, but moved in to stay on that screen.
    x.movePointer(1900, 500);
    const QRect onRight = show(panel);
    EXPECT_EQ(onRight,
              parlino::overlay::placedWindowGeometry(right->availableGeometry(), displacement));
    EXPECT_EQ(onRight.top(), restingOn(right).top() + displacement.y());
    EXPECT_EQ(onRight.left() + parlino::overlay::cardShadowMargins.left(),
              right->availableGeometry().left());
    panel.hide();
}

} // namespace

int main(int argc, char** argv) {
    // A screen as wide as both monitors, no window manager.
    parlino::testing::PrivateDesktop desktop;
    const std::string display = desktop.start({.width = rightMonitor.right() + 1,
                                               .height = leftMonitor.height(),
                                               .windowManager = false});
    if (display.empty())
        return 1;
    if (!defineMonitors(display)) {
        std::fprintf(stderr, "xrandr could not define the monitors\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
