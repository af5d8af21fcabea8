/*
 * Draws and handles input for the operator's two views of ProjectorModePage: the preview fits the
 * calibrated projector screen into the widget, and the map shows the table surface with a margin
 * around it. Both read the page's calibration, placement and unit on every paint instead of
 * keeping copies, so the page must outlive them and they repaint only when update() is called.
 * Mouse input goes back to the page through selectCorner, moveCorner and movePage, or out through
 * the preview's hovered and measured callbacks, which may be left empty.
 */
#include "ui/projector/projector_views.h"

#include "core/projection/table_geometry.h"
#include "ui/projector/projector_mode_page.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace vl {

QString measureText(const ProjectorCalibration& calibration, const QLineF& line, LengthUnit unit) {
    const std::optional<double> inches = tableDistance(calibration, line.p1(), line.p2());
    // When tableDistance gives no length, the text is the translated "Beyond the table" instead of
    // a number; the context string puts it among the page's translations.
    if (!inches) return QCoreApplication::translate("vl::ProjectorModePage", "Beyond the table");
    return formatLength(*inches, unit);
}

ProjectorPreview::ProjectorPreview(ProjectorModePage* page) : QWidget(page), _page(page) {
    setObjectName(QStringLiteral("projectorPreview"));
    setMinimumSize(320, 180);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

QTransform ProjectorPreview::toView() const {
    const QSizeF s = _page->calibration().screen;
    // An empty calibrated screen size gives the identity transform, so nothing is scaled and the
    // inverse in _projectorPoint is the identity too.
    if (s.isEmpty()) return {};
    // Uniform scale that fits the whole screen, then centred: a 1920 x 1080 screen in a 640 x 480
    // view gives k = 1/3, a 640 x 360 picture and a 60 pixel band above and below it.
    const double k = std::min(width() / s.width(), height() / s.height());
    return QTransform::fromScale(k, k) *
           QTransform::fromTranslate((width() - s.width() * k) / 2, (height() - s.height() * k) / 2);
}

// View pixels back to projector pixels, the space the corners and the measure line are kept in.
QPointF ProjectorPreview::_projectorPoint(QPointF viewPoint) const { return toView().inverted().map(viewPoint); }

void ProjectorPreview::setMeasuring(bool on) {
    _measuring = on;
    _drawingLine = false;
    // Turning measuring off drops the line and reports the now empty optional, so listeners clear
    // their shown result.
    if (!on && _line) {
        _line.reset();
        if (measured) measured(_line);
    }
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void ProjectorPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 40, 40));
    const QTransform t = toView();
    p.setTransform(t);
    // The screen is painted black in projector pixels and the frame is drawn over it at its own
    // size, one frame pixel per projector pixel.
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(_page->calibration().screen)), Qt::black);
    if (!frame.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(frame.size())), frame);
    }
    // Handles and the line are drawn in view pixels, mapped point by point, so their size does not
    // shrink with the scale.
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing);
    if (_page->isCalibrating()) {
        const Quad& q = _page->calibration().corners;
        QPolygonF poly;
        for (const QPointF& c : q) poly << t.map(c);
        p.setPen(QPen(QColor(0, 200, 255), 1.5));
        p.drawPolygon(poly);
        for (int i = 0; i < 4; ++i) {
            p.setBrush(i == _page->selectedCorner() ? QColor(255, 200, 0) : QColor(0, 200, 255));
            p.drawEllipse(poly[i], 6, 6);
        }
    }
    if (_line) {
        const QLineF onView = t.map(*_line);
        p.setPen(QPen(QColor(255, 200, 0), 2));
        p.drawLine(onView);
        p.setBrush(QColor(255, 200, 0));
        p.drawEllipse(onView.p1(), 3, 3);
        p.drawEllipse(onView.p2(), 3, 3);
        const QString text = measureText(_page->calibration(), *_line, _page->unit());
        // The label box is the text's bounds with 4 and 2 pixels of margin, moved so it is centred
        // one box height above the line's midpoint.
        const QRectF box = QRectF(p.fontMetrics().boundingRect(text)).adjusted(-4, -2, 4, 2);
        const QRectF placed = box.translated(onView.center() - box.center() + QPointF(0, -box.height()));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 200));
        p.drawRoundedRect(placed, 3, 3);
        p.setPen(QColor(255, 220, 120));
        p.drawText(placed, Qt::AlignCenter, text);
    }
}

void ProjectorPreview::mousePressEvent(QMouseEvent* e) {
    if (_page->isCalibrating()) {
        const QTransform t = toView();
        int best = -1;
        // A press selects a handle only within 16 view pixels, the nearest one if several are
        // close; a miss leaves _dragging at -1 and the selected corner unchanged. While
        // calibrating, a press never starts a measure line.
        double bestD = 16;
        for (int i = 0; i < 4; ++i) {
            const double d = QLineF(t.map(_page->calibration().corners[size_t(i)]), e->position()).length();
            if (d < bestD) best = i, bestD = d;
        }
        _dragging = best;
        if (best >= 0) _page->selectCorner(best);
        return;
    }
    if (_measuring && e->button() == Qt::LeftButton) {
        const QPointF at = _projectorPoint(e->position());
        // The line starts with both ends at the pressed point, so its length is zero until the
        // mouse moves.
        _line = QLineF(at, at);
        _drawingLine = true;
        if (measured) measured(_line);
        update();
    }
}

