#include "ui/viewer/pdf_page_view.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMutex>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QScreen>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vl {

// The engine's document and everything done with it, shared by the view and
// the tasks it starts. Only tasks touch the document, one at a time.
struct PdfRenderSession {
    QMutex mutex;
    std::unique_ptr<QPdfDocument> document;
    // Set when the view goes: queued renders are skipped.
    std::atomic<bool> closed{false};
};

namespace {

// What opening reports, in two steps: first the document (so the screen can
// lay out the page at once), then the first page's image.
struct OpenResult {
    QPdfDocument::Error error = QPdfDocument::Error::None;
    int pageCount = 0;
    QSizeF firstPageSize;
    QImage firstImage;
};

// Pixel size of a page image for a page of `points` drawn at `pixelsPerPoint`,
// kept under the image size limit.
QSize imageSizeFor(QSizeF points, qreal pixelsPerPoint) {
    QSizeF size = points * pixelsPerPoint;
    const qreal pixels = size.width() * size.height();
    if (pixels > qreal(PdfPageView::kMaxImagePixels))
        size *= std::sqrt(qreal(PdfPageView::kMaxImagePixels) / pixels);
    return QSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
}

struct RenderedPage {
    QSizeF points;
    QImage image;
};

// Draws a page at `pixelsPerPoint`; its size is read here, so a page can be
// drawn before the sizes of all pages are known.
RenderedPage renderPage(PdfRenderSession& session, int page, qreal pixelsPerPoint) {
    QMutexLocker lock(&session.mutex);
    RenderedPage result;
    if (session.closed || !session.document) return result;
    result.points = session.document->pagePointSize(page);
    if (result.points.isEmpty()) return result;
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    result.image = session.document->render(page, imageSizeFor(result.points, pixelsPerPoint), options);
    return result;
}

// Opens the file, reports it, and goes straight on to draw the first page
// without waiting for the UI thread in between.
void openDocument(QPromise<OpenResult>& promise, const std::shared_ptr<PdfRenderSession>& session,
                  const QString& path, qreal firstPixelsPerPoint) {
    OpenResult opened;
    {
        QMutexLocker lock(&session->mutex);
        if (session->closed) return;
        auto document = std::make_unique<QPdfDocument>();
        // No thread owns it: whichever task runs next may use it, and the last one deletes it.
        document->moveToThread(nullptr);
        opened.error = document->load(path);
        if (opened.error == QPdfDocument::Error::None) {
            opened.pageCount = document->pageCount();
            if (opened.pageCount > 0) opened.firstPageSize = document->pagePointSize(0);
            session->document = std::move(document);
        }
    }
    promise.addResult(opened);
    if (opened.error != QPdfDocument::Error::None || opened.pageCount == 0) return;
    OpenResult drawn;
    drawn.firstImage = renderPage(*session, 0, firstPixelsPerPoint).image;
    promise.addResult(drawn);
}

// The size of every page, read once the first page is on screen.
QList<QSizeF> readPageSizes(const std::shared_ptr<PdfRenderSession>& session) {
    QMutexLocker lock(&session->mutex);
    QList<QSizeF> sizes;
    if (session->closed || !session->document) return sizes;
    const int count = session->document->pageCount();
    sizes.reserve(count);
    for (int i = 0; i < count; ++i)
        sizes.append(session->document->pagePointSize(i));
    return sizes;
}

qreal screenPixelsPerPoint() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 72.0 : 96.0 / 72.0;
}

} // namespace

