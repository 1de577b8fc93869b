#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

using Display = struct _XDisplay;

namespace parlino::testing {

// What the test display shows, read through Xlib on a connection of its own: the input focus,
// the active window, the windows of a process and the pixels of its tray icon.
class X11Windows {
public:
    using WindowId = unsigned long;

    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // The window that has the keyboard focus (XGetInputFocus).
    WindowId inputFocus() const;
    // The root window's _NET_ACTIVE_WINDOW; none when no window manager sets it.
    std::optional<WindowId> activeWindow() const;

    // The window of process `pid` embedded (XEmbed) below the tray host "trayer".
    std::optional<WindowId> trayIconOf(qint64 pid) const;
    // The window's pixels as the screen shows them (32-bit values row by row), of `area` (window
    // coordinates) or of the whole window; empty when the window cannot be read.
    QByteArray pixels(WindowId window, const QRect& area = {}) const;
    // The point of the screen (root coordinates) where a click reaches `window`: its centre, once
    // the window is viewable there and no other window covers that point. None before, e.g. while
    // a tray host still embeds and places an icon.
    std::optional<QPoint> clickablePoint(WindowId window) const;

    // The viewable top-level windows of process `pid` outside the tray.
    QList<WindowId> shownWindowsOf(qint64 pid) const;
    // Where the window lies on the screen (root coordinates).
    QRect rootGeometry(WindowId window) const;
    // Asks the window's client to close it, as a window manager's close button does
    // (WM_DELETE_WINDOW).
    void requestClose(WindowId window) const;
    // The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none.
    QString windowName(WindowId window) const;
    // Whether a window asks never to receive the input focus (WM_HINTS input = False).
    bool refusesFocus(WindowId window) const;
    // The names of a window's _NET_WM_WINDOW_TYPE atoms.
    QList<QByteArray> windowTypes(WindowId window) const;
    // The class part of the window's WM_CLASS; empty when it has none.
    std::string windowClass(WindowId window) const;

private:
    std::optional<WindowId> searchTray(WindowId window, qint64 pid, bool insideTray) const;
    std::optional<qint64> windowPid(WindowId window) const;
    bool hasProperty(WindowId window, const char* name) const;
    bool isViewable(WindowId window) const;
    QList<WindowId> children(WindowId window) const;

    Display* m_display;
};

// Grabs a key combination on the root window the way another application holding a global
// shortcut does, until released or destroyed.
class ForeignKeyGrab {
public:
    ForeignKeyGrab(unsigned long keysym, unsigned modifiers);
    ~ForeignKeyGrab();
    ForeignKeyGrab(const ForeignKeyGrab&) = delete;
    ForeignKeyGrab& operator=(const ForeignKeyGrab&) = delete;

    bool isHeld() const { return m_held; }
    void release();

private:
    Display* m_display;
    int m_keyCode = 0;
    unsigned m_modifiers;
    bool m_held = false;
};

} // namespace parlino::testing
