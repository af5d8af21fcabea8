/*
 * Implements the single-page print preview's two widgets: a drag handle that reports mouse
 * movement step by step, and a view that fits the page into a centred box, draws the selection
 * overlay and the unprintable bands over it, and renders the PDF's first page on a worker thread.
 * Page changes, selection changes and resizes all go through layoutBox, which recomputes the box,
 * moves the handle and, when the box's device-pixel size has changed, restarts a 120 ms
 * single-shot timer. The timer's timeout runs startRender, which reuses one QFutureWatcher and,
 * while a render is running, queues at most one follow-up render. Painting only scales the last
 * image into the box.
 */
#include "ui/print_single/page_selection_view.h"
#include "core/common/console.h"
#include "core/common/number_format.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vl {

namespace {

// Renders the first page of `path` at exactly `size` pixels onto white (the
// renderer leaves empty parts transparent). Runs on a worker thread: the
// document lives and dies there.
QImage renderFirstPage(const QString& path, QSize size) {
    // A null result is ignored by the watcher's handler, which keeps showing the previous picture.
    if (size.isEmpty()) return {};
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() < 1) return {};
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage page = doc.render(0, size, options);
    if (page.isNull()) return {};
    // RGB32 has no alpha, so filling with white and then painting the page over it turns the parts
    // the renderer left transparent into white.
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, page);
    p.end();
    return out;
}

} // namespace

SelectionHandle::SelectionHandle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selectionHandle"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::SizeFDiagCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SelectionHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1), 2, 2);
    p.fillPath(body, PageSelectionView::handleColor());
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(body);
    // Drag-handle glyph, 12 px: two short bars.
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    // With kSize 18, left = 3 + 1.5 = 4.5 and right = 13.5; the two bars sit 2 px above and 2 px
    // below the vertical centre at 9.
    const double left = (kSize - 12) / 2.0 + 1.5, right = left + 9;
    p.drawLine(QPointF(left, kSize / 2.0 - 2), QPointF(right, kSize / 2.0 - 2));
    p.drawLine(QPointF(left, kSize / 2.0 + 2), QPointF(right, kSize / 2.0 + 2));
}

void SelectionHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _dragging = true;
    // Global positions keep each delta correct even though the handle itself moves under the
    // cursor while it is dragged.
    _last = event->globalPosition();
    event->accept();
}

void SelectionHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseMoveEvent(event);
    const QPointF now = event->globalPosition();
    const QPointF delta = now - _last;
    _last = now;
    // Only the step since the previous event is sent, so listeners must add the steps up; zero
    // steps are not emitted.
    if (!delta.isNull()) Q_EMIT dragged(delta.x(), delta.y());
    event->accept();
}

void SelectionHandle::mouseReleaseEvent(QMouseEvent* event) {
    _dragging = false;
    event->accept();
}

PageSelectionView::PageSelectionView(QWidget* parent)
    : QWidget(parent), _handle(new SelectionHandle(this)), _renderDelay(new QTimer(this)) {
    setObjectName(QStringLiteral("pageSelectionView"));
    setMinimumSize(60, 60);
    _renderDelay->setSingleShot(true);
    _renderDelay->setInterval(120);
    connect(_renderDelay, &QTimer::timeout, this, &PageSelectionView::startRender);
    connect(_handle, &SelectionHandle::dragged, this, [this](double dx, double dy) {
        // The box size goes along with the delta so the receiver can turn pixels into inches,
        // since one box width equals one page width.
        Q_EMIT handleDragged(dx, dy, _box.width(), _box.height());
    });
}

PageSelectionView::~PageSelectionView() {
    // A render still running finishes on its worker thread; its result is dropped.
    if (_watcher) _watcher->disconnect(this);
}

void PageSelectionView::setPage(const QString& pdfPath, double pageWidth, double pageHeight) {
    // Only a different file discards the image; the same file at a new size keeps scaling the old
    // picture until the new render arrives.
    const bool newFile = pdfPath != _pdfPath;
    _pdfPath = pdfPath;
    _pageWidth = pageWidth;
    _pageHeight = pageHeight;
    if (newFile) _image = {};
    layoutBox();
    update();
}

void PageSelectionView::setSelection(double selectionWidth, double selectionHeight) {
    _selectionWidth = selectionWidth;
    _selectionHeight = selectionHeight;
    layoutBox();
    update();
}

void PageSelectionView::setUnprintableBands(const QList<QRectF>& bands) {
    if (bands == _bands) return;
    _bands = bands;
    update();
}

QRectF PageSelectionView::bandRect(const QRectF& inches) const {
    if (_pageWidth <= 0 || _pageHeight <= 0) return {};
    // These are pixels per inch on each axis: an 8.5 in page in an 850 px box gives sx = 100, so a
    // band (0, 0, 0.25, 11) becomes a 25 px strip, clipped to the box.
    const double sx = _box.width() / _pageWidth, sy = _box.height() / _pageHeight;
    return QRectF(_box.x() + inches.x() * sx, _box.y() + inches.y() * sy, inches.width() * sx,
                  inches.height() * sy)
        .intersected(QRectF(_box));
}

