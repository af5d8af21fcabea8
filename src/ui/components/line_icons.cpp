/*
 * Parses compact path commands into a QPainterPath, and sets a painter up so that paths on a
 * 24-unit grid fill a given rectangle.
 */
#include "ui/components/line_icons.h"

#include <QList>
#include <QPainter>
#include <QPen>

namespace vl {

QPainterPath linePath(QStringView commands) {
    QPainterPath path;
    QChar command;
    QList<qreal> numbers;
    // How many numbers each command takes.
    auto arity = [](QChar c) {
        switch (c.unicode()) {
        case 'M': case 'L': return 2;
        case 'Q': case 'B': case 'E': return 4;
        case 'R': return 5;
        case 'C': return 6;
        default: return 0;
        }
    };
    auto run = [&] {
        const QList<qreal>& n = numbers;
        switch (command.unicode()) {
        case 'M': path.moveTo(n[0], n[1]); break;
        case 'L': path.lineTo(n[0], n[1]); break;
        case 'Q': path.quadTo(n[0], n[1], n[2], n[3]); break;
        case 'C': path.cubicTo(n[0], n[1], n[2], n[3], n[4], n[5]); break;
        case 'Z': path.closeSubpath(); break;
        case 'B': path.addRect(QRectF(n[0], n[1], n[2], n[3])); break;
        case 'R': path.addRoundedRect(QRectF(n[0], n[1], n[2], n[3]), n[4], n[4]); break;
        case 'E': path.addEllipse(QPointF(n[0], n[1]), n[2], n[3]); break;
        default: break;
        }
        numbers.clear();
    };
    // Tokens are split on spaces, and a letter may carry its first number. So "M12 3" gives
    // command M with 12, then 3, and moveTo runs once two numbers are in.
    for (QStringView token : commands.split(u' ', Qt::SkipEmptyParts)) {
        const QChar first = token.front();
        if (first.isLetter()) {
            command = first;
            token = token.mid(1);
            // Z takes no numbers, so it runs as soon as it is read.
            if (arity(command) == 0) run();
            if (token.isEmpty()) continue;
        }
        // Text that is not a number reads as 0.
        numbers.append(token.toDouble());
        // The command stays after running, so "L 1 2 3 4" draws two lines.
        if (numbers.size() == arity(command)) run();
    }
    return path;
}

LineIconPen::LineIconPen(QPainter& painter, const QRectF& r, const QColor& color, qreal width) : _painter(painter) {
    _painter.save();
    _painter.setRenderHint(QPainter::Antialiasing);
    _painter.translate(r.topLeft());
    // Pen widths scale too: an r of 48 by 48 gives a scale of 2, so the default width of 2 strokes
    // 4 pixels wide.
    _painter.scale(r.width() / 24.0, r.height() / 24.0);
    _painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    _painter.setBrush(Qt::NoBrush);
}

LineIconPen::~LineIconPen() {
    _painter.restore();
}

} // namespace vl
