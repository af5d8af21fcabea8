/*
 * Draws the library's line icons as vector paths and renders any of them into a multi-resolution
 * QIcon. Each paint function makes a LineIconPen for the target square and colour, then strokes
 * path commands and lines in the drawing's own coordinates; icon() calls a paint function once per
 * device pixel ratio.
 */
#include "ui/library/library_icons.h"

#include "ui/components/line_icons.h"

#include <QGuiApplication>
#include <QPixmap>

namespace vl::library_icons {
namespace {
void stroke(QPainter& p, const char* commands) {
    p.drawPath(linePath(QString::fromLatin1(commands)));
}
} // namespace

void paintBook(QPainter& p, const QRectF& r, const QColor& color) {
    const LineIconPen pen(p, r, color);
    stroke(p, "M12 6 C10 4.5 6 4 3 4.5 L3 18.5 C6 18 10 18.5 12 20");
    stroke(p, "M12 6 C14 4.5 18 4 21 4.5 L21 18.5 C18 18 14 18.5 12 20");
    p.drawLine(QPointF(12, 6), QPointF(12, 20));
}

void paintBrokenImage(QPainter& p, const QRectF& r, const QColor& color) {
    const LineIconPen pen(p, r, color);
    // A picture frame torn along a zigzag.
    stroke(p, "M3 11 L3 4 L21 4 L21 9 L17 12 L13 9 L9 12 L5 9 L3 11");
    stroke(p, "M3 15 L5 13 L9 16 L13 13 L17 16 L21 13 L21 20 L3 20 Z");
}

void paintError(QPainter& p, const QRectF& r, const QColor& color) {
    // The pen in force after this line is kept as `mark`, switched off while the disc is filled
    // without an outline, then restored so the exclamation mark is drawn white on the colour.
    const LineIconPen pen(p, r, Qt::white, 2.2);
    // A filled disc with a white exclamation mark.
    const QPen mark = p.pen();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setPen(mark);
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    p.drawPoint(QPointF(12, 17));
}

void paintRefresh(QPainter& p, const QRectF& r, const QColor& color) {
    const LineIconPen pen(p, r, color);
    // Angles count in sixteenths of a degree: the arc starts at 60 degrees and runs 300, leaving
    // the upper right open for the arrowhead drawn next.
    p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
    stroke(p, "M16 2.5 L16 7.3 L20.8 7.3");
}

void paintLogout(QPainter& p, const QRectF& r, const QColor& color) {
    const LineIconPen pen(p, r, color);
    stroke(p, "M10 4 L4 4 L4 20 L10 20");
    p.drawLine(QPointF(9, 12), QPointF(20, 12));
    stroke(p, "M16 8 L20 12 L16 16");
}

void paintDownload(QPainter& p, const QRectF& r, const QColor& color) {
    const LineIconPen pen(p, r, color);
    p.drawLine(QPointF(12, 3), QPointF(12, 15));
    stroke(p, "M7 10 L12 15 L17 10");
    p.drawLine(QPointF(5, 20), QPointF(19, 20));
}

QIcon icon(Painter painter, const QColor& color, int size) {
    QIcon result;
    // Drawn for the usual screen scales and the application's own, so no scale gets an enlarged bitmap.
    QList<qreal> ratios{1.0, 2.0, 3.0};
    // With an application ratio of 1.5, for example, four pixmaps are drawn; without an
    // application only the three fixed ratios are.
    if (qApp && !ratios.contains(qApp->devicePixelRatio())) ratios << qApp->devicePixelRatio();
    for (const qreal ratio : ratios) {
        // Size 24 at ratio 1.5 gives a 36 by 36 pixel pixmap that still measures 24 logical pixels
        // once its ratio is set.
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
