#include "e2e/ParlinoProcess.h"
#include "integration/x11/XKeyHarness.h"

#include <gmock/gmock.h>

// After every C++ header: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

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
    bool hasTrayIconOf(qint64 pid) const {
        return search(DefaultRootWindow(m_display), pid, false);
    }

private:
    bool search(Window window, qint64 pid, bool insideTray) const {
        insideTray = insideTray || windowClass(window) == "trayer";
        if (insideTray && windowPid(window) == pid && hasProperty(window, "_XEMBED_INFO"))
            return true;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return false;
        bool found = false;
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

} // namespace
