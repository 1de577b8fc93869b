#pragma once

#include <QObject>
#include <QRect>

#include <memory>

class QLabel;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace parlino {

class AppState;

// Shows the controller's status line where the user can see it: as the tooltip of a tray icon,
// or, when the desktop has no tray host, in a small plain window. Follows every status change;
// the icon switches to its recording variant while the controller records. The idle icon is the
// installed symbolic icon when the tray host speaks StatusNotifierItem, else the drawn one (see
// idleTrayIcon).
// The tray icon, when there is one, is a child of this object. Its context menu (or the window's
// menu bar) is the application's menu: "Settings…", the Help menu and "Quit Parlino".
class StatusTray final : public QObject {
    Q_OBJECT

public:
    explicit StatusTray(AppState& appState, QObject* parent = nullptr);
    ~StatusTray() override;

    // Whether the status is shown by a tray icon (else by the plain window).
    bool usesTrayIcon() const { return m_trayIcon != nullptr; }

Q_SIGNALS:
    // The user clicked the tray icon. `iconGeometry` is where the icon is on the screen, or an
    // empty rectangle when the tray host does not say.
    void activated(const QRect& iconGeometry);
    // The user chose "Settings…" in the tray icon's menu (or the window's menu bar).
    void settingsRequested();
    // The user chose "Quit Parlino" there.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatus();
    void showIcon();

    AppState& m_appState;
    bool m_statusNotifierHost = false;
    QSystemTrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QWidget> m_window;
    QLabel* m_windowLabel = nullptr;
};

// Whether the session's tray host speaks StatusNotifierItem: a StatusNotifierWatcher is on the
// session bus, which is what makes Qt's tray icon use that protocol instead of XEmbed. Blocking:
// one round trip to the bus.
bool statusNotifierHostAvailable();

} // namespace parlino