void ProjectorPreview::mouseMoveEvent(QMouseEvent* e) {
    const QPointF projector = _projectorPoint(e->position());
    // Mouse tracking is on, so the projector point is reported on every move, with or without a
    // button held.
    if (hovered) hovered(projector);
    // Each move with the left button sends the absolute projector point for the dragged corner,
    // not a delta.
    if (_dragging >= 0 && (e->buttons() & Qt::LeftButton)) _page->moveCorner(_dragging, projector);
    if (_drawingLine && _line && (e->buttons() & Qt::LeftButton)) {
        _line->setP2(projector);
        if (measured) measured(_line);
        update();
    }
}

void ProjectorPreview::mouseReleaseEvent(QMouseEvent*) {
    // Release ends both a corner drag and a line drag but keeps the finished line; a new press or
    // turning measuring off replaces it.
    _dragging = -1;
    _drawingLine = false;
}

ProjectionMap::ProjectionMap(ProjectorModePage* page) : QWidget(page), _page(page) {
    setObjectName(QStringLiteral("projectionMap"));
    setMinimumSize(320, 220);
    setCursor(Qt::OpenHandCursor);
}

QTransform ProjectionMap::toView() const {
    const QSizeF s = _page->calibration().surface;
    if (s.isEmpty()) return {};
    // The visible area is the surface with a quarter of its size added on every side: a 48 x 30
    // inch table shows from (-12, -7.5) over 72 x 45 inches, so a page moved partly off the table
    // stays in view.
    const QRectF area(QPointF(-s.width() * 0.25, -s.height() * 0.25), s * 1.5);
    const double k = std::min(width() / area.width(), height() / area.height());
    // Applied left to right: shift the area's corner to the origin, scale uniformly, then centre
    // in the widget.
    return QTransform::fromTranslate(-area.x(), -area.y()) * QTransform::fromScale(k, k) *
           QTransform::fromTranslate((width() - area.width() * k) / 2, (height() - area.height() * k) / 2);
}

void ProjectionMap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0xf2, 0xf2, 0xee));
    const QTransform t = toView();
    const ProjectorCalibration& cal = _page->calibration();
    p.setPen(QPen(QColor(0x55, 0x77, 0x55), 1));
    p.setBrush(QColor(0xcf, 0xe3, 0xcf));
    p.drawPolygon(t.map(QPolygonF(QRectF(QPointF(0, 0), cal.surface))));
    if (!pageInches.isEmpty()) {
        // Page inches go to table inches by the placement, then to view pixels; the same transform
        // draws the picture, the outline and the origin dot.
        const QTransform pt = _page->placement().pageToTable(pageInches) * t;
        const QRectF page(QPointF(0, 0), pageInches);
        if (!picture.isNull()) {
            // The pattern itself, so the operator sees which piece lies where.
            p.save();
            p.setTransform(pt);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setOpacity(0.85);
            p.drawImage(page, picture);
            p.restore();
        }
        p.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 1.5));
        // The white fill is used only when there is no picture, so the outline still shows where
        // the page lies.
        p.setBrush(picture.isNull() ? QBrush(QColor(255, 255, 255, 200)) : QBrush(Qt::NoBrush));
        p.drawPolygon(pt.map(QPolygonF(page)));
        // The page's top-left corner, where offset and turns are measured from.
        p.setBrush(QColor(0x1f, 0x3a, 0x5f));
        p.drawEllipse(pt.map(QPointF(0, 0)), 3, 3);
    }
    // The reach is drawn only when the calibration gives a table-to-projector mapping that can be
    // inverted.
    if (const std::optional<Homography> h = cal.tableToProjector())
        if (const std::optional<Homography> inv = h->inverted()) {
            const QSizeF s = cal.screen;
            QPolygonF reach;
            for (const QPointF& c :
                 {QPointF(0, 0), QPointF(s.width(), 0), QPointF(s.width(), s.height()), QPointF(0, s.height())})
                if (inv->weight(c) * inv->weight(cal.corners[0]) > 0) reach << t.map(inv->map(c));
            p.setPen(QPen(QColor(0xd0, 0x80, 0x00), 1.5, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            if (reach.size() == 4) p.drawPolygon(reach);
        }
}

void ProjectionMap::mousePressEvent(QMouseEvent* e) {
    // Positions are kept in table inches, so the drag hands movePage a distance on the table,
    // independent of the view's zoom.
    _last = toView().inverted().map(e->position());
    setCursor(Qt::ClosedHandCursor);
}

void ProjectionMap::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPointF now = toView().inverted().map(e->position());
    // Only the change since the last move is passed and _last then advances, so the page follows
    // the mouse without drifting.
    _page->movePage(now - _last);
    _last = now;
}

void ProjectionMap::mouseReleaseEvent(QMouseEvent*) { setCursor(Qt::OpenHandCursor); }

} // namespace vl
