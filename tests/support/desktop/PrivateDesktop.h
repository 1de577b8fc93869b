#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace parlino::testing {

// A desktop of the test's own: an X server (Xvfb) and, as asked, a window manager (Openbox, with
// its four workspaces) and a tray host (trayer). For tests whose behaviour depends on a window
// manager: the test services' shared display has none, and other tests rely on that. The
// programs end when the object goes (by their pids, the tray host and the window manager before
// the server), and with the test process however it ends.
class PrivateDesktop {
public:
    struct Options {
        int width = 1280;
        int height = 800;
        bool windowManager = true;
        bool trayHost = false;
    };

    PrivateDesktop() = default;
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Starts the programs and waits until each serves the display (the window manager has
    // announced itself on the root window and set up its workspaces, the tray host owns the tray
    // selection). Returns the display's name (":N"), empty when something did not start; the
    // reason is printed.
    std::string start(const Options& options);

private:
    // Starts `arguments` (no shell) on `display` with its output discarded; its pid, or 0.
    pid_t spawn(std::vector<std::string> arguments, const std::string& display);
    std::string startServer(const Options& options);

    std::vector<pid_t> m_pids; // in the order started
};

// The usual test main with a private desktop: starts one (window manager and tray host), makes
// it the display of the test process and of every program it starts, then runs the tests.
int runTestsOnPrivateDesktop(int argc, char** argv);

} // namespace parlino::testing
