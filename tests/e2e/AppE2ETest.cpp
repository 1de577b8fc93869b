#include "e2e/ParlinoProcess.h"
#include "fixtures/TestModels.h"
#include "integration/x11/XKeyHarness.h"
#include "integration/x11/XWindowProbe.h"
#include "support/WaitFor.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>

#include <gmock/gmock.h>

// After every C++ header: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using parlino::testing::ParlinoProcess;

namespace {

// The test display, through Xlib.
class XDisplay {
public:
    XDisplay()
        : m_display(XOpenDisplay(nullptr)) {}
    ~XDisplay() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* get() const { return m_display; }

    // Whether a window of process `pid` is embedded (XEmbed) somewhere below a window of the tray
    // host "trayer".
    bool hasTrayIconOf(qint64 pid) const { return trayIconOf(pid).has_value(); }

    // The embedded tray icon window of process `pid`, if there is one.
    std::optional<Window> trayIconOf(qint64 pid) const {
        return search(DefaultRootWindow(m_display), pid, false);
    }

    // A window's rectangle in root coordinates: x, y, width, height.
    std::array<int, 4> rootGeometry(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return {x, y, attributes.width, attributes.height};
    }

    // The viewable top-level windows of process `pid` that are wider than `minWidth`.
    std::vector<Window> viewableTopLevelsOf(qint64 pid, int minWidth) const {
        std::vector<Window> found;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return found;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.width > minWidth &&
                windowPid(children[i]) == pid)
                found.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }

private:
    std::optional<Window> search(Window window, qint64 pid, bool insideTray) const {
        insideTray = insideTray || windowClass(window) == "trayer";
        if (insideTray && windowPid(window) == pid && hasProperty(window, "_XEMBED_INFO"))
            return window;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return std::nullopt;
        std::optional<Window> found;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = search(children[i], pid, insideTray);
        if (children)
            XFree(children);
        return found;
    }

    std::string windowClass(Window window) const {
        XClassHint hint{};
        if (!XGetClassHint(m_display, window, &hint))
            return {};
        std::string result = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
        return result;
    }

    std::optional<qint64> windowPid(Window window) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        if (XGetWindowProperty(m_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &remaining, &data) != Success ||
            !data)
            return std::nullopt;
        const qint64 pid = items == 1 ? *reinterpret_cast<unsigned long*>(data) : -1;
        XFree(data);
        return pid;
    }

    bool hasProperty(Window window, const char* name) const {
        int count = 0;
        Atom* atoms = XListProperties(m_display, window, &count);
        const Atom wanted = XInternAtom(m_display, name, False);
        bool found = false;
        for (int i = 0; i < count; ++i)
            found = found || atoms[i] == wanted;
        if (atoms)
            XFree(atoms);
        return found;
    }

    Display* m_display;
};

bool waitForTrayIcon(const XDisplay& display, qint64 pid) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!display.hasTrayIconOf(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

TEST(Parlino, RunsInTheTrayAndTheShortcutReachesTheController) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    XDisplay display;
    ASSERT_NE(display.get(), nullptr);

    ParlinoProcess parlino;
    ASSERT_TRUE(parlino.waitForLine(QStringLiteral("Global shortcut registered"),
                                    QStringLiteral("could not be registered")))
        << parlino.output().toStdString();
    EXPECT_TRUE(waitForTrayIcon(display, parlino.pid()));

    // Alt+Space, the default shortcut, pressed and released as a keyboard does.
    parlino::testing::KeyInjector keyboard;
    keyboard.chord({XK_Alt_L, XK_space});
    // The first model load has not decided yet, so the controller holds its start guard.
    EXPECT_TRUE(parlino.waitForLine(QStringLiteral(
        "startRecording blocked: canAttempt=false, isRecording=false, starting=false")))
        << parlino.output().toStdString();
    EXPECT_TRUE(parlino.isRunning()) << parlino.output().toStdString();
}

// The tray panel is 350 pixels wide (plus its shadow); nothing else of Parlino's is this wide.
constexpr int panelMinWidth = 300;

