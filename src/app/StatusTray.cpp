#include "app/StatusTray.h"

#include "app/TrayIconImage.h"
#include "common/Logging.h"
#include "control/AppState.h"

#include <QLabel>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

namespace parlino {

StatusTray::StatusTray(AppState& appState, QObject* parent)
    : QObject(parent)
    , m_appState(appState) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon = new QSystemTrayIcon(trayIconImage(), this);
        m_trayIcon->show();
        qCDebug(lcApp) << "Tray icon shown";
    } else {
        qCInfo(lcApp) << "No system tray available; showing the status in a window";
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("Parlino"));
        m_window->setWindowIcon(trayIconImage());
        m_windowLabel = new QLabel(m_window.get());
        m_windowLabel->setTextFormat(Qt::PlainText);
        m_windowLabel->setMinimumWidth(280);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_windowLabel);
        m_window->show();
    }
    connect(&m_appState, &AppState::statusChanged, this, &StatusTray::showStatus);
    showStatus();
}

StatusTray::~StatusTray() = default;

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
