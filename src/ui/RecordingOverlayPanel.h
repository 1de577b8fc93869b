#pragma once

#include "common/Clock.h"
#include "control/RecordingOverlay.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QQmlEngine;
class QQuickView;

namespace parlino {

class RecordingOverlayViewModel;

// The window that hosts the recording overlay card: frameless, always on top, of the notification
// type for the window manager, never accepting keyboard focus and shown without activating, so a
// dictation's text lands in the window that had focus. Its buttons still take clicks.
//
// show() builds a new window for the card at the bottom centre of the primary screen's available
// area and fades it in while it rises; hide() fades it out while it sinks and then closes it. A
// show() while the previous window still fades out builds a new one; the fading one closes at the
// end of its fade. With reduced motion the window appears at its resting place at full opacity
// and closes at once.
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

    // The window's flags and the window type it announces (_NET_WM_WINDOW_TYPE_NOTIFICATION).
    static Qt::WindowFlags windowFlags();

private:
    struct CardWindow;
    void release(CardWindow* card);

    Options m_options;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<CardWindow> m_shown;
    std::vector<std::unique_ptr<CardWindow>> m_fading;
};

} // namespace parlino
