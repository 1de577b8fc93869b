// The recording overlay's window on the test display: it never takes the focus from the window
// the user types into, announces itself as a notification, rests at the bottom centre, exists
// once, and shows each status's controls and texts.
#include "ui/RecordingOverlayPanel.h"

#include "app/X11RecordingOverlay.h"
#include "integration/x11/XKeyHarness.h"
#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"
#include "ui/RecordingOverlayRules.h"
#include "ui/overlay/OverlayTestSupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QScreen>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include <X11/keysym.h>

using namespace std::chrono_literals;
using parlino::AppStatus;
using parlino::RecordingOverlayPanel;
using parlino::testing::findItem;
using parlino::testing::findItems;
using parlino::testing::onScreen;
using parlino::testing::waitUntil;

namespace {

constexpr const char* notification = "_NET_WM_WINDOW_TYPE_NOTIFICATION";

class RecordingOverlayPanelTest : public parlino::testing::OverlayTest {
protected:
    // Lets the window system and the scene settle.
    void pump(std::chrono::milliseconds span = 100ms) {
        waitUntil([] { return false; }, span);
        settle();
    }

    bool shownAndExposed(const RecordingOverlayPanel& panel) {
        return waitUntil([&] { return panel.window() && panel.window()->isExposed(); });
    }

    QQuickItem* root(const RecordingOverlayPanel& panel) { return panel.window()->rootObject(); }

    parlino::testing::XWindowProbe x;
};

RecordingOverlayPanel::Options withMotion(parlino::Clock& clock, bool reduceMotion) {
    return {.clock = &clock, .reduceMotion = [reduceMotion] { return reduceMotion; }};
}

// As the application builds it on X11.
RecordingOverlayPanel::Options onX11(parlino::Clock& clock, bool reduceMotion) {
    RecordingOverlayPanel::Options options = parlino::x11RecordingOverlayOptions();
    options.clock = &clock;
    options.reduceMotion = [reduceMotion] { return reduceMotion; };
    return options;
}

TEST_F(RecordingOverlayPanelTest, ShowingItLeavesTheFocusAndTheActiveWindowWhereTheyWere) {
    parlino::testing::KeyTargetWindow target; // another client's window, focused
    const unsigned long targetWindow = x.inputFocus();
    ASSERT_GT(targetWindow, 1ul); // neither None nor PointerRoot
    const std::vector<unsigned long> activeBefore = x.activeWindow();
    x.setActiveWindow({targetWindow});
    const auto restoreActive = qScopeGuard([&] { x.setActiveWindow(activeBefore); });

    RecordingOverlayPanel panel(withMotion(clock, false));
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    pump(300ms); // the fade-in runs to its end

    EXPECT_EQ(x.inputFocus(), targetWindow);
    EXPECT_THAT(x.activeWindow(), ::testing::ElementsAre(targetWindow));
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);

    // A click on its cancel button works and still moves no focus.
    QQuickItem* cancel = findItem(root(panel), QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    const QPoint centre =
        cancel->mapToGlobal(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint();
    x.click(centre.x(), centre.y());
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return state->statusKind() == AppStatus::Kind::cancelled;
    }));
    EXPECT_EQ(x.inputFocus(), targetWindow);
    EXPECT_THAT(x.activeWindow(), ::testing::ElementsAre(targetWindow));

    // Typing goes on reaching the focused window.
    parlino::testing::KeyInjector keys;
    keys.tap(XK_a);
    keys.tap(XK_F12);
    EXPECT_THAT(target.keysUntilMarker(XK_F12), ::testing::ElementsAre("+a", "-a"));
    panel.hide();
}

