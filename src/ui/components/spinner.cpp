/*
 * Draws a 270-degree arc that turns by 8 degrees on each 16 ms tick, about 60 frames a second. The
 * timer runs only while the widget is shown, and mouse events pass through to the widget below.
 */
#include "ui/components/spinner.h"

#include <QPainter>
#include <QTimer>

namespace vl {

Spinner::Spinner(QWidget* parent, int size, QColor color, qreal strokeWidth)
    : QWidget(parent), _size(size), _color(color), _stroke(strokeWidth), _timer(new QTimer(this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        // The angle steps through 0 to 352 in steps of 8; since 360 is a multiple of 8, one full
        // turn takes 45 ticks.
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::setColor(const QColor& color) {
    _color = color;
    update();
}

void Spinner::showEvent(QShowEvent*) { _timer->start(); }
void Spinner::hideEvent(QHideEvent*) { _timer->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Insets the arc by half the stroke plus half a pixel, so the thick antialiased line stays
    // inside the widget.
    const qreal m = _stroke / 2 + 0.5;
    // Qt angles are in sixteenths of a degree and count anticlockwise, so the negative start makes
    // the arc turn clockwise as _angle grows.
    p.drawArc(QRectF(m, m, width() - 2 * m, height() - 2 * m), -_angle * 16, 270 * 16);
}

} // namespace vl
