/*
 * Paints one page scaled into a centred box that keeps its aspect ratio, with the tile grid over
 * it, and turns mouse and keyboard input into sheet choices. Page points and widget pixels convert
 * through one scale, box width over page width, used both ways by toWidget and toPage. A press
 * inside the box starts a gesture: moving five pixels or more makes it a drag whose release emits
 * regionDragged in page points; otherwise the release is a click that picks a sheet and emits
 * sheetClicked. The keyboard keeps a current sheet index moved through the grid by row and column,
 * and every change of grid or focus is passed to the accessibility notifiers.
 */
#include "ui/print_tiled/tile_preview_view.h"

#include "ui/print_tiled/tile_preview_accessibility.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {
const QColor kGrid = QColor::fromRgba(0xFF1D2A61);        // navy
const QColor kOff = QColor::fromRgba(0xB4BDBDBD);         // grey veil over sheets that are off
const QColor kOverlap = QColor::fromRgba(0x2A1D2A61);     // overlaps, lightly
const QColor kDrag = QColor::fromRgba(0x33F44336);        // the region being dragged
constexpr double kDragThreshold = 5.0;                     // pixels: less is a click
const QColor kFocus = QColor::fromRgba(0xFFF5A623);        // the keyboard's place: amber, apart from navy and red
} // namespace

TilePreviewView::TilePreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tilePreview"));
    setMinimumSize(240, 240);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Installed here so the factory is in place before a client asks for this view's interface;
    // later calls do nothing.
    installTilePreviewAccessibility();
    setAccessibleName(tr("Sheets"));
    setAccessibleDescription(tr("Arrow keys choose a sheet, Space prints it or leaves it out"));
}

void TilePreviewView::setPageSize(double widthPoints, double heightPoints) {
    // Non-positive sizes are ignored and the old page size is kept; the box is still recomputed.
    if (widthPoints > 0 && heightPoints > 0) {
        _pageW = widthPoints;
        _pageH = heightPoints;
    }
    layoutBox();
    update();
}

void TilePreviewView::setImage(const QImage& image) {
    _image = image;
    update();
}

void TilePreviewView::setLayout(const TileLayout& layout) {
    _layout = layout;
    // The same grid keeps the keyboard's place; another one starts again at its first sheet.
    if (_current >= int(_layout.sheets.size())) _current = _layout.sheets.empty() ? -1 : 0;
    update();
    // Accessibility is told after the layout is stored, since its interfaces read the view.
    tileSheetsChanged(this);
}

