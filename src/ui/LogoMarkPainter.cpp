/*
 * Draws the logo mark into a square with QPainter, with every size a fraction of the tile's width
 * s, and works out the inset square an application icon of a given side draws that mark in.
 * paintLogoMark saves the painter's state first and restores it at the end, so the caller's pen,
 * hints and brush come back unchanged.
 */
#include "ui/LogoMarkPainter.h"

#include "ui/BrandPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace parlino {
namespace {

constexpr qreal tileRadius = 0.28;
constexpr qreal barHeight = 0.1;
constexpr qreal barSpacing = 0.09;
constexpr qreal barBlockWidth = 0.72;
constexpr qreal barWidths[] = {0.42, 0.62, 0.34};
constexpr qreal dotDiameter = 0.18;
constexpr qreal dotOffset = 0.29;
constexpr qreal barOpacity = 0.95;

// The tray icon's grid: 18 units with the tile at 1…17.
constexpr qreal iconGrid = 18;
constexpr qreal iconMargin = 1;

} // namespace

void paintLogoMark(QPainter& painter, const QRectF& tile) {
    const qreal s = tile.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, BrandPalette::sky());
    gradient.setColorAt(1, BrandPalette::mint());
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, tileRadius * s, tileRadius * s);
    painter.fillPath(tilePath, gradient);

    // Three bars and the two gaps between them, centred vertically: with s = 100 the block is 3·10
    // + 2·9 = 48 high, so the first bar's top sits 24 above the tile's centre.
    const qreal blockHeight = 3 * barHeight * s + 2 * barSpacing * s;
    const qreal left = tile.center().x() - barBlockWidth * s / 2;
    qreal top = tile.center().y() - blockHeight / 2;
    QColor barColour(Qt::white);
    barColour.setAlphaF(barOpacity);
    for (const qreal width : barWidths) {
        QPainterPath bar;
        const qreal height = barHeight * s;
        // A corner radius of half the bar's height turns both ends into round caps.
        bar.addRoundedRect(QRectF(left, top, width * s, height), height / 2, height / 2);
        painter.fillPath(bar, barColour);
        top += height + barSpacing * s;
    }

    // The same offset on both axes puts the dot on the diagonal towards the bottom-right corner.
    const QPointF dotCentre = tile.center() + QPointF(dotOffset * s, dotOffset * s);
    QPainterPath dot;
    dot.addEllipse(dotCentre, dotDiameter * s / 2, dotDiameter * s / 2);
    painter.fillPath(dot, BrandPalette::coral());
    painter.restore();
}

QRectF applicationIconTile(qreal side) {
    // A side of 36 gives a unit of 2, so the tile is (2, 2, 32, 32).
    const qreal unit = side / iconGrid;
    return {iconMargin * unit, iconMargin * unit, side - 2 * iconMargin * unit,
            side - 2 * iconMargin * unit};
}

} // namespace parlino
