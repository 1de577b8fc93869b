/*
 * Fills the recording overlay's options for X11: whether the desktop asks for reduced motion,
 * where the focused window's frame is, how to set the overlay's input region, and workspace
 * placement. The two desktop questions share one DesktopQuery through the shared pointer that both
 * lambdas hold, so they reuse a single connection separate from Qt's. The input region goes
 * through Qt's own connection, since the overlay window belongs to it.
 */
#include "app/X11RecordingOverlay.h"

#include "app/DesktopMotion.h"
#include "app/X11Workspaces.h"

#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11FocusedWindow.h"
#include "platform/x11/XSettings.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace parlino {
namespace {

// A connection of its own for the questions about the desktop and other clients' windows: an
// error about a window that vanished meanwhile stays on it.
class DesktopQuery {
public:
    std::optional<QRect> focusedWindowFrame() {
        return ask([](Display* display) { return x11::focusedWindowFrame(display); });
    }

    std::optional<x11::XSettings> xsettings() {
        return ask([](Display* display) { return x11::readXSettings(display); });
    }

    ~DesktopQuery() {
        m_errors.reset(); // before its display closes
    }

private:
    template <typename Question>
    auto ask(Question question) -> decltype(question(nullptr)) {
        // Connects lazily at the first question, and tries again on each later question while no
        // display can be opened. The early nullopt requires every answer type to be an optional.
        if (!m_display) {
            m_display.reset(XOpenDisplay(nullptr));
            if (!m_display)
                return std::nullopt;
            m_errors = std::make_unique<x11::ErrorTrap>(m_display.get());
        }
        auto answer = question(m_display.get());
        // Waits for the server to handle every request sent so far, so any error from this
        // question has reached the trap before take() is called.
        XSync(m_display.get(), False);
        m_errors->take();
        return answer;
    }

    struct DisplayCloser {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    std::unique_ptr<Display, DisplayCloser> m_display;
    std::unique_ptr<x11::ErrorTrap> m_errors;
};

// What the desktop says now about animations: XSETTINGS' Gtk/EnableAnimations and the user's
// kdeglobals, both read anew.
DesktopAnimationSettings desktopAnimationSettings(DesktopQuery& query) {
    DesktopAnimationSettings settings;
    if (const std::optional<x11::XSettings> xsettings = query.xsettings()) {
        const auto found = xsettings->find("Gtk/EnableAnimations");
        // Only an integer value counts; a missing setting, or one of another type, leaves the
        // default in place.
        if (found != xsettings->end())
            if (const auto* value = std::get_if<std::int32_t>(&found->second))
                settings.gtkEnableAnimations = *value;
    }
    settings.kdeAnimationDurationFactor = readKdeAnimationDurationFactor(userKdeGlobalsPath());
    return settings;
}

// X's root coordinates are device pixels; Qt keeps each screen's top left corner there and
// scales the rest by the screen's device pixel ratio.
QRect fromDevicePixels(const QRect& rect) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect device(logical.topLeft(), logical.size() * ratio);
        // The screen whose device-pixel rectangle holds the frame's centre decides. For example, a
        // screen at (1920, 0), 1280×720, ratio 2 covers device (1920, 0) 2560×1440; a frame at
        // (2020, 100) 400×200 becomes (1970, 50) 200×100.
        if (device.contains(rect.center()))
            return QRectF(QPointF(logical.topLeft()) +
                              QPointF(rect.topLeft() - logical.topLeft()) / ratio,
                          QSizeF(rect.size()) / ratio)
                .toAlignedRect();
    }
    // When no screen holds the centre, the rectangle is returned unscaled.
    return rect;
}

void setInputRegion(QWindow& window, const QRegion& region) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    int eventBase = 0;
    int errorBase = 0;
    // Without Qt's X11 connection or the shape extension, the input region stays as it was.
    if (!display || !XShapeQueryExtension(display, &eventBase, &errorBase))
        return;
    const qreal ratio = window.devicePixelRatio();
    std::vector<XRectangle> rectangles;
    for (const QRect& rect : region) {
        // Converts logical to device pixels by the window's ratio, the reverse of
        // fromDevicePixels.
        const QRect device =
            QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect();
        rectangles.push_back({short(device.x()), short(device.y()),
                              static_cast<unsigned short>(device.width()),
                              static_cast<unsigned short>(device.height())});
    }
    // ShapeSet replaces the whole input region. An empty region gives no rectangles, so the window
    // takes no pointer input and clicks reach what lies below.
    XShapeCombineRectangles(display, window.winId(), ShapeInput, 0, 0, rectangles.data(),
                            int(rectangles.size()), ShapeSet, Unsorted);
    // Sends the request without waiting for a reply.
    XFlush(display);
}

} // namespace

RecordingOverlayPanel::Options x11RecordingOverlayOptions() {
    auto query = std::make_shared<DesktopQuery>();
    RecordingOverlayPanel::Options options;
    options.reduceMotion = [query] { return reducesMotion(desktopAnimationSettings(*query)); };
    options.focusedWindowFrame = [query]() -> std::optional<QRect> {
        const std::optional<QRect> frame = query->focusedWindowFrame();
        return frame ? std::optional<QRect>(fromDevicePixels(*frame)) : std::nullopt;
    };
    options.setInputRegion = setInputRegion;
    options.showOnEveryWorkspace = showOnEveryWorkspace;
    return options;
}

} // namespace parlino
