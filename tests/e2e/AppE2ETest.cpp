#include "e2e/harness/ParlinoHome.h"
#include "e2e/harness/ParlinoProcess.h"
#include "e2e/harness/SpokenAudio.h"
#include "e2e/harness/TrayIconClick.h"
#include "e2e/harness/X11Windows.h"
#include "fixtures/TestModels.h"
#include "integration/x11/XKeyHarness.h"
#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gmock/gmock.h>

// After every C++ header: Xlib defines macros such as None and Bool.
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using parlino::testing::ParlinoHome;
using parlino::testing::ParlinoProcess;
using parlino::testing::speakIntoStartingRecording;
using parlino::testing::SpokenAudio;
using parlino::testing::X11Windows;

namespace {

bool waitForTrayIcon(const X11Windows& display, qint64 pid) {
    return parlino::testing::waitUntil([&] { return display.trayIconOf(pid).has_value(); });
}

// Starts Parlino on `home`; the failure message of a test that could not start it.
std::unique_ptr<ParlinoProcess> launch(const ParlinoHome& home) {
    auto parlino = std::make_unique<ParlinoProcess>(home);
    if (!parlino->start())
        ADD_FAILURE() << "parlino did not start";
    return parlino;
}

TEST(Parlino, RunsInTheTrayAndTheShortcutReachesTheController) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    X11Windows display;
    ASSERT_TRUE(display.isOpen());

    ParlinoHome home;
    const auto parlino = launch(home);
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Global shortcut registered"), 0,
                                     QStringLiteral("could not be registered")))
        << parlino->output().toStdString();
    EXPECT_TRUE(waitForTrayIcon(display, parlino->pid()));

    // Alt+Space, the default shortcut, pressed and released as a keyboard does.
    parlino::testing::KeyInjector keyboard;
    keyboard.chord({XK_Alt_L, XK_space});
    // The first model load has not decided yet, so the controller holds its start guard.
    EXPECT_TRUE(parlino->waitForLine(QStringLiteral(
        "startRecording blocked: canAttempt=false, isRecording=false, starting=false")))
        << parlino->output().toStdString();
    EXPECT_TRUE(parlino->isRunning()) << parlino->output().toStdString();
}

// The tray panel is 350 pixels wide (plus its shadow); nothing else of Parlino's is this wide.
constexpr int panelMinWidth = 300;

QList<X11Windows::WindowId> panelWideWindowsOf(const X11Windows& display, qint64 pid) {
    QList<X11Windows::WindowId> windows = display.shownWindowsOf(pid);
    windows.removeIf([&](X11Windows::WindowId window) {
        return display.rootGeometry(window).width() <= panelMinWidth;
    });
    return windows;
}

// Clicks the tray icon of `parlino` and returns its wide top-level windows that appeared since
// (the panel; the recording overlay may be there before), once the panel has drawn its content;
// none after a while.
QList<X11Windows::WindowId> clickTrayIconForPanel(const X11Windows& display,
                                                  ParlinoProcess& parlino) {
    const QList<X11Windows::WindowId> before = panelWideWindowsOf(display, parlino.pid());
    const qsizetype from = parlino.mark();
    if (!parlino::testing::clickTrayIcon(display, parlino) ||
        !parlino.waitForLine(QStringLiteral("Tray panel drawn"), from))
        return {};
    QList<X11Windows::WindowId> panels;
    parlino::testing::waitUntil([&] {
        panels = panelWideWindowsOf(display, parlino.pid());
        panels.removeIf([&](X11Windows::WindowId window) { return before.contains(window); });
        return !panels.isEmpty();
    });
    return panels;
}

