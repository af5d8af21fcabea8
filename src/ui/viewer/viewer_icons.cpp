#include "ui/viewer/viewer_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vl {
namespace {

QPainterPath iconPath(ViewerIcon icon) {
    QPainterPath p;
    switch (icon) {
    case ViewerIcon::Back:
        p.moveTo(20, 12);
        p.lineTo(4.5, 12);
        p.moveTo(11, 5);
        p.lineTo(4, 12);
        p.lineTo(11, 19);
        break;
    case ViewerIcon::Document:
        p.moveTo(6, 2.5);
        p.lineTo(14, 2.5);
        p.lineTo(19.5, 8);
        p.lineTo(19.5, 21.5);
        p.lineTo(6, 21.5);
        p.closeSubpath();
        p.moveTo(14, 2.5);
        p.lineTo(14, 8);
        p.lineTo(19.5, 8);
        p.moveTo(9, 13);
        p.lineTo(16.5, 13);
        p.moveTo(9, 17);
        p.lineTo(16.5, 17);
        break;
    case ViewerIcon::Copy:
        p.addRoundedRect(QRectF(8.5, 7, 11.5, 14.5), 1.5, 1.5);
        p.moveTo(4.5, 17);
        p.lineTo(4.5, 4.5);
        p.quadTo(4.5, 2.5, 6.5, 2.5);
        p.lineTo(16, 2.5);
        break;
    case ViewerIcon::Tiles: // a sheet cut into four
        p.addRoundedRect(QRectF(3.5, 3.5, 17, 17), 1.5, 1.5);
        p.moveTo(12, 3.5);
        p.lineTo(12, 20.5);
        p.moveTo(3.5, 12);
        p.lineTo(20.5, 12);
        break;
    case ViewerIcon::ZoomOut:
    case ViewerIcon::ZoomIn:
        p.addEllipse(QPointF(10, 10), 6.5, 6.5);
        p.moveTo(14.8, 14.8);
        p.lineTo(21, 21);
        p.moveTo(7, 10);
        p.lineTo(13, 10);
        if (icon == ViewerIcon::ZoomIn) {
            p.moveTo(10, 7);
            p.lineTo(10, 13);
        }
        break;
    case ViewerIcon::ChevronLeft:
        p.moveTo(15, 5);
        p.lineTo(8, 12);
        p.lineTo(15, 19);
        break;
    case ViewerIcon::ChevronRight:
        p.moveTo(9, 5);
        p.lineTo(16, 12);
        p.lineTo(9, 19);
        break;
    case ViewerIcon::ChevronDown:
        p.moveTo(5, 9);
        p.lineTo(12, 16);
        p.lineTo(19, 9);
        break;
    }
    return p;
}

} // namespace

QPixmap viewerIconPixmap(ViewerIcon icon, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(iconPath(icon));
    return pixmap;
}

QIcon viewerIcon(ViewerIcon icon, int size, const QColor& color, const QColor& disabledColor) {
    QIcon result;
    result.addPixmap(viewerIconPixmap(icon, size, color), QIcon::Normal);
    result.addPixmap(viewerIconPixmap(icon, size, disabledColor), QIcon::Disabled);
    return result;
}

} // namespace vl
