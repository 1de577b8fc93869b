#include "app/TrayIconImage.h"

#include "ui/BrandPalette.h"

#include <QImage>

#include <gmock/gmock.h>

#include <cmath>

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

TEST(TrayIconImage, TheIdleIconIsTheForegroundTileWithBarsAndDotCutOut) {
    const QColor foreground(0xee, 0xee, 0xec);
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(r.ratio);
        const QImage image = trayIconImage(false, 18, r.ratio, foreground);
        EXPECT_TRUE(near(pixelAt(image, tileInside.x(), tileInside.y()), foreground));
        EXPECT_EQ(pixelAt(image, outsideTile.x(), outsideTile.y()).alpha(), 0);
        EXPECT_EQ(pixelAt(image, dotCentre.x(), dotCentre.y()).alpha(), 0);
        for (const QPointF& p : r.barPoints)
            EXPECT_EQ(pixelAt(image, p.x(), p.y()).alpha(), 0) << p.x() << "," << p.y();
        // At 1×, the bars' pixels are mostly cut out: at most a sliver of coverage remains.
        if (r.barPoints.empty()) {
            EXPECT_LT(pixelAt(image, 7.0, 6.0).alpha(), 60);
            EXPECT_LT(pixelAt(image, 8.0, 9.0).alpha(), 60);
        }
    }
}

TEST(TrayIconImage, TheIdleIconTakesTheForegroundColourAsItIs) {
    const QImage dark = trayIconImage(false, 18, 1.0, QColor(0x20, 0x20, 0x20));
    EXPECT_TRUE(near(pixelAt(dark, tileInside.x(), tileInside.y()), QColor(0x20, 0x20, 0x20)));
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
