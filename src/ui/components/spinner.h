/*
 * Declares a fixed-size spinner widget; its size, colour, stroke, angle and timer are the private
 * members below.
 */
#pragma once
#include <QColor>
#include <QWidget>

class QTimer;

namespace vl {

// Indeterminate circular progress indicator.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int size = 20, QColor color = QColor::fromRgba(0xFF1D2A61),
                     qreal strokeWidth = 2.0);
    void setColor(const QColor& color);
    QColor color() const { return _color; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int _size;
    QColor _color;
    qreal _stroke;
    // The current start angle in degrees, advanced by the timer.
    int _angle = 0;
    // Created with this widget as its parent, and started and stopped by showEvent and hideEvent.
    QTimer* _timer;
};

} // namespace vl
