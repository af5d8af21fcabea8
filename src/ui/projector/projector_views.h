#pragma once
// The two pictures of the operator's view: what the projector shows (corner
// handles while calibrating, the measure line) and the table from above (the
// page's picture placed on it, the projector's reach).

#include "core/projection/projection_frame.h"

#include <QImage>
#include <QLineF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vl {

class ProjectorModePage;

// The measured line's length on the table in `unit`, or why there is none.
QString measureText(const ProjectorCalibration& calibration, const QLineF& line, LengthUnit unit);

// What the projector shows, scaled into the operator's view; corner handles
// while calibrating; reports the projector pixel under the mouse. While
// measuring, a drag draws a line and reports its length on the table.
class ProjectorPreview : public QWidget {
public:
    explicit ProjectorPreview(ProjectorModePage* page);
    QImage frame;
    std::function<void(QPointF)> hovered;
    // The measured line changed (projector pixels); none when cleared.
    std::function<void(std::optional<QLineF>)> measured;

    void setMeasuring(bool on);
    bool isMeasuring() const { return _measuring; }
    std::optional<QLineF> measureLine() const { return _line; }
    QTransform toView() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QPointF _projectorPoint(QPointF viewPoint) const;

    ProjectorModePage* _page;
    int _dragging = -1;
    bool _measuring = false;
    bool _drawingLine = false;
    std::optional<QLineF> _line;
};

// The table from above: its rectangle, the projector's reach, and the page
// placed on it with its picture; dragging moves the page.
class ProjectionMap : public QWidget {
public:
    explicit ProjectionMap(ProjectorModePage* page);
    QSizeF pageInches;
    // The whole page, small, on white; drawn where the page lies.
    QImage picture;

    QTransform toView() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ProjectorModePage* _page;
    QPointF _last;
};

} // namespace vl
