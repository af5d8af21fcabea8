#include "ui/print_tiled/tile_preview_view.h"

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
} // namespace

TilePreviewView::TilePreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tilePreview"));
    setMinimumSize(240, 240);
    setCursor(Qt::PointingHandCursor);
}

void TilePreviewView::setPageSize(double widthPoints, double heightPoints) {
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
    update();
}

void TilePreviewView::layoutBox() {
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
    const double s = _box.width() / _pageW;
    return {_box.x() + r.x * s, _box.y() + r.y * s, r.width * s, r.height * s};
}

QPointF TilePreviewView::toPage(QPointF p) const {
    const double s = _box.width() / _pageW;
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
        if (s.column < _layout.columns) {
            PlanRect o{s.region.right() - _layout.overlap, s.region.y, _layout.overlap, s.region.height};
            p.fillRect(toWidget(o), kOverlap);
        }
        if (s.row < _layout.rows) {
            PlanRect o{s.region.x, s.region.bottom() - _layout.overlap, s.region.width, _layout.overlap};
            p.fillRect(toWidget(o), kOverlap);
        }
    }
    for (const TileSheet& s : _layout.sheets)
        if (!s.enabled) p.fillRect(toWidget(s.region), kOff);
    QFont font = p.font();
    font.setPixelSize(std::clamp(int(toWidget({0, 0, 0, 72}).height() * 0.9), 9, 15));
    font.setBold(true);
    p.setFont(font);
    for (const TileSheet& s : _layout.sheets) {
        const QRectF r = toWidget(s.region);
        p.setPen(QPen(kGrid, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(s.enabled ? kGrid : QColor(0x75, 0x75, 0x75));
        p.drawText(r.adjusted(4, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, s.label);
    }
    p.setPen(QPen(QColor::fromRgba(0xFFF44336), 1.5, Qt::DashLine));
    p.drawRect(toWidget(_layout.area));
    if (_pressAt && _dragTo) {
        const QRectF drag = QRectF(*_pressAt, *_dragTo).normalized();
        p.fillRect(drag, kDrag);
    }
}

void TilePreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_box.contains(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    _pressAt = event->position();
    _dragTo.reset();
    event->accept();
}

void TilePreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressAt) return QWidget::mouseMoveEvent(event);
    const QPointF d = event->position() - *_pressAt;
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
    _pressAt.reset();
    _dragTo.reset();
    update();
    event->accept();
    if (to) {
        const QPointF a = toPage(from), b = toPage(*to);
        const PlanRect r{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::fabs(a.x() - b.x()),
                         std::fabs(a.y() - b.y())};
        if (r.width > 0 && r.height > 0) Q_EMIT regionDragged(r);
        return;
    }
    const QPointF at = toPage(from);
    // The topmost sheet under the click; in an overlap, the later (lower-right) one.
    for (int i = int(_layout.sheets.size()) - 1; i >= 0; --i) {
        const PlanRect& r = _layout.sheets[size_t(i)].region;
        if (at.x() >= r.x && at.x() <= r.right() && at.y() >= r.y && at.y() <= r.bottom()) {
            Q_EMIT sheetClicked(i);
            return;
        }
    }
}

} // namespace vl