PdfPageView::PdfPageView(QWidget* parent)
    : QAbstractScrollArea(parent), _navigator(new QPdfPageNavigator(this)),
      _pixelsPerPoint(screenPixelsPerPoint()) {
    connect(_navigator, &QPdfPageNavigator::currentPageChanged, this, [this] { _onPageChanged(); });
    // A page that takes a while gets a word on its blank paper; quick ones never show it.
    _slowRenderTimer = new QTimer(this);
    _slowRenderTimer->setSingleShot(true);
    _slowRenderTimer->setInterval(kSlowRenderMs);
    connect(_slowRenderTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

PdfPageView::~PdfPageView() {
    if (!_session) return;
    _session->closed = true;
    // The document is closed on a worker: the engine's lock may be held by a
    // render that is still running.
    QThreadPool::globalInstance()->start([session = std::move(_session)]() mutable { session.reset(); });
}

void PdfPageView::open(const QString& path) {
    if (_session) return;
    _session = std::make_shared<PdfRenderSession>();
    _busy = true;
    _rendering = true;
    const qreal firstPixelsPerPoint = _zoom * _pixelsPerPoint * devicePixelRatioF();
    auto* watcher = new QFutureWatcher<OpenResult>(this);
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this,
            [this, watcher, firstPixelsPerPoint](int index) {
                const OpenResult result = watcher->resultAt(index);
                if (index == 0) {
                    if (result.error != QPdfDocument::Error::None) {
                        emit documentFailed(result.error);
                        return;
                    }
                    _pageSizes = QList<QSizeF>(result.pageCount);
                    if (result.pageCount > 0) _pageSizes[0] = result.firstPageSize;
                    _sizesKnown = result.pageCount <= 1;
                    _ready = true;
                    _fit();
                    _updateScrollBars();
                    viewport()->update();
                    emit documentReady(pageCount());
                } else if (!result.firstImage.isNull()) {
                    _store({0, firstPixelsPerPoint}, result.firstImage);
                    if (_navigator->currentPage() == 0) viewport()->update();
                    emit pageRendered(0);
                }
            });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        _busy = false;
        _rendering = false;
        _slowRenderTimer->stop();
        _schedule();
    });
    _slowRenderTimer->start();
    watcher->setFuture(QtConcurrent::run(openDocument, _session, path, firstPixelsPerPoint));
}

QSizeF PdfPageView::pagePointSize(int page) const {
    return page >= 0 && page < _pageSizes.size() ? _pageSizes[page] : QSizeF();
}

void PdfPageView::setZoomFactor(qreal factor) {
    _fitInView = false;
    _applyZoom(factor);
}

void PdfPageView::setFitInView(bool fit) {
    if (fit == _fitInView) return;
    _fitInView = fit;
    // The whole page shows: no scroll bars to take room from it.
    const Qt::ScrollBarPolicy policy = fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    _fit();
}

void PdfPageView::_fit() {
    if (!_fitInView) return;
    const QSizeF points = pagePointSize(_navigator->currentPage());
    const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
    if (points.isEmpty() || room.width() <= 0 || room.height() <= 0) return;
    const qreal factor = std::min(room.width() / points.width(), room.height() / points.height()) / _pixelsPerPoint;
    // Rounding of the page's pixel size is the only difference that matters.
    if (std::abs(factor - _zoom) * std::max(points.width(), points.height()) * _pixelsPerPoint < 0.5) return;
    _applyZoom(factor);
}

void PdfPageView::_applyZoom(qreal factor) {
    if (factor <= 0 || factor == _zoom) return;
    _zoom = factor;
    _updateScrollBars();
    _schedule();
    viewport()->update();
    emit zoomFactorChanged(_zoom);
}

QSize PdfPageView::_pageSizeOnScreen() const {
    const QSizeF points = pagePointSize(_navigator->currentPage());
    if (points.isEmpty()) return {};
    return (points * _zoom * _pixelsPerPoint).toSize();
}

PdfPageView::RenderKey PdfPageView::_wantedKey() const {
    const int page = _navigator->currentPage();
    if (page < 0 || page >= pageCount()) return {};
    return {page, _zoom * _pixelsPerPoint * devicePixelRatioF()};
}

