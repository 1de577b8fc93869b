#include "app/TrayIconImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace parlino {
namespace {

QPixmap drawMicrophone(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0); // drawn on a 24-unit grid

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x2a, 0x44));
    painter.drawEllipse(QRectF(0.5, 0.5, 23, 23));

    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(9, 4.5, 6, 10), 3, 3); // capsule
    QPen stroke(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    QPainterPath cradle;
    cradle.moveTo(6.5, 11);
    cradle.cubicTo(6.5, 18.3, 17.5, 18.3, 17.5, 11);
    painter.drawPath(cradle);
    painter.drawLine(QPointF(12, 17.2), QPointF(12, 19.5)); // stand
    return pixmap;
}

} // namespace

QIcon trayIconImage() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawMicrophone(size));
    return icon;
}

} // namespace parlino
