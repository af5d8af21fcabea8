#pragma once
// The viewer's measure tool: two clicks, or a drag, on one page give a line
// whose length is shown over the page in the customer's unit.
//
//   auto* measure = new MeasureTool(view, this);
//   measure->setTrueSizes(sizes);        // each page's real size, /UserUnit included
//   measure->setMeasuring(true);         // the view's mouse now places the ends
//   std::optional<double> inches = measure->measuredInches();

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QEvent;

namespace vl {

class PdfPageView;

// The distance between two points of a page as the engine shows it (points
// from its top-left corner), in inches at real size. The shown page is the
// visible box turned, in user-space units; scaling by the ratio of the true
// size to the shown size brings in /UserUnit. Without a true size, or when the
// shown size is empty, the points are taken as they are.
double measuredInches(QPointF from, QPointF to, QSizeF shownSize, std::optional<QSizeF> trueSize);

class MeasureTool : public QObject {
    Q_OBJECT
public:
    MeasureTool(PdfPageView* view, QObject* parent = nullptr);

    // Each page's shown size at real size (points), read with the bookmarks;
    // empty when unknown.
    void setTrueSizes(QList<QSizeF> sizes) { _trueSizes = std::move(sizes); }

    // On: the view's mouse places the ends instead of panning. Off, or on
    // again, forgets the line.
    void setMeasuring(bool on);
    bool isMeasuring() const { return _measuring; }
    // The length measured last, in inches at real size, once both ends are placed.
    std::optional<double> measuredInches() const;
    // The length so far in the customer's unit ("2.43 in"); empty without a line.
    QString measureText() const;
    // Shows the line over the page while that page is the current one.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _mouseEvent(QEvent* event);
    std::optional<double> _length() const;

    PdfPageView* _view;
    QList<QSizeF> _trueSizes;
    bool _measuring = false;
    bool _dragging = false;
    bool _complete = false;
    int _page = -1;
    std::optional<QPointF> _start; // page points
    std::optional<QPointF> _end;
    QPoint _pressAt;
};

} // namespace vl
