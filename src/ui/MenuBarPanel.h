#pragma once

#include "common/Clock.h"
#include "ui/MenuBarPanelOperations.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

class QQmlEngine;
class QQuickView;

namespace parlino {

class AppSettings;
class AppState;
class CloudPolishViewModel;
class MenuBarViewModel;
class UpdateCardViewModel;

// The window that hosts the tray panel. As a tray panel (`trayPanel`) it is a frameless tool
// window that opens next to the tray icon, or at the cursor when the tray host gives no geometry,
// takes the focus, and closes when it loses it or on Escape, as a popup does. Without a tray host
// it is an ordinary window titled "Parlino" that stays until the user closes it.
//
// Main thread only; needs a QGuiApplication.
class MenuBarPanel final : public QObject {
    Q_OBJECT

public:
    enum class Placement { trayPanel, window };

    struct Options {
        Placement placement = Placement::trayPanel;
        // May be null: the shortcut hint then names the default shortcut.
        AppSettings* settings = nullptr;
        MenuBarPanelOperations operations;
        // The update card's state and actions; null: the card never shows.
        UpdateCardViewModel* updateCard = nullptr;
        // Times the copied history row's check mark and tells a tray click that closed the
        // panel from one that opens it.
        Clock* clock = &systemClock();
        // Where the cursor is, for a tray host that gives no icon geometry.
        std::function<QPoint()> cursorPosition;
    };

    MenuBarPanel(AppState& appState, Options options, QObject* parent = nullptr);
    ~MenuBarPanel() override;

    // Opens the panel next to `trayIconGeometry` (an empty rectangle: at the cursor), or closes
    // it when it is open. A toggle right after the panel closed on losing the focus leaves it
    // closed: that focus loss came from the same click on the tray icon.
    void toggle(const QRect& trayIconGeometry);
    void open(const QRect& trayIconGeometry);
    void close();
    bool isOpen() const;

    // For tests and screenshots.
    QQuickView* window() const { return m_view.get(); }
    MenuBarViewModel* viewModel() const { return m_model.get(); }
    // The processing-mode control's model.
    CloudPolishViewModel* processingModeModel() const { return m_processingMode.get(); }

    static Qt::WindowFlags windowFlags(Placement placement);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    Options m_options;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MenuBarViewModel> m_model;
    std::unique_ptr<CloudPolishViewModel> m_processingMode;
    std::unique_ptr<QQuickView> m_view;
    QRect m_anchor;  // the tray icon's geometry; empty when the tray host gave none
    QPoint m_cursor; // the cursor when the panel opened
    std::optional<Clock::TimePoint> m_closedOnFocusLossAt;
};

} // namespace parlino