QRectF PageSelectionView::overlayRect() const {
    const double boxWidth = _box.width(), boxHeight = _box.height();
    // A NaN ratio fills the whole box; other values are clamped to between 0 and the box size, and
    // a zero page dimension gives 0.
    auto clampTo = [](double v, double hi) { return std::isnan(v) ? hi : std::clamp(v, 0.0, hi); };
    const double w = _pageWidth == 0 ? 0 : clampTo(boxWidth * _selectionWidth / _pageWidth, boxWidth);
    const double h = _pageHeight == 0 ? 0 : clampTo(boxHeight * _selectionHeight / _pageHeight, boxHeight);
    return QRectF(_box.topLeft(), QSizeF(w, h));
}

bool PageSelectionView::isRenderPending() const {
    return _renderDelay->isActive() || (_watcher && _watcher->isRunning());
}

void PageSelectionView::resizeEvent(QResizeEvent*) { layoutBox(); }

void PageSelectionView::layoutBox() {
    // The largest box of the page's aspect ratio that fits, centred.
    QRect box;
    if (_pageWidth > 0 && _pageHeight > 0 && width() > 0 && height() > 0) {
        const double ratio = _pageWidth / _pageHeight;
        // Example: in a 400 x 300 widget an 8.5 x 11 page has ratio 0.773, so h = 517.6 > 300; h
        // becomes 300 and w becomes 231.8, giving a 231 x 300 box at (84, 0).
        double w = width(), h = w / ratio;
        if (h > height()) {
            h = height();
            w = h * ratio;
        }
        const int bw = std::max(1, int(std::floor(w))), bh = std::max(1, int(std::floor(h)));
        box = QRect((width() - bw) / 2, (height() - bh) / 2, bw, bh);
    }
    _box = box;
    consoleLine(QStringLiteral("maxWidth=%1, maxHeight=%2, width=%3, height=%4")
                    .arg(formatReal(_box.width()), formatReal(_box.height()), formatReal(_selectionWidth),
                         formatReal(_selectionHeight)));
    placeHandle();
    const QSize target = _box.size() * devicePixelRatioF();
    // A resize that ends at the pixel size already rendered does not start another render.
    if (!_pdfPath.isEmpty() && target != _imageTarget && !target.isEmpty()) scheduleRender();
}

void PageSelectionView::placeHandle() {
    if (_box.isEmpty()) {
        _handle->hide();
        return;
    }
    // Inside the area, against its bottom-right corner.
    const QRectF area = overlayRect();
    const QPointF corner = area.bottomRight();
    // The handle's top-left sits one handle size up and left of the area's corner; with an empty
    // area this places it outside the box's top-left corner.
    _handle->move(int(std::round(corner.x())) - SelectionHandle::kSize,
                  int(std::round(corner.y())) - SelectionHandle::kSize);
    _handle->show();
    _handle->raise();
}

void PageSelectionView::scheduleRender() {
    // Renders follow the size after a short pause so a window drag does not
    // queue one render per pixel.
    _renderDelay->start();
}

void PageSelectionView::startRender() {
    // A request made while a render is running only sets a flag; the finished handler then starts
    // one more render.
    if (_watcher && _watcher->isRunning()) {
        _renderAgain = true;
        return;
    }
    const QSize target = _box.size() * devicePixelRatioF();
    if (_pdfPath.isEmpty() || target.isEmpty()) return;
    // The target is recorded when the render starts so the finished handler can compare it with
    // the box's size at that moment.
    _imageTarget = target;
    if (!_watcher) {
        // The watcher is created once and reused, so its finished handler is connected only once.
        _watcher = new QFutureWatcher<QImage>(this);
        connect(_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
            QImage image = _watcher->result();
            if (!image.isNull()) {
                image.setDevicePixelRatio(devicePixelRatioF());
                _image = std::move(image);
                update();
            }
            // This is emitted even when the render returned a null image.
            Q_EMIT pageRendered();
            // A render is started again if a request arrived during this one or if the box's pixel
            // size has changed since it began.
            if (_renderAgain || (_box.size() * devicePixelRatioF()) != _imageTarget) {
                _renderAgain = false;
                startRender();
            }
        });
    }
    const QString path = _pdfPath;
    _watcher->setFuture(QtConcurrent::run(renderFirstPage, path, target));
}

void PageSelectionView::paintEvent(QPaintEvent*) {
    if (_box.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page fills the box exactly: one box width is one page width.
    p.fillRect(_box, Qt::white);
    // An image rendered at an older size is stretched to fit the box until the render for the
    // current size arrives.
    if (!_image.isNull()) p.drawImage(QRectF(_box), _image);
    p.fillRect(overlayRect(), overlayColor());
    if (!_bands.isEmpty()) {
        // What the printer cannot reach: dark diagonal hatching with its edge drawn.
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor ink = QColor::fromRgba(0xCC1D2A61);
        for (const QRectF& band : _bands) {
            const QRectF r = bandRect(band);
            if (r.isEmpty()) continue;
            p.fillRect(r, QColor::fromRgba(0x401D2A61));
            p.fillRect(r, QBrush(ink, Qt::BDiagPattern));
            p.setPen(QPen(ink, 1));
            // Shrinking the rectangle by 1 px keeps the 1 px pen inside the band.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
}

} // namespace vl