QRect PdfPageView::pageRect() const {
    const QSize size = _pageSizeOnScreen();
    const int contentWidth = size.width() + 2 * kMargin;
    const int x =
        kMargin + std::max(0, (viewport()->width() - contentWidth) / 2) - horizontalScrollBar()->value();
    const int contentHeight = size.height() + 2 * kMargin;
    const int centredY = _fitInView ? std::max(0, (viewport()->height() - contentHeight) / 2) : 0;
    const int y = kMargin + centredY - verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

const PdfPageView::CachedPage* PdfPageView::_cached(const RenderKey& key) const {
    const auto it =
        std::find_if(_cache.cbegin(), _cache.cend(), [&](const CachedPage& c) { return c.key == key; });
    return it == _cache.cend() ? nullptr : &*it;
}

bool PdfPageView::isCurrentPageShown() const {
    const CachedPage* cached = _cached(_wantedKey());
    return cached && !cached->image.isNull();
}

void PdfPageView::_onPageChanged() {
    verticalScrollBar()->setValue(0);
    _fit();
    _updateScrollBars();
    _schedule();
    viewport()->update();
}

void PdfPageView::_updateScrollBars() {
    const QSize content = _pageSizeOnScreen() + QSize(2 * kMargin, 2 * kMargin);
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void PdfPageView::_schedule() {
    // One task at a time: the engine does one thing at a time anyway, and the
    // shared workers stay free for the rest of the application. When a task
    // lands this runs again for whatever is wanted by then.
    if (!_ready || !_session || _busy) return;
    const RenderKey wanted = _wantedKey();
    if (wanted.page >= 0 && !_cached(wanted)) {
        _startRender(wanted);
        return;
    }
    // The other pages' sizes once the page asked for is on screen.
    if (!_sizesKnown) _readSizes();
}

void PdfPageView::_readSizes() {
    _busy = true;
    auto* watcher = new QFutureWatcher<QList<QSizeF>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QList<QSizeF> sizes = watcher->result();
        watcher->deleteLater();
        _busy = false;
        _sizesKnown = true;
        if (sizes.size() == _pageSizes.size()) _pageSizes = sizes;
        _fit();
        _updateScrollBars();
        viewport()->update();
        _schedule();
    });
    watcher->setFuture(QtConcurrent::run(readPageSizes, _session));
}

void PdfPageView::_startRender(const RenderKey& key) {
    _busy = true;
    _rendering = true;
    _slowRenderTimer->start();
    auto* watcher = new QFutureWatcher<RenderedPage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        const RenderedPage rendered = watcher->result();
        const QImage& image = rendered.image;
        watcher->deleteLater();
        _busy = false;
        _rendering = false;
        _slowRenderTimer->stop();
        if (key.page < _pageSizes.size() && _pageSizes[key.page].isEmpty() && !rendered.points.isEmpty()) {
            _pageSizes[key.page] = rendered.points;
            _fit();
            _updateScrollBars();
        }
        _store(key, image);
        if (key.page == _navigator->currentPage()) viewport()->update();
        if (!image.isNull()) emit pageRendered(key.page);
        _schedule();
    });
    watcher->setFuture(QtConcurrent::run(
        [session = _session, key] { return renderPage(*session, key.page, key.pixelsPerPoint); }));
}

void PdfPageView::_store(const RenderKey& key, const QImage& image) {
    _cache.removeIf([&](const CachedPage& cached) { return cached.key == key; });
    _cache.append({key, image});
    // Keep the newest few images within twice the largest single image.
    const qint64 budget = 2 * kMaxImagePixels * 4;
    auto bytes = [this] {
        qint64 total = 0;
        for (const CachedPage& cached : _cache)
            total += cached.image.sizeInBytes();
        return total;
    };
    while (_cache.size() > 1 && (_cache.size() > 4 || bytes() > budget))
        _cache.removeFirst();
}

const PdfPageView::CachedPage* PdfPageView::_bestImageForCurrentPage() const {
    const RenderKey wanted = _wantedKey();
    const CachedPage* best = nullptr;
    for (const CachedPage& cached : _cache) {
        if (cached.key.page != wanted.page || cached.image.isNull()) continue;
        if (cached.key == wanted) return &cached;
        best = &cached; // the newest other size of the same page, scaled meanwhile
    }
    return best;
}

void PdfPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), viewport()->palette().color(viewport()->backgroundRole()));
    if (!_ready || pageCount() == 0) return;
    const QRect page = pageRect();
    painter.fillRect(page, Qt::white);
    if (const CachedPage* cached = _bestImageForCurrentPage()) {
        const bool exact =
            cached->key == _wantedKey() && cached->image.size() == page.size() * devicePixelRatioF();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
        painter.drawImage(QRectF(page), cached->image);
    } else if (isDrawingSlowly()) {
        const QRect visible = page.intersected(viewport()->rect());
        painter.setPen(QColor(0, 0, 0, 138));
        QFont font(QStringLiteral("Montserrat"));
        font.setPixelSize(14);
        painter.setFont(font);
        painter.drawText(visible.adjusted(0, 24, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Drawing page..."));
    }
}

bool PdfPageView::isDrawingSlowly() const {
    return _rendering && !_slowRenderTimer->isActive() && !_bestImageForCurrentPage();
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _fit();
    _updateScrollBars();
}

void PdfPageView::scrollContentsBy(int, int) {
    viewport()->update();
}

} // namespace vl
