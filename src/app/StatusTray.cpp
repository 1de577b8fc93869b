/*
 * Shows the application state's status text and recording state, either on a tray icon or, with no
 * tray, in a small window with a menu bar. The constructor picks one of the two and builds the
 * same entries for both. Two AppState signals drive the updates, and an application-wide event
 * filter redraws the icon when the palette changes. showStatus and showIcon check which surface
 * exists, so each works on whichever was built.
 */
#include "app/StatusTray.h"

#include "app/SupportLink.h"
#include "app/TrayIconImage.h"
#include "common/Logging.h"
#include "control/AppState.h"
#include "ui/MenuBarPanelRules.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

namespace parlino {

StatusTray::StatusTray(AppState& appState, QObject* parent)
    : QObject(parent)
    , m_appState(appState) {
    // Checked once: the choice between tray icon and window holds for this object's whole
    // lifetime.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_statusNotifierHost = statusNotifierHostAvailable();
        // Parented to this object, so it is deleted with it. The tray icon does not take ownership
        // of its context menu, which is why m_trayMenu owns the menu.
        m_trayIcon = new QSystemTrayIcon(idleTrayIcon(m_statusNotifierHost), this);
        m_trayMenu = std::make_unique<QMenu>();
        m_trayMenu->addAction(QStringLiteral("Settings\u2026"), this,
                              &StatusTray::settingsRequested);
        m_trayMenu->addMenu(makeHelpMenu(m_trayMenu.get()));
        m_trayMenu->addSeparator();
        m_trayMenu->addAction(panel::text::quitButton(), this, &StatusTray::quitRequested);
        m_trayIcon->setContextMenu(m_trayMenu.get());
        m_trayIcon->show();
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a plain click emits activated. The tray opens the context menu itself,
                    // and double and middle clicks are ignored.
                    if (reason != QSystemTrayIcon::Trigger)
                        return;
                    qCDebug(lcApp) << "Tray icon clicked";
                    Q_EMIT activated(m_trayIcon->geometry());
                });
        qCDebug(lcApp) << "Tray icon shown";
    } else {
        qCInfo(lcApp) << "No system tray available; showing the status in a window";
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("Parlino"));
        // The window always gets the drawn icon, even where a tray would use the themed symbolic
        // one.
        m_window->setWindowIcon(trayIcon(false));
        m_windowLabel = new QLabel(m_window.get());
        // Plain text, so the status text is never read as rich-text markup.
        m_windowLabel->setTextFormat(Qt::PlainText);
        m_windowLabel->setMinimumWidth(280);
        auto* layout = new QVBoxLayout(m_window.get());
        auto* menuBar = new QMenuBar(m_window.get());
        menuBar->addAction(QStringLiteral("Settings\u2026"), this, &StatusTray::settingsRequested);
        menuBar->addMenu(makeHelpMenu(menuBar));
        menuBar->addAction(panel::text::quitButton(), this, &StatusTray::quitRequested);
        layout->setMenuBar(menuBar);
        layout->addWidget(m_windowLabel);
        m_window->show();
    }
    connect(&m_appState, &AppState::statusChanged, this, &StatusTray::showStatus);
    connect(&m_appState, &AppState::isRecordingChanged, this, &StatusTray::showIcon);
    // The idle icon is drawn in the palette's text colour: draw it again when the theme changes.
    qApp->installEventFilter(this);
    // Shows the current state at once, since the signals connected above only fire on later
    // changes.
    showStatus();
    showIcon();
}

StatusTray::~StatusTray() = default;

void StatusTray::showIcon() {
    const bool recording = m_appState.isRecording();
    if (m_trayIcon)
        m_trayIcon->setIcon(recording ? trayIcon(true) : idleTrayIcon(m_statusNotifierHost));
    if (m_window)
        m_window->setWindowIcon(trayIcon(recording));
}

bool StatusTray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        showIcon();
    // Passes every event on, the palette change included, so other receivers still get it.
    return QObject::eventFilter(watched, event);
}

bool statusNotifierHostAvailable() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // False when there is no session bus (null interface), and also when the call fails, since the
    // reply's value is then false.
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

void StatusTray::showStatus() {
    const QString text = m_appState.statusText();
    // The status line as the user sees it, also for the end-to-end tests, which read the log.
    qCDebug(lcApp, "Status line: %s", qUtf8Printable(text));
    if (m_trayIcon)
        m_trayIcon->setToolTip(text);
    if (m_windowLabel)
        m_windowLabel->setText(text);
}

} // namespace parlino