TEST_F(RecordingOverlayPanelTest, TheWindowIsAnUnfocusableNotificationAboveOthers) {
    RecordingOverlayPanel panel(withMotion(clock, true));
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    QQuickView* view = panel.window();
    const unsigned long window = view->winId();

    EXPECT_EQ(view->flags(), RecordingOverlayPanel::windowFlags());
    EXPECT_TRUE(view->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(view->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(view->flags().testFlag(Qt::WindowStaysOnTopHint));

    const auto types = x.property(window, "_NET_WM_WINDOW_TYPE", "ATOM");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
    EXPECT_THAT(x.property(window, "_NET_WM_STATE", "ATOM"),
                ::testing::Contains(x.atom("_NET_WM_STATE_ABOVE")));

    // WM_HINTS: the window asks not to be given the input focus.
    EXPECT_EQ(x.inputHint(window), std::optional<bool>(false));

    // Mapped with a user time of 0: a window manager must not activate it. The time sits on the
    // window itself or on the helper window it names.
    const auto timeWindow = x.property(window, "_NET_WM_USER_TIME_WINDOW", "WINDOW");
    const unsigned long timeHolder = timeWindow.empty() ? window : timeWindow.front();
    EXPECT_THAT(x.property(timeHolder, "_NET_WM_USER_TIME", "CARDINAL"),
                ::testing::ElementsAre(0ul));

    // Out of the window manager's hands (override-redirect): no window manager stacks a
    // full-screen window above it. At its resting place.
    EXPECT_TRUE(x.isOverrideRedirect(window));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(view->geometry(), parlino::overlay::restingWindowGeometry(available));
    QQuickItem* card = findItem(root(panel), QStringLiteral("card"));
    ASSERT_NE(card, nullptr);
    const QRect cardOnScreen = onScreen(*card);
    EXPECT_EQ(cardOnScreen.size(), QSize(380, 112));
    EXPECT_EQ(available.bottom() - cardOnScreen.bottom(), 60);
    EXPECT_EQ(cardOnScreen.center().x(), available.center().x());
}

TEST_F(RecordingOverlayPanelTest, ThereIsOnlyEverOneWindow) {
    RecordingOverlayPanel panel(withMotion(clock, false));
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    QQuickView* first = panel.window();
    panel.show(*state);
    pump();
    EXPECT_EQ(panel.window(), first);
    EXPECT_EQ(panel.windowCount(), 1);
    EXPECT_EQ(x.viewableWindowsOfType(notification), 1);

    // Hidden and shown again at once: a new window while the old one fades, then only the new.
    panel.hide();
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    EXPECT_NE(panel.window(), first);
    EXPECT_TRUE(waitUntil([&] { return panel.windowCount() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return x.viewableWindowsOfType(notification) == 1; }));

    panel.hide();
    EXPECT_EQ(panel.window(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return panel.windowCount() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return x.viewableWindowsOfType(notification) == 0; }));
    panel.hide(); // out of order: ignored
    EXPECT_EQ(panel.windowCount(), 0);
}

TEST_F(RecordingOverlayPanelTest, TheCardFadesInRisingAndOutSinking) {
    RecordingOverlayPanel panel(withMotion(clock, false));
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    QObject* model = qvariant_cast<QObject*>(root(panel)->property("card"));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(waitUntil([&] { return model->property("cardOpacity").toDouble() == 1.0; }));
    EXPECT_EQ(model->property("cardOffset").toDouble(), 0.0);

    QPointer<QQuickView> fading = panel.window();
    panel.hide();
    EXPECT_TRUE(fading->isVisible()); // still fading
    EXPECT_TRUE(waitUntil([&] { return !fading || !fading->isVisible(); }));
}

TEST_F(RecordingOverlayPanelTest, WithReducedMotionItAppearsInPlaceAndVanishesAtOnce) {
    RecordingOverlayPanel panel(withMotion(clock, true));
    panel.show(*state);
    QObject* model = qvariant_cast<QObject*>(root(panel)->property("card"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("cardOpacity").toDouble(), 1.0);
    EXPECT_EQ(model->property("cardOffset").toDouble(), 0.0);
    ASSERT_TRUE(shownAndExposed(panel));
    panel.hide();
    EXPECT_EQ(panel.windowCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return x.viewableWindowsOfType(notification) == 0; }));
}

