#include "ui/projector/projector_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace vl {

ProjectorWindow::ProjectorWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("projectorWindow"));
    setWindowTitle(QStringLiteral("Projector"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ProjectorWindow::showOn(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    _screen = screen;
    if (isVisible()) hide();
    setGeometry(screen->geometry());
    winId();
    if (QWindow* w = windowHandle()) w->setScreen(screen);
    showFullScreen();
}

QSize ProjectorWindow::pixelSize() const {
    QScreen* s = _screen ? _screen.data() : QGuiApplication::primaryScreen();
    return (QSizeF(s->geometry().size()) * s->devicePixelRatio()).toSize();
}

void ProjectorWindow::setFrame(const QImage& frame) {
    _frame = frame;
    if (_screen) _frame.setDevicePixelRatio(_screen->devicePixelRatio());
    update();
}

void ProjectorWindow::setCalibrationQuad(std::optional<Quad> quad, int selectedCorner) {
    _quad = quad;
    _selected = selectedCorner;
    update();
}

void ProjectorWindow::setBlackout(bool on) {
    if (_blackout == on) return;
    _blackout = on;
    update();
    emit blackoutToggled(on);
}

void ProjectorWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_blackout) return;
    if (!_frame.isNull()) p.drawImage(QPointF(0, 0), _frame);
    if (_quad) {
        const double dpr = _screen ? _screen->devicePixelRatio() : 1.0;
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF poly;
        for (const QPointF& c : *_quad) poly << c / dpr;
        p.setPen(QPen(QColor(0, 220, 255), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(poly);
        for (int i = 0; i < 4; ++i) {
            const QPointF c = poly[i];
            p.setPen(QPen(i == _selected ? QColor(255, 200, 0) : QColor(0, 220, 255), 1));
            p.drawLine(c - QPointF(14, 0), c + QPointF(14, 0));
            p.drawLine(c - QPointF(0, 14), c + QPointF(0, 14));
            p.drawEllipse(c, 6, 6);
        }
    }
}

void ProjectorWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_B) {
        setBlackout(!_blackout);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vl
