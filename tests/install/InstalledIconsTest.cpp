// The icons as the package installs them: each PNG and SVG is read back and must show the brand
// tile (the sky-to-mint gradient with white bars and a coral dot), the symbolic one the tray
// icon's shape in a single colour.
#include "ui/BrandPalette.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gmock/gmock.h>

#include <cmath>

namespace {

namespace BrandPalette = parlino::BrandPalette;

const QString id = QStringLiteral("com.parlinoapp.Parlino");

QString hicolor() {
    return qEnvironmentVariable("PARLINO_PACKAGE_ROOT") +
           QStringLiteral("/usr/share/icons/hicolor");
}

int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(float(a.redF() + t * (b.redF() - a.redF())),
                            float(a.greenF() + t * (b.greenF() - a.greenF())),
                            float(a.blueF() + t * (b.blueF() - a.blueF())));
}

// The pixel at a point given as fractions of the side.
QColor at(const QImage& image, qreal x, qreal y) {
    return image.pixelColor(int(x * image.width()), int(y * image.height()));
}

// The logo mark's tile fills the icon but for a margin of 1/18 on each side; the gradient runs
// from sky at its top left to mint at its bottom right.
void expectBrandTile(const QImage& image) {
    SCOPED_TRACE(image.width());
    ASSERT_FALSE(image.isNull());
    const qreal margin = 1.0 / 18;
    const qreal side = 1 - 2 * margin;
    // Outside the rounded corners and beyond the tile: nothing.
    EXPECT_EQ(at(image, 0, 0).alpha(), 0);
    EXPECT_EQ(at(image, 0.99, 0.99).alpha(), 0);
    EXPECT_LT(image.pixelColor(image.width() - 1, image.height() / 2).alpha(), 64);

    // The tile above the bars, and to the left of them: opaque, in the gradient's colour there.
    const auto gradientAt = [&](qreal x, qreal y) {
        const qreal cellCentre = 0.5 / image.width();
        const qreal t = (x + cellCentre - margin + y + cellCentre - margin) / (2 * side);
        return mix(BrandPalette::sky(), BrandPalette::mint(), t);
    };
    for (const QPointF p : {QPointF(0.5, 0.17), QPointF(0.12, 0.5), QPointF(0.85, 0.6)}) {
        const QColor tile = at(image, p.x(), p.y());
        EXPECT_EQ(tile.alpha(), 255) << p.x() << "," << p.y();
        EXPECT_LE(distance(tile, gradientAt(p.x(), p.y())), 12)
            << p.x() << "," << p.y() << " " << tile.name().toStdString();
    }
    EXPECT_GT(at(image, 0.85, 0.6).green(), at(image, 0.5, 0.17).green()); // towards mint

    // The coral dot in the lower right.
    const QColor dot = at(image, 0.5 + 0.29 * side, 0.5 + 0.29 * side);
    EXPECT_LE(distance(dot, BrandPalette::coral()), image.width() < 32 ? 40 : 8)
        << dot.name().toStdString();

    // The long bar across the middle: white over the tile, whole pixels from 48 pixels on.
    const QColor bar = at(image, 0.45, 0.5);
    if (image.width() >= 48)
        EXPECT_GE(std::min({bar.red(), bar.green(), bar.blue()}), 235) << bar.name().toStdString();
    else
        EXPECT_GT(bar.red() + bar.green() + bar.blue(), gradientAt(0.45, 0.5).red() +
                                                            gradientAt(0.45, 0.5).green() +
                                                            gradientAt(0.45, 0.5).blue() + 120)
            << bar.name().toStdString();
}

QImage render(QSvgRenderer& svg, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

TEST(InstalledIcons, EveryPngIsTheBrandTileAtItsSize) {
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path =
            QStringLiteral("%1/%2x%2/apps/%3.png").arg(hicolor()).arg(side).arg(id);
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(side, side)) << path.toStdString();
        expectBrandTile(image.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(InstalledIcons, TheScalableSvgRendersTheBrandTileAtAnySize) {
    QSvgRenderer svg(QStringLiteral("%1/scalable/apps/%2.svg").arg(hicolor(), id));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF().width(), svg.viewBoxF().height());
    for (const int side : {32, 128, 300})
        expectBrandTile(render(svg, side));
}

TEST(InstalledIcons, TheSymbolicSvgIsTheTrayShapeInOneColour) {
    QSvgRenderer svg(QStringLiteral("%1/symbolic/apps/%2-symbolic.svg").arg(hicolor(), id));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 16, 16));
    const QImage image = render(svg, 72); // 4 pixels to a unit of the tray icon's 18-unit grid
    const auto grid = [&image](qreal x, qreal y) {
        return image.pixelColor(int(x * 4), int(y * 4));
    };

    // The tile is opaque; the bars and the dot are holes.
    EXPECT_EQ(grid(15.5, 3).alpha(), 255);
    EXPECT_EQ(grid(9, 4).alpha(), 255); // between the tile's top and the first bar
    EXPECT_EQ(grid(0.2, 0.2).alpha(), 0);
    EXPECT_EQ(grid(13.32, 13.32).alpha(), 0); // the dot
    for (const QPointF bar : {QPointF(7, 5.9), QPointF(8.6, 9.2), QPointF(6.3, 12.4)})
        EXPECT_EQ(grid(bar.x(), bar.y()).alpha(), 0) << bar.x() << "," << bar.y();

    // One colour: every pixel that is mostly covered has the same one.
    const QColor colour = grid(15.5, 3);
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            ++covered;
            ASSERT_LE(distance(pixel, colour), 3) << x << "," << y;
        }
    }
    EXPECT_GT(covered, image.width() * image.height() / 2);
}

} // namespace
