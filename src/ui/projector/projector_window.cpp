/*
 * Shows the projector's output in a frameless top-level window: showOn puts it on a screen, full
 * screen unless VL_PROJECTOR_AREA names a rectangle, and paintEvent draws the last frame and then
 * the calibration quad over it, or only black while blacked out. Frames and quads arrive in device
 * pixels and are brought to logical pixels with the screen's device pixel ratio.
 */
#include "ui/projector/projector_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace vl {

namespace {

std::optional<QRect> standInArea() {
    // Accepts exactly four comma-separated integers with spaces allowed around each, such as
    // "0,0,1280,720"; other text, an unset variable or a rectangle of zero or negative size gives
    // no area.
    const QStringList v = qEnvironmentVariable("VL_PROJECTOR_AREA").split(u',');
    if (v.size() != 4) return std::nullopt;
    QList<int> n;
    for (const QString& s : v) {
        bool ok = false;
        n << s.trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    const QRect r(n[0], n[1], n[2], n[3]);
    return r.isValid() ? std::optional<QRect>(r) : std::nullopt;
}

} // namespace

QSize projectorPixels(const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize logical = standInArea() ? standInArea()->size() : screen->geometry().size();
    // Logical size times the device pixel ratio: a 1920 x 1080 screen at ratio 1.5 gives 2880 x
    // 1620 device pixels.
    return (QSizeF(logical) * screen->devicePixelRatio()).toSize();
}

ProjectorWindow::ProjectorWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("projectorWindow"));
    setWindowTitle(tr("Projector"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ProjectorWindow::showOn(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    _screen = screen;
    if (isVisible()) hide();
    // Creating the native window first gives windowHandle() a QWindow, so the screen can be set
    // before the window is shown.
    winId();
    if (QWindow* w = windowHandle()) w->setScreen(screen);
    if (const std::optional<QRect> area = standInArea()) {
        // The area's X and Y are taken relative to the chosen screen's top-left corner, and the
        // window is shown normally, not full screen.
        setGeometry(area->translated(screen->geometry().topLeft()));
        show();
        return;
    }
    setGeometry(screen->geometry());
    showFullScreen();
}

QSize ProjectorWindow::pixelSize() const {
    return projectorPixels(_screen ? _screen.data() : QGuiApplication::primaryScreen());
}

void ProjectorWindow::setFrame(const QImage& frame) {
    _frame = frame;
    // With the ratio set, drawImage at (0, 0) fills the window with one image pixel per device
    // pixel.
    if (_screen) _frame.setDevicePixelRatio(_screen->devicePixelRatio());
    update();
}

void ProjectorWindow::setCalibrationQuad(std::optional<Quad> quad, int selectedCorner) {
    _quad = quad;
    _selected = selectedCorner;
    update();
}

void ProjectorWindow::setBlackout(bool on) {
    // Only a real change repaints and emits blackoutToggled, so setting the same state twice emits
    // nothing.
    if (_blackout == on) return;
    _blackout = on;
    update();
    emit blackoutToggled(on);
}

void ProjectorWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // The black fill comes first and is all that blackout shows; with WA_OpaquePaintEvent Qt does
    // not clear the window beforehand.
    if (_blackout) return;
    if (!_frame.isNull()) p.drawImage(QPointF(0, 0), _frame);
    if (_quad) {
        const double dpr = _screen ? _screen->devicePixelRatio() : 1.0;
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF poly;
        // Quad corners are in device pixels; dividing by the ratio puts them in the painter's
        // logical pixels.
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
    // B toggles blackout from the projector window itself when it has focus; other keys go on to
    // QWidget.
    if (event->key() == Qt::Key_B) {
        setBlackout(!_blackout);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vl