TEST(Parlino, AClickOnTheTrayIconOpensThePanelAtTheIconAndQuitEndsTheProcess) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    X11Windows display;
    ASSERT_TRUE(display.isOpen());

    ParlinoHome home;
    const auto parlino = launch(home);
    ASSERT_TRUE(waitForTrayIcon(display, parlino->pid())) << parlino->output().toStdString();
    const QRect icon = display.rootGeometry(*display.trayIconOf(parlino->pid()));
    EXPECT_TRUE(panelWideWindowsOf(display, parlino->pid()).isEmpty());

    const QList<X11Windows::WindowId> panels = clickTrayIconForPanel(display, *parlino);
    ASSERT_EQ(panels.size(), 1) << parlino->output().toStdString();
    // Under the icon of the top bar: its shadow margin (16) and a small gap apart, and across
    // the icon's column or moved left to stay on the screen.
    const QRect panel = display.rootGeometry(panels.front());
    const int iconBottom = icon.y() + icon.height();
    EXPECT_GE(panel.y(), iconBottom - 16);
    EXPECT_LE(panel.y(), iconBottom + 16);
    EXPECT_LE(panel.x(), icon.center().x());
    EXPECT_GE(panel.x() + panel.width(), icon.center().x() - 16);

    // The panel takes the focus as it opens; then Ctrl+Q quits.
    EXPECT_TRUE(
        parlino::testing::waitUntil([&] { return display.inputFocus() == panels.front(); }));
    parlino::testing::KeyInjector keyboard;
    keyboard.chord({XK_Control_L, XK_q});
    ASSERT_TRUE(parlino->waitForExit()) << parlino->output().toStdString();
    EXPECT_TRUE(parlino->exitedWith(0)) << parlino->output().toStdString();
}

// Points of the panel's controls, from the panel window's rectangle and the panel's layout: a
// 16 pixel shadow margin around the surface, content inset by 14, the footer's buttons 23 high,
// 12 between rows, the shortcut hint 19 high, cards inset by 12. Measured from the bottom, where
// the footer, the shortcut hint and the last card are, whatever the status card above shows.
struct PanelLayout {
    explicit PanelLayout(const QRect& window)
        : right(window.x() + window.width() - 16)
        , bottom(window.y() + window.height() - 16) {}

    // The right end of "Quit Parlino", at the bottom right.
    QPoint quitButton() const { return {right - 14 - 15, bottom - 14 - 12}; }
    // Inside the last card: above the shortcut hint and the footer, and its own inset.
    int lastCardContentBottom() const { return bottom - 14 - 23 - 12 - 19 - 12 - 12; }
    // The right end of Force Stop, at the right of the recording card's one row (23 high), when
    // that card is the last one.
    QPoint forceStopButton() const { return {right - 14 - 12 - 15, lastCardContentBottom() - 12}; }
    // The first of two history rows (18 high each, then 6, a divider line and 6), when the
    // history card is the last one: left of its copy mark.
    QPoint firstOfTwoHistoryRows() const {
        return {right - 14 - 12 - 60, lastCardContentBottom() - 18 - 13 - 9};
    }

    int right;
    int bottom;
};

// The tray panel of `parlino`, opened with a click on its tray icon, once it has drawn its
// content laid out. The content then still fades in and slides down by 6 pixels, which keeps
// each point of PanelLayout on its control.
std::optional<X11Windows::WindowId> openPanel(const X11Windows& display, ParlinoProcess& parlino) {
    const QList<X11Windows::WindowId> panels = clickTrayIconForPanel(display, parlino);
    if (panels.size() != 1)
        return std::nullopt;
    return panels.front();
}

// Waits until the start-up has settled what the panel shows: the status line `status` and whether
// AI Polish is available (both decided after the first turn of Parlino's loop). The panel's height
// follows its content, and PanelLayout measures from its bottom.
bool waitForSettledStart(ParlinoProcess& parlino, const QString& status) {
    return parlino.waitForLine(status) &&
           parlino.waitForLine(QStringLiteral("com.parlino.app.AI Polish: AI Polish "));
}

void click(const QPoint& point) {
    parlino::testing::XWindowProbe pointer;
    pointer.click(point.x(), point.y());
}

