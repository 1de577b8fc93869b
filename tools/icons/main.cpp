// parlino-make-icons: draws the icons the installation puts into the hicolor icon theme, from the
// same drawing code and brand colours as the running application.
//
//   parlino-make-icons OUTPUT_DIR APPLICATION_ID SIZE...
//
// writes, below OUTPUT_DIR:
//   hicolor/<SIZE>x<SIZE>/apps/<APPLICATION_ID>.png      the logo mark, for each SIZE in pixels
//   hicolor/scalable/apps/<APPLICATION_ID>.svg           the logo mark as a vector picture
//   hicolor/symbolic/apps/<APPLICATION_ID>-symbolic.svg  the tray icon's shape in one colour
// Exits 0 when every file was written, 1 otherwise (with the reason on stderr), 2 on wrong
// arguments. Needs no display: run it with QT_QPA_PLATFORM=offscreen.
#include "app/TrayIconImage.h"
#include "ui/LogoMarkPainter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QTextStream>

#include <cstdio>

namespace {

// Symbolic icons are drawn on a 16-pixel grid; the host replaces the colour with its own.
constexpr int symbolicSide = 16;
const QColor symbolicColour(0x2e, 0x34, 0x36);

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

bool makeFolderFor(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (QDir().mkpath(folder))
        return true;
    err() << "parlino-make-icons: cannot create " << folder << Qt::endl;
    return false;
}

bool writePng(const QString& file, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        parlino::paintLogoMark(painter, parlino::applicationIconTile(side));
    }
    if (makeFolderFor(file) && image.save(file, "PNG"))
        return true;
    err() << "parlino-make-icons: cannot write " << file << Qt::endl;
    return false;
}

// Paints `draw` into an SVG file of `side` × `side` user units.
template <typename Draw>
bool writeSvg(const QString& file, const QString& title, int side, Draw draw) {
    if (!makeFolderFor(file))
        return false;
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setTitle(title);
    svg.setSize(QSize(side, side));
    svg.setViewBox(QRect(0, 0, side, side));
    svg.setResolution(96);
    QPainter painter;
    if (!painter.begin(&svg)) {
        err() << "parlino-make-icons: cannot write " << file << Qt::endl;
        return false;
    }
    draw(painter);
    painter.end();
    if (QFileInfo(file).size() > 0)
        return true;
    err() << "parlino-make-icons: nothing written to " << file << Qt::endl;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        err() << "usage: parlino-make-icons OUTPUT_DIR APPLICATION_ID SIZE..." << Qt::endl;
        return 2;
    }
    const QString hicolor = QDir(arguments[1]).filePath(QStringLiteral("hicolor"));
    const QString id = arguments[2];

    bool written = true;
    for (const QString& sizeArgument : arguments.mid(3)) {
        bool isNumber = false;
        const int side = sizeArgument.toInt(&isNumber);
        if (!isNumber || side <= 0) {
            err() << "parlino-make-icons: not a size in pixels: " << sizeArgument << Qt::endl;
            return 2;
        }
        written &=
            writePng(QStringLiteral("%1/%2x%2/apps/%3.png").arg(hicolor).arg(side).arg(id), side);
    }

    // The scalable picture's nominal size is the largest of the usual sizes of a theme's
    // scalable folder; its contents scale with the view box.
    constexpr int scalableSide = 128;
    written &=
        writeSvg(QStringLiteral("%1/scalable/apps/%2.svg").arg(hicolor, id),
                 QStringLiteral("Parlino"), scalableSide, [](QPainter& painter) {
                     parlino::paintLogoMark(painter, parlino::applicationIconTile(scalableSide));
                 });
    written &= writeSvg(QStringLiteral("%1/symbolic/apps/%2-symbolic.svg").arg(hicolor, id),
                        QStringLiteral("Parlino"), symbolicSide, [](QPainter& painter) {
                            painter.setRenderHint(QPainter::Antialiasing);
                            painter.setPen(Qt::NoPen);
                            painter.scale(qreal(symbolicSide) / parlino::trayIconGridSize,
                                          qreal(symbolicSide) / parlino::trayIconGridSize);
                            painter.fillPath(parlino::trayIconShape(), symbolicColour);
                        });
    return written ? 0 : 1;
}