// Clicks the tray icon of process `pid` and returns its wide top-level windows that appeared
// since (the panel; the recording overlay may be there before), or none after a while.
std::vector<Window> clickTrayIconForPanel(const XDisplay& display, qint64 pid) {
    const auto iconWindow = display.trayIconOf(pid);
    if (!iconWindow)
        return {};
    const auto icon = display.rootGeometry(*iconWindow);
    const std::vector<Window> before = display.viewableTopLevelsOf(pid, panelMinWidth);
    parlino::testing::XWindowProbe pointer;
    pointer.click(icon[0] + icon[2] / 2, icon[1] + icon[3] / 2);
    std::vector<Window> panels;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (panels.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        panels = display.viewableTopLevelsOf(pid, panelMinWidth);
        std::erase_if(panels, [&](Window window) {
            return std::find(before.begin(), before.end(), window) != before.end();
        });
    }
    return panels;
}

TEST(Parlino, AClickOnTheTrayIconOpensThePanelAtTheIconAndQuitEndsTheProcess) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    XDisplay display;
    ASSERT_NE(display.get(), nullptr);

    ParlinoProcess parlino;
    ASSERT_TRUE(waitForTrayIcon(display, parlino.pid())) << parlino.output().toStdString();
    const auto icon = display.rootGeometry(*display.trayIconOf(parlino.pid()));
    EXPECT_TRUE(display.viewableTopLevelsOf(parlino.pid(), panelMinWidth).empty());

    const std::vector<Window> panels = clickTrayIconForPanel(display, parlino.pid());
    ASSERT_EQ(panels.size(), 1u) << parlino.output().toStdString();
    // Under the icon of the top bar: its shadow margin (16) and a small gap apart, and across
    // the icon's column or moved left to stay on the screen.
    const auto panel = display.rootGeometry(panels.front());
    const int iconBottom = icon[1] + icon[3];
    EXPECT_GE(panel[1], iconBottom - 16);
    EXPECT_LE(panel[1], iconBottom + 16);
    EXPECT_LE(panel[0], icon[0] + icon[2] / 2);
    EXPECT_GE(panel[0] + panel[2], icon[0] + icon[2] / 2 - 16);

    // The panel has the focus; Ctrl+Q quits.
    parlino::testing::KeyInjector keyboard;
    keyboard.chord({XK_Control_L, XK_q});
    ASSERT_TRUE(parlino.waitForExit()) << parlino.output().toStdString();
    EXPECT_TRUE(parlino.exitedWith(0)) << parlino.output().toStdString();
}

// Points of the panel's controls, from the panel window's rectangle and the panel's layout: a
// 16 pixel shadow margin around the surface, content inset by 14, the footer's buttons 23 high,
// 12 between rows, the shortcut hint 19 high, cards inset by 12. Measured from the bottom, where
// the footer, the shortcut hint and the last card are, whatever the status card above shows.
struct PanelLayout {
    explicit PanelLayout(const std::array<int, 4>& window)
        : right(window[0] + window[2] - 16)
        , bottom(window[1] + window[3] - 16) {}

    // The right end of "Quit Parlino", at the bottom right.
    std::array<int, 2> quitButton() const { return {right - 14 - 15, bottom - 14 - 12}; }
    // Inside the last card: above the shortcut hint and the footer, and its own inset.
    int lastCardContentBottom() const { return bottom - 14 - 23 - 12 - 19 - 12 - 12; }
    // The right end of Force Stop, at the right of the recording card's one row (23 high), when
    // that card is the last one.
    std::array<int, 2> forceStopButton() const {
        return {right - 14 - 12 - 15, lastCardContentBottom() - 12};
    }
    // The first of two history rows (18 high each, then 6, a divider line and 6), when the
    // history card is the last one: left of its copy mark.
    std::array<int, 2> firstOfTwoHistoryRows() const {
        return {right - 14 - 12 - 60, lastCardContentBottom() - 18 - 13 - 9};
    }

    int right;
    int bottom;
};