const QString readyStatus = QStringLiteral("Status line: Ready to transcribe");

TEST(Parlino, ForceStopInThePanelCancelsARecordingAndRemovesItsJournal) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    X11Windows display;
    ASSERT_TRUE(display.isOpen());

    ParlinoHome home;
    // The tiny transducer model in place of the default model, so that the launch becomes ready.
    ASSERT_TRUE(home.placeModel(parlino::testing::tinyParakeetModelPath(),
                                QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin")));
    const auto parlino = launch(home);
    ASSERT_TRUE(parlino->waitForLine(readyStatus)) << parlino->output().toStdString();
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Global shortcut registered")))
        << parlino->output().toStdString();

    // The recording starts only on a microphone that delivers sound; it then runs until the
    // panel stops it.
    SpokenAudio speech(QStringLiteral("The panel stops this recording."));
    ASSERT_TRUE(speech.isValid());
    ASSERT_TRUE(speech.startPlaying());
    const qsizetype beforePress = parlino->mark();
    parlino::testing::KeyInjector keyboard;
    keyboard.chord({XK_Alt_L, XK_space});
    ASSERT_TRUE(speakIntoStartingRecording(speech, *parlino, beforePress))
        << parlino->output().toStdString();
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Status line: Listening..."), beforePress))
        << parlino->output().toStdString();
    EXPECT_TRUE(parlino::testing::waitUntil([&] { return !home.journalFiles().isEmpty(); }))
        << "a recording keeps a journal";

    ASSERT_TRUE(waitForSettledStart(*parlino, QStringLiteral("Status line: Listening...")))
        << parlino->output().toStdString();
    const auto panel = openPanel(display, *parlino);
    ASSERT_TRUE(panel) << parlino->output().toStdString();
    click(PanelLayout(display.rootGeometry(*panel)).forceStopButton());
    ASSERT_TRUE(parlino->waitForLine(QStringLiteral("Panel: Force Stop pressed")))
        << parlino->output().toStdString();
    const QString cancelled = QStringLiteral("Status line: Recording cancelled");
    ASSERT_TRUE(parlino->waitForLine(cancelled)) << parlino->output().toStdString();
    EXPECT_TRUE(parlino->waitForLine(readyStatus, parlino->output().indexOf(cancelled)))
        << parlino->output().toStdString();
    EXPECT_TRUE(parlino::testing::waitUntil([&] { return home.journalFiles().isEmpty(); }))
        << home.journalFiles().join(' ').toStdString();
    EXPECT_FALSE(parlino->output().contains(QStringLiteral("Status line: Finalizing...")))
        << "the recording was transcribed instead of cancelled";
}

TEST(Parlino, AHistoryRowClickCopiesItsTextAndQuitInThePanelEndsTheProcess) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    X11Windows display;
    ASSERT_TRUE(display.isOpen());
    const QStringList history{QStringLiteral("The newest transcript"),
                              QStringLiteral("An older transcript")};

    ParlinoHome home;
    home.setSetting(QStringLiteral("transcriptionHistory"), history);
    const auto parlino = launch(home);
    ASSERT_TRUE(waitForSettledStart(*parlino, QStringLiteral("Status line: Ready to download")))
        << parlino->output().toStdString();
    const auto panel = openPanel(display, *parlino);
    ASSERT_TRUE(panel) << parlino->output().toStdString();

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    click(PanelLayout(display.rootGeometry(*panel)).firstOfTwoHistoryRows());
    EXPECT_TRUE(parlino::testing::waitUntil([&] { return clipboard->text() == history[0]; }))
        << clipboard->text().toStdString();

    click(PanelLayout(display.rootGeometry(*panel)).quitButton());
    ASSERT_TRUE(parlino->waitForExit()) << parlino->output().toStdString();
    EXPECT_TRUE(parlino->exitedWith(0)) << parlino->output().toStdString();
}

} // namespace
