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
    case ViewerIcon::ChevronUp:
        p.moveTo(5, 15);
        p.lineTo(12, 8);
        p.lineTo(19, 15);
        break;
    case ViewerIcon::FitWidth:
        // A page with arrows reaching to both sides.
        p.addRect(QRectF(7, 3, 10, 18));
        p.moveTo(2, 12);
        p.lineTo(22, 12);
        p.moveTo(4.5, 9.5);
        p.lineTo(2, 12);
        p.lineTo(4.5, 14.5);
        p.moveTo(19.5, 9.5);
        p.lineTo(22, 12);
        p.lineTo(19.5, 14.5);
        break;
    case ViewerIcon::FitPage:
        // A page inside a frame's corners.
        p.addRect(QRectF(8, 6, 8, 12));
        p.moveTo(3, 7);
        p.lineTo(3, 3);
        p.lineTo(7, 3);
        p.moveTo(17, 3);
        p.lineTo(21, 3);
        p.lineTo(21, 7);
        p.moveTo(21, 17);
        p.lineTo(21, 21);
        p.lineTo(17, 21);
        p.moveTo(7, 21);
        p.lineTo(3, 21);
        p.lineTo(3, 17);
        break;
    case ViewerIcon::Search:
        p.addEllipse(QPointF(10, 10), 6.5, 6.5);
        p.moveTo(14.8, 14.8);
        p.lineTo(21, 21);
        break;
    case ViewerIcon::Ruler:
        // A ruler laid across, with its marks.
        p.moveTo(2.5, 16);
        p.lineTo(16, 2.5);
        p.lineTo(21.5, 8);
        p.lineTo(8, 21.5);
        p.closeSubpath();
        for (int i = 1; i <= 4; ++i) {
            const double x = 2.5 + i * 2.7, y = 16 - i * 2.7;
            p.moveTo(x, y);
            p.lineTo(x + (i % 2 ? 2.2 : 3.4), y + (i % 2 ? 2.2 : 3.4));
        }
        break;
    case ViewerIcon::Close:
        p.moveTo(6, 6);
        p.lineTo(18, 18);
        p.moveTo(18, 6);
        p.lineTo(6, 18);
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
