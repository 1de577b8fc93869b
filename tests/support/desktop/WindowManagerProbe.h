#pragma once

#include <optional>
#include <string>
#include <vector>

using Display = struct _XDisplay;

namespace parlino::testing {

// Looks at a display with an EWMH window manager (a PrivateDesktop's) as another client does, and
// asks the window manager what a user or a pager would: switch workspaces, minimise a window,
// activate one. Requests are sent at once; the window manager carries them out a moment later,
// so tests wait for their effects. Window ids are X's numbers.
class WindowManagerProbe {
public:
    using WindowId = unsigned long;

    WindowManagerProbe();
    ~WindowManagerProbe();
    WindowManagerProbe(const WindowManagerProbe&) = delete;
    WindowManagerProbe& operator=(const WindowManagerProbe&) = delete;

    // The root's _NET_CURRENT_DESKTOP; none without a window manager.
    std::optional<unsigned long> currentWorkspace() const;
    // Moves the user to `workspace` and waits (running the event loop) until the window manager
    // has; false when it has not within the usual wait.
    [[nodiscard]] bool switchToWorkspace(unsigned long workspace);
    // The window's _NET_WM_DESKTOP (0xFFFFFFFF: every workspace); none when it has none.
    std::optional<unsigned long> workspaceOf(WindowId window) const;
    // The names of the window's _NET_WM_STATE atoms.
    std::vector<std::string> states(WindowId window) const;

    // Asks for the window to be minimised, as its minimise button does (WM_CHANGE_STATE).
    void minimise(WindowId window);
    // Whether the window's WM_STATE is Iconic.
    bool isMinimised(WindowId window) const;
    bool isViewable(WindowId window) const;

    // The root's _NET_ACTIVE_WINDOW; none when no window is active.
    std::optional<WindowId> activeWindow() const;
    // Asks for the window to be activated, as a pager or task bar does.
    void activate(WindowId window);
    // Whether `upper` shows above `lower`: the order of their top-level windows (a managed
    // window's frame) among the root's children.
    bool isStackedAbove(WindowId upper, WindowId lower) const;

private:
    std::vector<unsigned long> property(WindowId window, const char* name, const char* type) const;
    void sendToRoot(WindowId window, const char* message, std::vector<long> data);
    WindowId topLevelOf(WindowId window) const;

    Display* m_display;
};

// A window of another client (of a connection of its own), mapped until it goes: an ordinary
// one, or one that covers the screen (_NET_WM_STATE_FULLSCREEN), as a full-screen video or editor
// does.
class ForeignWindow {
public:
    enum class Kind { ordinary, fullScreen };

    explicit ForeignWindow(Kind kind);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    unsigned long id() const { return m_window; }

private:
    Display* m_display;
    unsigned long m_window;
};

} // namespace parlino::testing
