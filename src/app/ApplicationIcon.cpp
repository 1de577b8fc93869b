/*
 * Builds the application icon: the theme's icon under the application id when the theme has one,
 * otherwise the logo mark drawn at seven sizes.
 */
#include "app/ApplicationIcon.h"

#include "common/ApplicationId.h"
#include "ui/LogoMarkPainter.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace parlino {

QIcon applicationIcon() {
    QIcon drawn;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter is scoped so that it has finished with the image before the image is
            // converted.
            QPainter painter(&image);
            paintLogoMark(painter, applicationIconTile(side));
        }
        drawn.addPixmap(QPixmap::fromImage(image));
    }
    return QIcon::fromTheme(QLatin1String(applicationId), drawn);
}

} // namespace parlino