// The window is larger than the card (room for its shadow and its rise and sink); the clear
// margins must not swallow the clicks meant for the windows beneath.
TEST_F(RecordingOverlayPanelTest, OnlyTheCardTakesTheMouseClicksBesideItReachTheWindowBeneath) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Another client's window under the whole bottom of the screen, mapped before the overlay.
    parlino::testing::ClickTargetWindow beneath(available.left(), available.bottom() - 399,
                                                available.width(), 400);
    RecordingOverlayPanel panel(onX11(clock, false));
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    QObject* model = qvariant_cast<QObject*>(root(panel)->property("card"));
    ASSERT_TRUE(waitUntil([&] { return model->property("cardOpacity").toDouble() == 1.0; }));
    QQuickView* view = panel.window();
    QQuickItem* card = findItem(root(panel), QStringLiteral("card"));
    const QRect cardInWindow = onScreen(*card).translated(-view->position());
    using Rectangle = parlino::testing::XWindowProbe::Rectangle;
    auto inWindow = [](const QRect& r) { return Rectangle{r.x(), r.y(), r.width(), r.height()}; };

    // The input region is the card, also where the fades move it.
    EXPECT_TRUE(waitUntil(
        [&] { return x.inputShape(view->winId()) == std::vector{inWindow(cardInWindow)}; }));
    model->setProperty("cardOffset", 7.0);
    EXPECT_TRUE(waitUntil([&] {
        return x.inputShape(view->winId()) == std::vector{inWindow(cardInWindow.translated(0, 7))};
    }));
    model->setProperty("cardOffset", 0.0);
    EXPECT_TRUE(waitUntil(
        [&] { return x.inputShape(view->winId()) == std::vector{inWindow(cardInWindow)}; }));

    // Clicks in the margins above and below the card reach the window beneath; a click on the
    // card's background does not (the last click beside the card marks the end).
    const QRect window = view->geometry();
    const QRect onCard = onScreen(*card);
    using Point = parlino::testing::ClickTargetWindow::Point;
    const Point above{window.left() + 8, window.top() + 4};
    const Point onBackground{onCard.left() + 10, onCard.bottom() - 5};
    const Point below{onCard.center().x(), window.bottom() - 4};
    ASSERT_LT(above.y, onCard.top());
    ASSERT_GT(below.y, onCard.bottom());
    x.click(above.x, above.y);
    x.click(onBackground.x, onBackground.y);
    x.click(below.x, below.y);
    EXPECT_TRUE(
        waitUntil([&] { return ::testing::Value(beneath.presses(), ::testing::Contains(below)); }));
    EXPECT_THAT(beneath.presses(), ::testing::Contains(above));
    EXPECT_THAT(beneath.presses(), ::testing::Not(::testing::Contains(onBackground)));
    panel.hide();
}

// The card can be moved by dragging its background; later shows keep the place until Parlino
// quits, and its buttons still click.
TEST_F(RecordingOverlayPanelTest, DraggingTheCardsBackgroundMovesItAndLaterShowsKeepThePlace) {
    parlino::testing::KeyTargetWindow target; // another client's window, focused
    const unsigned long targetWindow = x.inputFocus();
    RecordingOverlayPanel panel(onX11(clock, true));
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    pump();
    const QPoint resting = panel.window()->position();
    const QRect onCard = onScreen(*findItem(root(panel), QStringLiteral("card")));
    const QPoint grab(onCard.left() + 10, onCard.bottom() - 5);
    const QPoint moved = resting + QPoint(-230, -170);
    x.drag(grab.x(), grab.y(), grab.x() - 230, grab.y() - 170);
    EXPECT_TRUE(waitUntil([&] { return panel.window()->position() == moved; }))
        << panel.window()->x() << "," << panel.window()->y();
    EXPECT_EQ(x.inputFocus(), targetWindow);

    panel.hide();
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    EXPECT_EQ(panel.window()->position(), moved);
    QQuickItem* cancel = findItem(root(panel), QStringLiteral("cancelButton"));
    const QPoint centre = onScreen(*cancel).center();
    x.click(centre.x(), centre.y());
    EXPECT_TRUE(waitUntil([&] {
        settle();
        return state->statusKind() == AppStatus::Kind::cancelled;
    }));
    EXPECT_EQ(panel.window()->position(), moved);
    panel.hide();
}

