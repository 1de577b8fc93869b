#include "e2e/ParlinoProcess.h"
#include "integration/x11/XKeyHarness.h"
#include "integration/x11/XWindowProbe.h"

#include <gmock/gmock.h>

// After every C++ header: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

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

TEST(Parlino, AClickOnTheTrayIconOpensThePanelAtTheIconAndQuitEndsTheProcess) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test services are not running";
    XDisplay display;
    ASSERT_NE(display.get(), nullptr);

    ParlinoProcess parlino;
    ASSERT_TRUE(waitForTrayIcon(display, parlino.pid())) << parlino.output().toStdString();
    const auto icon = display.rootGeometry(*display.trayIconOf(parlino.pid()));
    EXPECT_TRUE(display.viewableTopLevelsOf(parlino.pid(), panelMinWidth).empty());

    parlino::testing::XWindowProbe pointer;
    pointer.click(icon[0] + icon[2] / 2, icon[1] + icon[3] / 2);
    std::vector<Window> panels;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (panels.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        panels = display.viewableTopLevelsOf(parlino.pid(), panelMinWidth);
    }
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

} // namespace
