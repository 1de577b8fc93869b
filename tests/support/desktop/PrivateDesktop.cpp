#include "support/desktop/PrivateDesktop.h"

#include "support/QmlWarningGuard.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros clash with the headers above.
#include <X11/Xlib.h>

namespace parlino::testing {
namespace {

using namespace std::chrono_literals;

// How long a program may take to serve the display before the start counts as failed. Far above
// what a loaded machine takes; a start that succeeds returns at once.
constexpr auto startLimit = 60s;

// Asks `ready` on a connection of its own until it holds or the limit passes.
template <typename Ready>
bool waitForDisplay(const std::string& display, Ready ready) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    bool done = false;
    while (!(done = ready(connection)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    XCloseDisplay(connection);
    return done;
}

bool rootHasProperty(Display* display, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False),
                           0, 1, False, AnyPropertyType, &type, &format, &count, &remaining, &data);
    if (data)
        XFree(data);
    return status == Success && count == 1;
}

// The window manager has announced itself on the root window and set up its workspaces (Openbox
// announces itself first).
bool windowManagerRuns(Display* display) {
    return rootHasProperty(display, "_NET_SUPPORTING_WM_CHECK") &&
           rootHasProperty(display, "_NET_NUMBER_OF_DESKTOPS") &&
           rootHasProperty(display, "_NET_CURRENT_DESKTOP");
}

bool trayHostRuns(Display* display) {
    return XGetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False)) != 0;
}

std::vector<char*> argumentVector(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

PrivateDesktop::~PrivateDesktop() {
    for (auto pid = m_pids.rbegin(); pid != m_pids.rend(); ++pid) {
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
    }
}

pid_t PrivateDesktop::spawn(std::vector<std::string> arguments, const std::string& display) {
    std::vector<char*> argv = argumentVector(arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        // The program ends with the test, even when the test is killed or aborts.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("DISPLAY", display.c_str(), 1);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return 0;
    }
    m_pids.push_back(pid);
    return pid;
}

std::string PrivateDesktop::startServer(const Options& options) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const std::string screen =
        std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    std::vector<std::string> arguments{"Xvfb",      "-displayfd", std::to_string(pipeEnds[1]),
                                       "-screen",   "0",          screen,
                                       "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv = argumentVector(arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeEnds[0]);
        // Quiet: it reports each display number it finds taken before it settles on a free one.
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        std::fprintf(stderr, "cannot start Xvfb\n");
        return {};
    }
    m_pids.push_back(pid);
    // Xvfb writes its display number once it accepts clients. Bounded: it limits a failure.
    std::string number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    char c = 0;
    const int limitMs = int(std::chrono::milliseconds(startLimit).count());
    while (poll(&readable, 1, limitMs) > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeEnds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb gave no display number\n");
        return {};
    }
    return ":" + number;
}

std::string PrivateDesktop::start(const Options& options) {
    const std::string display = startServer(options);
    if (display.empty())
        return {};
    if (options.windowManager) {
        if (!spawn({"openbox", "--sm-disable"}, display) ||
            !waitForDisplay(display, windowManagerRuns)) {
            std::fprintf(stderr, "Openbox did not start on %s\n", display.c_str());
            return {};
        }
    }
    if (options.trayHost) {
        if (!spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                    "--width", "120", "--height", "24"},
                   display) ||
            !waitForDisplay(display, trayHostRuns)) {
            std::fprintf(stderr, "the tray host did not start on %s\n", display.c_str());
            return {};
        }
    }
    return display;
}

int runTestsOnPrivateDesktop(int argc, char** argv) {
    PrivateDesktop desktop; // outlives the application's connection to it
    const std::string display = desktop.start({.trayHost = true});
    if (display.empty())
        return 1;
    setenv("DISPLAY", display.c_str(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    qmlwarnings::install();
    return qmlwarnings::finish(RUN_ALL_TESTS());
}

} // namespace parlino::testing