// Which controls and texts the card shows, per status.
TEST_F(RecordingOverlayPanelTest, TheCardShowsEachStatusesControlsAndTexts) {
    RecordingOverlayPanel panel(withMotion(clock, true));
    panel.show(*state);
    ASSERT_TRUE(shownAndExposed(panel));
    QQuickItem* card = root(panel);
    auto item = [&](const char* name) { return findItem(card, QString::fromLatin1(name)); };
    auto shows = [&](const char* name) {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    };
    auto text = [&](const char* name) { return item(name)->property("text").toString(); };
    // The lower row cross-fades: wait until the row that goes has gone.
    auto settled = [&](bool levelMeter) {
        return waitUntil([&] {
            return shows("levelMeter") == levelMeter && shows("progressRow") == !levelMeter;
        });
    };

    // Recording: timer, cancel, level meter of thirty bars.
    ASSERT_TRUE(settled(true));
    EXPECT_TRUE(shows("statusIcon"));
    EXPECT_EQ(text("titleText"), QStringLiteral("Listening"));
    EXPECT_TRUE(shows("elapsedText"));
    EXPECT_EQ(text("elapsedText"), QStringLiteral("0:00"));
    EXPECT_TRUE(shows("cancelButton"));
    EXPECT_FALSE(shows("useLocalButton"));
    EXPECT_EQ(findItems(card, QStringLiteral("levelBar")).size(), 30);
    EXPECT_FALSE(shows("liveText"));

    // Levels and live text reach the view; outside text is shown as plain text.
    QList<float> levels(12, 0.5f);
    parlino::AppStateTestAccess::setAudioLevels(*state, levels);
    parlino::AppStateTestAccess::setLiveText(*state, QStringLiteral("<b>hello</b>"));
    EXPECT_TRUE(waitUntil(
        [&] { return findItems(card, QStringLiteral("levelBar")).last()->height() == 24.0; }));
    EXPECT_EQ(findItems(card, QStringLiteral("levelBar")).first()->height(), 4.0);
    EXPECT_TRUE(shows("liveText"));
    EXPECT_EQ(text("liveText"), QStringLiteral("<b>hello</b>"));
    EXPECT_EQ(item("liveText")->property("textFormat").toInt(), int(Qt::PlainText));
    advance(9s);
    EXPECT_EQ(text("elapsedText"), QStringLiteral("0:09"));

    // Finishing: neither button, no timer, the spinner's reassurance.
    setStatus(AppStatus::Kind::finishing);
    ASSERT_TRUE(settled(false));
    EXPECT_EQ(text("titleText"), QStringLiteral("Finalizing"));
    EXPECT_FALSE(shows("elapsedText"));
    EXPECT_FALSE(shows("cancelButton"));
    EXPECT_FALSE(shows("useLocalButton"));
    EXPECT_FALSE(shows("liveText"));
    EXPECT_TRUE(shows("spinner"));
    EXPECT_EQ(text("lowerText"), QStringLiteral("Transcribing securely on this computer"));

    // Refining: Use Local, and neither the cancel button nor the timer.
    setStatus(AppStatus::Kind::refining);
    pump();
    EXPECT_EQ(text("titleText"), QStringLiteral("Polishing"));
    EXPECT_TRUE(shows("useLocalButton"));
    EXPECT_FALSE(shows("cancelButton"));
    EXPECT_FALSE(shows("elapsedText"));
    EXPECT_EQ(text("lowerText"),
              QStringLiteral("Local text is safe in your clipboard \u00b7 Return skips AI"));

    // Its click reaches the controller's skip.
    QQuickItem* useLocal = item("useLocalButton");
    const QPoint useLocalCentre =
        useLocal->mapToGlobal(QPointF(useLocal->width() / 2, useLocal->height() / 2)).toPoint();
    x.click(useLocalCentre.x(), useLocalCentre.y());
    EXPECT_TRUE(waitUntil([&] {
        return logs.contains("com.parlino.app.AppState", QStringLiteral("Use Local pressed"));
    }));
}

} // namespace
