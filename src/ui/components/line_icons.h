#pragma once
// Line icons drawn as vectors on a 24-unit grid with a round pen, so they stay
// sharp at any size and take any colour (the viewer's and the library's).
//
// A path is written as a short list of commands, as in SVG path data:
//   M x y (move)  L x y (line)  Q x1 y1 x y (quadratic)  C x1 y1 x2 y2 x y (cubic)
//   Z (close)  B x y w h (rectangle)  R x y w h r (rounded rectangle)  E cx cy rx ry (ellipse)
//
//   LineIconPen pen(painter, rect, color);          // grid, antialiasing, round pen
//   painter.drawPath(linePath("M12 3 L12 15 M7 10 L12 15 L17 10"));

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QStringView>

class QPainter;

namespace vl {

QPainterPath linePath(QStringView commands);

// Sets `painter` up for an icon filling `r` (antialiased, the 24-unit grid
// mapped onto `r`, a round pen of `width` units in `color`, no brush), and
// restores it when it goes.
class LineIconPen {
public:
    LineIconPen(QPainter& painter, const QRectF& r, const QColor& color, qreal width = 2.0);
    ~LineIconPen();
    LineIconPen(const LineIconPen&) = delete;
    LineIconPen& operator=(const LineIconPen&) = delete;

private:
    QPainter& _painter;
};

} // namespace vl
