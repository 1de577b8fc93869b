#pragma once

#include "common/Clock.h"
#include "control/RecordingOverlay.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QQuickView;
class QRegion;
class QScreen;
class QWindow;

namespace parlino {

class RecordingOverlayViewModel;

// The window that hosts the recording overlay card: frameless, always on top, of the notification
// type, never accepting keyboard focus and shown without activating, so a dictation's text lands
// in the window that had focus. Its buttons still take clicks. It floats above ordinary and
// full-screen windows on every workspace: the window manager does not manage it (a window manager
// may stack a focused full-screen window above every window it keeps above, as Openbox does),
// and it carries the hints for every workspace and above all the same.
//
// show() builds a new window for the card at the bottom centre of the available area of the screen
// the user works on (the focused window's, else the pointer's) and fades it in while it rises;
// hide() fades it out while it sinks and then closes it. A show() while the previous window still
// fades out builds a new one; the fading one closes at the end of its fade. With reduced motion
// the window appears at its resting place at full opacity and closes at once.
//
// Only the card takes the mouse: the window's margins around it (its shadow, the room for the
// fades) let clicks through to the windows beneath. Dragging the card's background moves the
// window; later shows keep the card as far from its resting place until the panel goes (with the
// application), moved back as needed to stay on the screen.
//
// Main thread only; needs a QGuiApplication.
class RecordingOverlayPanel final : public QObject, public RecordingOverlay {
    Q_OBJECT

public:
    struct Options {
        // Ticks the card's elapsed-time display.
        Clock* clock = &systemClock();
        // Asked at each show and hide: whether the user asked the desktop to reduce motion.
        // Qt 6.4 exposes no such preference, so the application supplies it.
        std::function<bool()> reduceMotion = [] { return false; };
        // The frame of the window the user works in, in global coordinates; nothing when no
        // window has the focus. Asked at each show: the card shows on that window's screen, else
        // on the pointer's. Unset: the pointer decides.
        std::function<std::optional<QRect>()> focusedWindowFrame;
        // Makes only `region` of `window` (in its coordinates) take the mouse; clicks elsewhere
        // reach the windows beneath. Called once the window is shown and whenever the card moves
        // within it. Unset: the whole window takes the mouse.
        std::function<void(QWindow& window, const QRegion& region)> setInputRegion;
        // Marks a new window, before it is shown, as one for every workspace and above ordinary
        // windows. Unset: the window carries no such hints.
        std::function<void(QWindow& window)> showOnEveryWorkspace;
    };

    explicit RecordingOverlayPanel(Options options, QObject* parent = nullptr);
    RecordingOverlayPanel()
        : RecordingOverlayPanel(Options{}) {}
    ~RecordingOverlayPanel() override;

    void show(AppState& appState) override;
    void hide() override;

    // The window currently shown (not one that fades out), or null. For tests and screenshots.
    QQuickView* window() const;
    // Windows that are on screen, the shown one and the ones still fading out.
    int windowCount() const;

    // The window's flags (unmanaged: it bypasses the window manager) and the window type it
    // announces (_NET_WM_WINDOW_TYPE_NOTIFICATION).
    static Qt::WindowFlags windowFlags();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CardWindow;
    // Where the pointer pressed the shown card's window last, and where the window was then.
    struct Press {
        QPoint pointer;
        QPoint window;
    };
    struct Drag {
        Press start;
        QPoint window; // where the drag last put the window
    };

    void release(CardWindow* card);
    QScreen* workScreen() const;
    void applyInputRegion(CardWindow& card);
    void followDrags(CardWindow& card);
    void endDrag();

    Options m_options;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<CardWindow> m_shown;
    std::vector<std::unique_ptr<CardWindow>> m_fading;
    std::optional<Press> m_lastPress;
    // A drag of the shown card's background under way.
    std::optional<Drag> m_drag;
    // How far the user dragged the card from its resting place.
    QPoint m_displacement;
};

} // namespace parlino
