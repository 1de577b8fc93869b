/*
 * Draws the tray icon from a fixed 18-unit grid of rounded rectangles and a circle, scaled to each
 * requested pixel size. trayIconImage renders into a transparent image. TrayIconEngine calls it on
 * every paint or pixmap request with the palette's current text colour, so the icon follows the
 * theme without being rebuilt. trayIconShape gives the same geometry as one path with holes, and
 * idleTrayIcon chooses between the installed theme icon and the drawn one.
 */
#include "app/TrayIconImage.h"

#include "ui/BrandPalette.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>

namespace parlino {
namespace {

// The geometry, in grid units with the origin at the top left.
const QRectF tileRect(1, 1, 16, 16);
constexpr qreal tileRadius = 4.48;
constexpr qreal barRadius = 0.9;
const QRectF barRects[] = {
    {3.78, 5.04, 6.48, 1.8},  // short
    {3.78, 8.28, 9.72, 1.8},  // long
    {3.78, 11.52, 5.22, 1.8}, // short
};
// The dot lies below the long bar and to the right of the third short bar, so no cut-out touches
// another.
const QRectF dotRect(11.88, 11.88, 2.88, 2.88);

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    // Winding fill makes each shape fill solid. The holes come from path subtraction, not from the
    // fill rule.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath ellipse(const QRectF& rect) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(rect);
    return path;
}

// The idle icon's rim around the tile, in grid units: as wide as the margin the grid leaves.
constexpr qreal rimWidth = 1.0;

QColor opaque(const QColor& colour) {
    return QColor(colour.red(), colour.green(), colour.blue());
}

// WCAG 2 relative luminance of an sRGB colour, 0 (black) to 1 (white).
qreal relativeLuminance(const QColor& colour) {
    const auto linear = [](qreal c) {
        // sRGB to linear light, per channel: for example, a channel of 0.5 becomes about 0.214.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// Draws on `painter`, already scaled to grid units, over a transparent image.
void drawTrayIcon(QPainter& painter, bool recording, const QColor& foreground) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath tile = roundedRect(tileRect, tileRadius);
    if (!recording) {
        // The plate under the tile, then the tile with its bars and dot cut out.
        painter.fillPath(roundedRect(tileRect.adjusted(-rimWidth, -rimWidth, rimWidth, rimWidth),
                                     tileRadius + rimWidth),
                         trayIconRimColor(foreground));
        // The bars are cut out of the path rather than painted over, so the plate below shows
        // through the holes.
        for (const QRectF& bar : barRects)
            tile = tile.subtracted(roundedRect(bar, barRadius));
        tile = tile.subtracted(ellipse(dotRect));
        painter.fillPath(tile, opaque(foreground));
        return;
    }
    QLinearGradient gradient(tileRect.topLeft(), tileRect.bottomRight());
    gradient.setColorAt(0, BrandPalette::sky());
    gradient.setColorAt(1, BrandPalette::mint());
    painter.fillPath(tile, gradient);
    // Clear erases the bars to transparent after the gradient tile is painted, so whatever lies
    // behind the icon shows through them.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QRectF& bar : barRects)
        painter.fillPath(roundedRect(bar, barRadius), Qt::black);
    // Back to normal blending, so the coral dot is painted over the tile.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(ellipse(dotRect), BrandPalette::coral());
}

class TrayIconEngine final : public QIconEngine {
public:
    explicit TrayIconEngine(bool recording)
        : m_recording(recording) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A square icon in a rectangle that may not be square: for example, a 24×16 rectangle gets
        // a 16×16 image moved 4 pixels right.
        const int side = std::min(rect.width(), rect.height());
        const QImage image = render(side, ratio);
        painter->drawImage(QRectF(rect.x() + (rect.width() - side) / 2.0,
                                  rect.y() + (rect.height() - side) / 2.0, side, side),
                           image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        return QPixmap::fromImage(render(std::min(size.width(), size.height()), scale));
    }

    QIconEngine* clone() const override { return new TrayIconEngine(m_recording); }
    QString key() const override { return QStringLiteral("ParlinoTrayIcon"); }
    bool isNull() override { return false; }

private:
    QImage render(int side, qreal ratio) const {
        return trayIconImage(m_recording, side, ratio, trayForegroundColor());
    }

    bool m_recording;
};

} // namespace

QImage trayIconImage(bool recording, int logicalSize, qreal devicePixelRatio,
                     const QColor& foreground) {
    // Never less than one pixel. For example, 22 logical pixels at ratio 1.5 give a 33-pixel
    // image, drawn at 33/18 ≈ 1.83 pixels per grid unit.
    const int pixels = std::max(1, int(std::lround(logicalSize * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(qreal(pixels) / trayIconGridSize, qreal(pixels) / trayIconGridSize);
        drawTrayIcon(painter, recording, foreground);
    }
    // Carrying the ratio lets Qt show the 33-pixel image at 22 logical pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QColor trayIconRimColor(const QColor& foreground) {
    // Black and white contrast equally with a colour of this luminance (WCAG's ratio).
    constexpr qreal equalContrastLuminance = 0.179;
    // For example, a near-black text colour of (0.1, 0.1, 0.1) has a luminance of about 0.01,
    // below 0.179, so the rim is white. A light grey lies above it and gets black.
    return relativeLuminance(foreground) < equalContrastLuminance ? QColor(Qt::white)
                                                                  : QColor(Qt::black);
}

QColor trayForegroundColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QPainterPath trayIconShape() {
    QPainterPath shape;
    // Odd-even fill: points inside a bar or the dot are covered twice, once by the tile as well,
    // so they stay empty.
    shape.setFillRule(Qt::OddEvenFill);
    shape.addRoundedRect(tileRect, tileRadius, tileRadius);
    // Inside the tile and apart from each other: each becomes a hole.
    for (const QRectF& bar : barRects)
        shape.addRoundedRect(bar, barRadius, barRadius);
    shape.addEllipse(dotRect);
    return shape;
}

QIcon trayIcon(bool recording) {
    return QIcon(new TrayIconEngine(recording));
}

} // namespace parlino

namespace parlino {

QIcon idleTrayIcon(bool statusNotifierHost) {
    const QString name = QString::fromLatin1(symbolicTrayIconName);
    if (statusNotifierHost && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return trayIcon(false);
}

} // namespace parlino