// The tray panel of `parlino`, opened with a click on its tray icon and given time to appear.
std::optional<PanelLayout> openPanel(const XDisplay& display, ParlinoProcess& parlino) {
    if (!waitForTrayIcon(display, parlino.pid()))
        return std::nullopt;
    const std::vector<Window> panels = clickTrayIconForPanel(display, parlino.pid());
    if (panels.size() != 1)
        return std::nullopt;
    // The content fades in and cards move into place over a few hundred milliseconds.
    std::this_thread::sleep_for(800ms);
    return PanelLayout(display.rootGeometry(panels.front()));
}

void click(const std::array<int, 2>& point) {
    parlino::testing::XWindowProbe pointer;
    pointer.click(point[0], point[1]);
}

// Puts the tiny Parakeet model in place of the default model, so that the launch becomes ready.
void installDefaultModel(const QString& home) {
    const QString folder = home + QStringLiteral("/data/Parlino/Models");
    QDir().mkpath(folder);
    QFile::copy(parlino::testing::tinyParakeetModelPath(),
                folder + QStringLiteral("/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"));
}

QStringList recordingJournalFiles(const QString& home) {
    return QDir(home + QStringLiteral("/data/Parlino/Recovery"))
        .entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
}

const QString readyStatus = QStringLiteral("Status line: Ready to transcribe");

TEST(Parlino, ForceStopInThePanelCancelsARecordingAndRemovesItsJournal) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    XDisplay display;
    ASSERT_NE(display.get(), nullptr);

    ParlinoProcess parlino({}, installDefaultModel);
    ASSERT_TRUE(parlino.waitForLine(readyStatus, {}, 60s)) << parlino.output().toStdString();
    ASSERT_TRUE(parlino.waitForLine(QStringLiteral("Global shortcut registered")))
        << parlino.output().toStdString();

    parlino::testing::KeyInjector keyboard;
    keyboard.chord({XK_Alt_L, XK_space});
    ASSERT_TRUE(parlino.waitForLine(QStringLiteral("Status line: Listening...")))
        << parlino.output().toStdString();
    EXPECT_TRUE(parlino::testing::waitUntil([&] {
        return !recordingJournalFiles(parlino.home()).isEmpty();
    })) << "a recording keeps a journal";

    const auto panel = openPanel(display, parlino);
    ASSERT_TRUE(panel) << parlino.output().toStdString();
    click(panel->forceStopButton());
    ASSERT_TRUE(parlino.waitForLine(QStringLiteral("Panel: Force Stop pressed")))
        << parlino.output().toStdString();
    const QString cancelled = QStringLiteral("Status line: Recording cancelled");
    ASSERT_TRUE(parlino.waitForLine(cancelled)) << parlino.output().toStdString();
    EXPECT_TRUE(parlino.waitForLineAfter(parlino.output().indexOf(cancelled), readyStatus))
        << parlino.output().toStdString();
    EXPECT_THAT(recordingJournalFiles(parlino.home()), ::testing::IsEmpty());
    EXPECT_FALSE(parlino.output().contains(QStringLiteral("Status line: Finalizing...")))
        << "the recording was transcribed instead of cancelled";
}

TEST(Parlino, AHistoryRowClickCopiesItsTextAndQuitInThePanelEndsTheProcess) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    XDisplay display;
    ASSERT_NE(display.get(), nullptr);
    const QStringList history{QStringLiteral("The newest transcript"),
                              QStringLiteral("An older transcript")};

    ParlinoProcess parlino({}, [&](const QString& home) {
        QSettings settings(home + QStringLiteral("/config/Parlino/Parlino.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("transcriptionHistory"), history);
    });
    const auto panel = openPanel(display, parlino);
    ASSERT_TRUE(panel) << parlino.output().toStdString();

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    click(panel->firstOfTwoHistoryRows());
    EXPECT_TRUE(parlino::testing::waitUntil([&] { return clipboard->text() == history[0]; }))
        << clipboard->text().toStdString();

    click(panel->quitButton());
    ASSERT_TRUE(parlino.waitForExit()) << parlino.output().toStdString();
    EXPECT_TRUE(parlino.exitedWith(0)) << parlino.output().toStdString();
}

} // namespace
