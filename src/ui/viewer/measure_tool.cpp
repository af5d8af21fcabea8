/*
 * Measures a straight line on one PDF page while measuring is on. The tool filters mouse events on
 * the view's viewport, turning left presses, moves and releases into start and end points in page
 * coordinates on the current page. refresh draws the line and its formatted length over the page
 * only while that page is current. The free measuredInches turns page points into inches, scaling
 * by the page's true size when it is known.
 */
#include "ui/viewer/measure_tool.h"

#include "core/common/length_units.h"
#include "ui/components/page_view/pdf_page_view.h"

#include <QMouseEvent>
#include <QPdfPageNavigator>

#include <cmath>

namespace vl {

// Example: shown size 612×792 and true size 1224×1584 turn (0,0)–(72,0) into (0,0)–(144,0), which
// is 144 / 72 = 2 inches; without a true size it is 1 inch.
double measuredInches(QPointF from, QPointF to, QSizeF shownSize, std::optional<QSizeF> trueSize) {
    auto real = [&](QPointF p) {
        // An empty shown size would divide by zero, so the points stay unscaled.
        if (!trueSize || shownSize.isEmpty()) return p;
        return QPointF(p.x() * trueSize->width() / shownSize.width(), p.y() * trueSize->height() / shownSize.height());
    };
    const QPointF a = real(from), b = real(to);
    return std::hypot(b.x() - a.x(), b.y() - a.y()) / 72.0;
}

MeasureTool::MeasureTool(PdfPageView* view, QObject* parent) : QObject(parent), _view(view) {
    _view->viewport()->installEventFilter(this);
}

// Every call forgets the line. Panning is turned off while measuring, and mouse tracking lets
// moves arrive without a button held, between the two clicks.
void MeasureTool::setMeasuring(bool on) {
    _measuring = on;
    _start.reset();
    _end.reset();
    _dragging = false;
    _complete = false;
    _view->setPanEnabled(!on);
    _view->viewport()->setMouseTracking(on);
    refresh();
}

std::optional<double> MeasureTool::_length() const {
    if (!_start || !_end) return std::nullopt;
    // The true size is used only when the page index is inside the list.
    const std::optional<QSizeF> real =
        _page >= 0 && _page < _trueSizes.size() ? std::optional<QSizeF>(_trueSizes[_page]) : std::nullopt;
    return vl::measuredInches(*_start, *_end, _view->pagePointSize(_page), real);
}

std::optional<double> MeasureTool::measuredInches() const {
    // measureText shows a line that is still being placed; this returns a value only once both
    // ends are fixed.
    return _complete ? _length() : std::nullopt;
}

QString MeasureTool::measureText() const {
    const std::optional<double> length = _length();
    return length ? formatLength(*length, preferredLengthUnit()) : QString();
}

void MeasureTool::refresh() {
    // Moving to another page hides the overlay without forgetting the line.
    const bool shown = _measuring && _start && _end && _page == _view->pageNavigator()->currentPage();
    _view->setMeasureOverlay(shown ? std::optional<QLineF>(QLineF(*_start, *_end)) : std::nullopt,
                             shown ? measureText() : QString());
}

bool MeasureTool::eventFilter(QObject* watched, QEvent* event) {
    // Events are eaten only while measuring and only when _mouseEvent handled them.
    if (watched == _view->viewport() && _measuring && _mouseEvent(event)) return true;
    return QObject::eventFilter(watched, event);
}

bool MeasureTool::_mouseEvent(QEvent* event) {
    // Click one end and then the other, or drag from one end to the other.
    switch (event->type()) {
    // Two quick clicks at the two ends arrive as a press and a double click.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPointF at = _view->viewportToPage(mouse->position());
        const int page = _view->pageNavigator()->currentPage();
        // A second click on the same page ends an unfinished line; any other press starts a new
        // line there.
        if (_start && !_complete && page == _page) {
            _end = at;
            _complete = true;
        } else {
            _page = page;
            _start = at;
            _end = at;
            _complete = false;
            _dragging = true;
            _pressAt = mouse->position().toPoint();
        }
        refresh();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves are passed on when there is no line or the line is already finished.
        if (!_start || _complete) return false;
        _end = _view->viewportToPage(mouse->position());
        refresh();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !_dragging) return false;
        _dragging = false;
        // A drag ends the line where the button is let go; a click waits for the second end.
        if ((mouse->position().toPoint() - _pressAt).manhattanLength() > 4) {
            _end = _view->viewportToPage(mouse->position());
            _complete = true;
            refresh();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace vl
