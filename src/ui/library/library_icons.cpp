#include "ui/library/library_icons.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPixmap>

namespace vl::library_icons {
namespace {
// Icons are designed on a 24-unit grid.
void toGrid(QPainter& p, const QRectF& r) {
    p.translate(r.topLeft());
    p.scale(r.width() / 24.0, r.height() / 24.0);
}
QPen pen(const QColor& c, qreal w = 2.0) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
} // namespace

void paintBook(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, r);
    p.setPen(pen(color));
    p.setBrush(Qt::NoBrush);
    QPainterPath left;
    left.moveTo(12, 6);
    left.cubicTo(10, 4.5, 6, 4, 3, 4.5);
    left.lineTo(3, 18.5);
    left.cubicTo(6, 18, 10, 18.5, 12, 20);
    QPainterPath right;
    right.moveTo(12, 6);
    right.cubicTo(14, 4.5, 18, 4, 21, 4.5);
    right.lineTo(21, 18.5);
    right.cubicTo(18, 18, 14, 18.5, 12, 20);
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(12, 6), QPointF(12, 20));
    p.restore();
}

void paintBrokenImage(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, r);
    p.setPen(pen(color));
    p.setBrush(Qt::NoBrush);
    // A picture frame torn along a zigzag.
    QPainterPath top;
    top.moveTo(3, 11);
    top.lineTo(3, 4);
    top.lineTo(21, 4);
    top.lineTo(21, 9);
    top.lineTo(17, 12);
    top.lineTo(13, 9);
    top.lineTo(9, 12);
    top.lineTo(5, 9);
    top.lineTo(3, 11);
    QPainterPath bottom;
    bottom.moveTo(3, 15);
    bottom.lineTo(5, 13);
    bottom.lineTo(9, 16);
    bottom.lineTo(13, 13);
    bottom.lineTo(17, 16);
    bottom.lineTo(21, 13);
    bottom.lineTo(21, 20);
    bottom.lineTo(3, 20);
    bottom.closeSubpath();
    p.drawPath(top);
    p.drawPath(bottom);
    p.restore();
}

void paintError(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, r);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setPen(pen(Qt::white, 2.2));
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    p.drawPoint(QPointF(12, 17));
    p.restore();
}

void paintRefresh(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, r);
    p.setPen(pen(color));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(16, 2.5);
    head.lineTo(16, 7.3);
    head.lineTo(20.8, 7.3);
    p.drawPath(head);
    p.restore();
}

void paintLogout(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, r);
    p.setPen(pen(color));
    p.setBrush(Qt::NoBrush);
    QPainterPath door;
    door.moveTo(10, 4);
    door.lineTo(4, 4);
    door.lineTo(4, 20);
    door.lineTo(10, 20);
    p.drawPath(door);
    p.drawLine(QPointF(9, 12), QPointF(20, 12));
    QPainterPath head;
    head.moveTo(16, 8);
    head.lineTo(20, 12);
    head.lineTo(16, 16);
    p.drawPath(head);
    p.restore();
}

void paintDownload(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    toGrid(p, r);
    p.setPen(pen(color));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(12, 3), QPointF(12, 15));
    QPainterPath head;
    head.moveTo(7, 10);
    head.lineTo(12, 15);
    head.lineTo(17, 10);
    p.drawPath(head);
    p.drawLine(QPointF(5, 20), QPointF(19, 20));
    p.restore();
}

QIcon icon(Painter painter, const QColor& color, int size) {
    QIcon result;
    // Drawn for the usual screen scales and the application's own, so no scale gets an enlarged bitmap.
    QList<qreal> ratios{1.0, 2.0, 3.0};
    if (qApp && !ratios.contains(qApp->devicePixelRatio())) ratios << qApp->devicePixelRatio();
    for (const qreal ratio : ratios) {
        QPixmap pm(QSize(size, size) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        painter(p, QRectF(0, 0, size, size), color);
        p.end();
        result.addPixmap(pm);
    }
    return result;
}

} // namespace vl::library_icons