void TilePreviewView::layoutBox() {
    // Fit by width first, then by height if too tall: a 612×792 page in a 400×400 widget gives h =
    // 517 > 400, so h = 400, w = 309, and the box starts at x = 45, y = 0.
    const double ratio = _pageW / _pageH;
    int w = width(), h = int(std::floor(width() / ratio));
    if (h > height()) {
        h = height();
        w = int(std::floor(height() * ratio));
    }
    _box = QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void TilePreviewView::resizeEvent(QResizeEvent*) {
    layoutBox();
}

QRectF TilePreviewView::toWidget(const PlanRect& r) const {
    // One scale serves both axes, taken from the width, since the box keeps the page's aspect
    // ratio.
    const double s = _box.width() / _pageW;
    return {_box.x() + r.x * s, _box.y() + r.y * s, r.width * s, r.height * s};
}

QPointF TilePreviewView::toPage(QPointF p) const {
    const double s = _box.width() / _pageW;
    // Clamped to the page, so a point outside the box still gives a point on the page.
    return {std::clamp((p.x() - _box.x()) / s, 0.0, _pageW), std::clamp((p.y() - _box.y()) / s, 0.0, _pageH)};
}

void TilePreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(_box, Qt::white);
    if (!_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(_box, _image);
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Overlaps first, then the veil over sheets that are off, then the lines and labels.
    for (const TileSheet& s : _layout.sheets) {
        // The overlap is tinted as a strip of width `overlap` inside the sheet's right edge and
        // another along its bottom edge.
        if (s.column < _layout.columns) {
            PlanRect o{s.region.right() - _layout.overlap, s.region.y, _layout.overlap, s.region.height};
            p.fillRect(toWidget(o), kOverlap);
        }
        if (s.row < _layout.rows) {
            PlanRect o{s.region.x, s.region.bottom() - _layout.overlap, s.region.width, _layout.overlap};
            p.fillRect(toWidget(o), kOverlap);
        }
    }
    // The veil comes after the overlap tint, so sheets that are off read grey even where overlaps
    // are.
    for (const TileSheet& s : _layout.sheets)
        if (!s.enabled) p.fillRect(toWidget(s.region), kOff);
    QFont font = p.font();
    // Labels follow one inch of page (72 points) on screen, 90% of it, kept to 9–15 pixels: at 0.5
    // pixels per point, 72 points is 36 pixels, 32 after scaling, clamped to 15.
    font.setPixelSize(std::clamp(int(toWidget({0, 0, 0, 72}).height() * 0.9), 9, 15));
    font.setBold(true);
    p.setFont(font);
    for (const TileSheet& s : _layout.sheets) {
        const QRectF r = toWidget(s.region);
        p.setPen(QPen(kGrid, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        // Labels of sheets that are off are grey, to go with the veil.
        p.setPen(s.enabled ? kGrid : QColor(0x75, 0x75, 0x75));
        p.drawText(r.adjusted(4, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, s.label);
    }
    p.setPen(QPen(QColor::fromRgba(0xFFF44336), 1.5, Qt::DashLine));
    // The dashed red rectangle is the layout's area, the region being tiled.
    p.drawRect(toWidget(_layout.area));
    // The drag rectangle appears only once the pointer has moved past the threshold.
    if (_pressAt && _dragTo) {
        const QRectF drag = QRectF(*_pressAt, *_dragTo).normalized();
        p.fillRect(drag, kDrag);
    }
    paintFocus(p);
}

void TilePreviewView::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and presses outside the box, go to QWidget and start no gesture.
    if (event->button() != Qt::LeftButton || !_box.contains(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    _pressAt = event->position();
    // A gesture starts as a click until it moves far enough.
    _dragTo.reset();
    event->accept();
}

void TilePreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressAt) return QWidget::mouseMoveEvent(event);
    const QPointF d = event->position() - *_pressAt;
    // Once a drag has begun it stays one even if the pointer comes back near the press; its end is
    // clamped to the box, right() + 1 and bottom() + 1 because a QRect's right and bottom edges
    // are inclusive.
    if (_dragTo || std::hypot(d.x(), d.y()) >= kDragThreshold) {
        const QPointF clamped(std::clamp(event->position().x(), double(_box.left()), double(_box.right() + 1)),
                              std::clamp(event->position().y(), double(_box.top()), double(_box.bottom() + 1)));
        _dragTo = clamped;
        update();
    }
    event->accept();
}

void TilePreviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressAt) return QWidget::mouseReleaseEvent(event);
    const QPointF from = *_pressAt;
    const std::optional<QPointF> to = _dragTo;
    // Gesture state is cleared before any signal, so handlers see an idle view and the drag
    // rectangle is gone on the next paint.
    _pressAt.reset();
    _dragTo.reset();
    update();
    event->accept();
    if (to) {
        const QPointF a = toPage(from), b = toPage(*to);
        const PlanRect r{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::fabs(a.x() - b.x()),
                         std::fabs(a.y() - b.y())};
        // A drag along one axis only gives a zero width or height: nothing is emitted, and it does
        // not count as a click either.
        if (r.width > 0 && r.height > 0) Q_EMIT regionDragged(r);
        return;
    }
    // A click is placed by where the press happened, not where it was released.
    const QPointF at = toPage(from);
    // The topmost sheet under the click; in an overlap, the later (lower-right) one.
    for (int i = int(_layout.sheets.size()) - 1; i >= 0; --i) {
        const PlanRect& r = _layout.sheets[size_t(i)].region;
        // Edges are inclusive, so a point on a shared border hits the later sheet.
        if (at.x() >= r.x && at.x() <= r.right() && at.y() >= r.y && at.y() <= r.bottom()) {
            // The sheet becomes current before the signal, so the focus ring and accessibility
            // follow the mouse.
            setCurrentSheet(i);
            Q_EMIT sheetClicked(i);
            return;
        }
    }
}

void TilePreviewView::paintFocus(QPainter& p) {
    if (!hasFocus()) return;
    // The preview's own frame, and the current sheet inside it, in the colours of a focus ring.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kFocus, 2));
    // Inset by one pixel so the 2-pixel pen stays inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (_current < 0 || _current >= int(_layout.sheets.size())) return;
    const QRectF r = toWidget(_layout.sheets[size_t(_current)].region).adjusted(2, 2, -2, -2);
    // A wide white pen under the amber one keeps the ring visible over dark content.
    p.setPen(QPen(Qt::white, 5));
    p.drawRect(r);
    p.setPen(QPen(kFocus, 3));
    p.drawRect(r);
}

void TilePreviewView::setCurrentSheet(int index) {
    // -1 is accepted and clears the current sheet; an unchanged index sends no focus event.
    if (index < -1 || index >= int(_layout.sheets.size()) || index == _current) return;
    _current = index;
    update();
    tileSheetFocused(this);
}

void TilePreviewView::switchSheet(int index) {
    if (index < 0 || index >= int(_layout.sheets.size())) return;
    setCurrentSheet(index);
    // Emits the same signal as a click; the view itself never changes a sheet's `enabled`.
    Q_EMIT sheetClicked(index);
}

// The neighbour is found by row and column, not by index arithmetic, so any order of sheets works;
// -1 when there is no current sheet or no neighbour.
int TilePreviewView::sheetBeside(int rows, int columns) const {
    if (_current < 0 || _current >= int(_layout.sheets.size())) return -1;
    const TileSheet& from = _layout.sheets[size_t(_current)];
    for (size_t i = 0; i < _layout.sheets.size(); ++i)
        if (_layout.sheets[i].row == from.row + rows && _layout.sheets[i].column == from.column + columns) return int(i);
    return -1;
}

void TilePreviewView::keyPressEvent(QKeyEvent* event) {
    // With no sheets every key goes to QWidget, so Tab still moves the focus.
    if (_layout.sheets.empty()) return QWidget::keyPressEvent(event);
    // Any modifier but the keypad's passes the key on, so Ctrl or Shift with an arrow is left for
    // shortcuts.
    if ((event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    int to = -1;
    switch (event->key()) {
    case Qt::Key_Left: to = sheetBeside(0, -1); break;
    case Qt::Key_Right: to = sheetBeside(0, 1); break;
    case Qt::Key_Up: to = sheetBeside(-1, 0); break;
    case Qt::Key_Down: to = sheetBeside(1, 0); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = int(_layout.sheets.size()) - 1; break;
    case Qt::Key_Space:
        // Space with no current sheet switches the first one.
        switchSheet(_current < 0 ? 0 : _current);
        return event->accept();
    default:
        return QWidget::keyPressEvent(event);
    }
    // At the edge of the grid the current sheet stays.
    if (to >= 0) setCurrentSheet(to);
    event->accept();
}

void TilePreviewView::focusInEvent(QFocusEvent* event) {
    // The first sheet is picked when focus arrives, so arrows and Space have a place to start.
    if (_current < 0 && !_layout.sheets.empty()) _current = 0;
    QWidget::focusInEvent(event);
    update();
    tileSheetFocused(this);
}

void TilePreviewView::focusOutEvent(QFocusEvent* event) {
    // Repainted to take the focus frame away; accessibility is not told of the loss here.
    QWidget::focusOutEvent(event);
    update();
}

} // namespace vl
