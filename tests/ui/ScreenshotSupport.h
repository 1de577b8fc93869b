#pragma once

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gmock/gmock.h>

namespace parlino::testing {

// Where the views' pictures go: $PARLINO_SCREENSHOT_DIR when set, else
// <build>/screenshots/<subfolder>.
inline QDir screenshotDir(const QString& subfolder) {
    QString path = qEnvironmentVariable("PARLINO_SCREENSHOT_DIR");
    if (path.isEmpty())
        path = qEnvironmentVariable("PARLINO_BINARY_DIR") + QStringLiteral("/screenshots/") +
               subfolder;
    QDir dir(path);
    dir.mkpath(QStringLiteral("."));
    return dir;
}

// A dark desktop: a slate gradient with a faint window edge, so shadows and translucency show.
inline QImage onBackdrop(const QImage& picture, int padding = 24) {
    QImage canvas(picture.width() + 2 * padding, picture.height() + 2 * padding,
                  QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    QLinearGradient backdrop(0, 0, canvas.width(), canvas.height());
    backdrop.setColorAt(0, QColor(0x23, 0x2a, 0x36));
    backdrop.setColorAt(1, QColor(0x10, 0x13, 0x1a));
    painter.fillRect(canvas.rect(), backdrop);
    painter.fillRect(QRect(0, 0, canvas.width() / 3, canvas.height()), QColor(255, 255, 255, 10));
    painter.drawImage(padding, padding, picture);
    return canvas;
}

// Whether the picture holds something other than fully transparent pixels.
inline bool hasContent(const QImage& image) {
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

inline void saveScreenshot(const QImage& image, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    qInfo().noquote() << "wrote" << path;
}

} // namespace parlino::testing
