#include "app/TrayIconImage.h"

#include "ui/BrandPalette.h"

#include <QImage>
#include <QPainter>

#include <gmock/gmock.h>

#include <cmath>
#include <string>

using parlino::trayIconImage;
namespace BrandPalette = parlino::BrandPalette;

namespace {

// A grid point (in the 18-unit drawing grid) as a pixel of an image at `ratio`.
QColor pixelAt(const QImage& image, qreal gridX, qreal gridY) {
    const qreal scale = image.width() / 18.0;
    return image.pixelColor(int(std::floor(gridX * scale)), int(std::floor(gridY * scale)));
}

bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Points of the grid whose pixel lies wholly inside a bar at both ratios (bars are 1.8 units
// high: only the 2× image has whole pixel rows inside them) and inside the dot.
struct Ratio {
    qreal ratio;
    std::vector<QPointF> barPoints; // centres of pixels fully covered by a bar
};

const Ratio ratios[] = {
    {1.0, {}},
    {2.0, {{5.0, 5.75}, {9.0, 6.25}, {7.0, 8.75}, {12.5, 9.25}, {6.0, 12.25}}},
};
const QPointF dotCentre(13.32, 13.32);
const QPointF tileInside(15.5, 3.0);   // on the tile, away from bars and dot
const QPointF outsideTile(0.25, 0.25); // the corner beyond the tile's rounding

TEST(TrayIconImage, IsEighteenUnitsAtEveryRatio) {
    for (const Ratio& r : ratios) {
        const QImage image = trayIconImage(false, 18, r.ratio, Qt::white);
        EXPECT_EQ(image.width(), int(18 * r.ratio));
        EXPECT_EQ(image.devicePixelRatio(), r.ratio);
    }
    EXPECT_EQ(trayIconImage(true, 24, 1.0, Qt::white).width(), 24);
}

TEST(TrayIconImage, TheIdleIconIsTheForegroundTileWithBarsAndDotInTheContrastingTone) {
    const QColor foreground(0xee, 0xee, 0xec);
    const QColor rim = parlino::trayIconRimColor(foreground);
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(r.ratio);
        const QImage image = trayIconImage(false, 18, r.ratio, foreground);
        EXPECT_TRUE(near(pixelAt(image, tileInside.x(), tileInside.y()), foreground));
        EXPECT_EQ(pixelAt(image, outsideTile.x(), outsideTile.y()).alpha(), 0);
        // The bars and the dot are cut out of the tile and show the rim's tone beneath it.
        EXPECT_TRUE(near(pixelAt(image, dotCentre.x(), dotCentre.y()), rim));
        for (const QPointF& p : r.barPoints)
            EXPECT_TRUE(near(pixelAt(image, p.x(), p.y()), rim)) << p.x() << "," << p.y();
        // The rim: a grid unit around the tile, in the contrasting tone.
        EXPECT_TRUE(near(pixelAt(image, 9.0, 0.5), rim));
        EXPECT_TRUE(near(pixelAt(image, 17.5, 9.0), rim));
    }
}

TEST(TrayIconImage, TheIdleIconTakesTheForegroundColourAsItIs) {
    const QImage dark = trayIconImage(false, 18, 1.0, QColor(0x20, 0x20, 0x20));
    EXPECT_TRUE(near(pixelAt(dark, tileInside.x(), tileInside.y()), QColor(0x20, 0x20, 0x20)));
}

// WCAG 2 relative luminance of an opaque sRGB colour, and the contrast ratio of two colours
// (1 to 21).
double luminance(const QColor& colour) {
    auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon laid over a panel of `background`, as the tray shows it.
QImage onPanel(const QImage& icon, const QColor& background) {
    QImage composed(icon.size(), QImage::Format_RGB32);
    composed.fill(background);
    QImage unscaled = icon;
    unscaled.setDevicePixelRatio(1.0);
    QPainter painter(&composed);
    painter.drawImage(0, 0, unscaled);
    return composed;
}

// The idle icon is drawn in the text colour of the application's theme, which need not match the
// panel: a light theme's near-black text on GNOME's black top bar, a dark theme's near-white
// text on a light panel. On each panel the icon's shape stands out from the panel, and its bars
// and dot stand out from its tile, by at least 3:1 (WCAG's contrast for graphical objects).
TEST(TrayIconImage, TheIdleIconReadsOnDarkAndLightPanelsWhateverTheThemesTextColour) {
    const QColor foregrounds[] = {Qt::black, QColor(0x2e, 0x34, 0x36), QColor(0x23, 0x26, 0x29),
                                  Qt::white, QColor(0xee, 0xee, 0xec), QColor(0xfc, 0xfc, 0xfc)};
    const QColor panels[] = {Qt::black,
                             QColor(0x2b, 0x2b, 0x2b),
                             QColor(0x31, 0x36, 0x3b),
                             QColor(0xf6, 0xf5, 0xf4),
                             QColor(0xef, 0xf0, 0xf1),
                             Qt::white};
    constexpr double readable = 3.0;
    for (const QColor& foreground : foregrounds)
        for (const QColor& panel : panels)
            for (const Ratio& r : ratios) {
                SCOPED_TRACE(foreground.name().toStdString() + " on " + panel.name().toStdString() +
                             " at " + std::to_string(r.ratio));
                const QImage composed =
                    onPanel(trayIconImage(false, 18, r.ratio, foreground), panel);
                int standingOut = 0;
                for (int y = 0; y < composed.height(); ++y)
                    for (int x = 0; x < composed.width(); ++x)
                        standingOut += contrast(composed.pixelColor(x, y), panel) >= readable;
                // The shape: well over the outline of the tile stands out (the tile's outline
                // alone is about a fifth of the canvas).
                EXPECT_GE(double(standingOut) / (composed.width() * composed.height()), 0.25);
                // The bars and the dot against the tile around them.
                const QColor tile = pixelAt(composed, tileInside.x(), tileInside.y());
                EXPECT_GE(contrast(pixelAt(composed, dotCentre.x(), dotCentre.y()), tile),
                          readable);
                EXPECT_GE(contrast(pixelAt(composed, 5.0, 5.75), tile), readable);
                EXPECT_GE(contrast(pixelAt(composed, 7.0, 9.0), tile), readable);
                EXPECT_GE(contrast(pixelAt(composed, 5.0, 12.25), tile), readable);
            }
}

TEST(TrayIconImage, TheRecordingIconKeepsItsGradientAndAnOpaqueCoralDot) {
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(r.ratio);
        const QImage image = trayIconImage(true, 18, r.ratio, Qt::black);
        EXPECT_TRUE(near(pixelAt(image, dotCentre.x(), dotCentre.y()), BrandPalette::coral()))
            << pixelAt(image, dotCentre.x(), dotCentre.y()).name(QColor::HexArgb).toStdString();
        for (const QPointF& p : r.barPoints)
            EXPECT_EQ(pixelAt(image, p.x(), p.y()).alpha(), 0);
        EXPECT_EQ(pixelAt(image, outsideTile.x(), outsideTile.y()).alpha(), 0);

        // Sky near the top left, mint near the bottom right, opaque, and in between along the
        // diagonal.
        const QColor topLeft = pixelAt(image, 3.5, 3.5);
        const QColor bottomRight = pixelAt(image, 15.2, 14.2);
        EXPECT_EQ(topLeft.alpha(), 255);
        EXPECT_EQ(bottomRight.alpha(), 255);
        EXPECT_TRUE(near(topLeft, BrandPalette::sky(), 24)) << topLeft.name().toStdString();
        EXPECT_TRUE(near(bottomRight, BrandPalette::mint(), 24))
            << bottomRight.name().toStdString();
        EXPECT_LT(topLeft.green(), bottomRight.green());
        EXPECT_GT(topLeft.blue(), bottomRight.blue());
        // The gradient runs along the diagonal: the other two corners are alike.
        EXPECT_TRUE(near(pixelAt(image, 14.5, 3.5), pixelAt(image, 3.5, 14.5), 6));
    }
}

} // namespace
