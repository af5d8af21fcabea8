// Longer than most files: the widget's geometry, its scheduling of work on the
// engine and its input stay together; the pieces without widgets (render
// session, search, tile grid, tile cache) have their own files.
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/components/page_view/render_session.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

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
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Page"));
    viewport()->setCursor(Qt::OpenHandCursor);
    grabGesture(Qt::PinchGesture);
}

PdfPageView::~PdfPageView() {
    _closeDocument();
}

void PdfPageView::setPagePicture(int page, const QImage& picture) {
    _pictures.insert(page, picture);
    viewport()->update();
}

void PdfPageView::_closeDocument() {
    if (!_session) return;
    _session->closed = true;
    // The document is closed on a worker: the engine's lock may be held by a
    // render that is still running.
    QThreadPool::globalInstance()->start([session = std::move(_session)]() mutable { session.reset(); });
    _session.reset();
    // Whatever the old document's tasks bring back is of no use now.
    ++_sessionId;
}

void PdfPageView::open(const QString& path) {
    // Another file in the same view (the same pattern made again, other
    // layers shown): its pages replace the old ones at the same page and zoom.
    const int keepPage = _session ? _navigator->currentPage() : 0;
    if (_session) {
        _closeDocument();
        _cache.clear();
        _pageCostMs.clear();
        _refusedPages.clear();
        _pictures.clear();
        clearSearch();
        _pageSizes.clear();
        _ready = false;
        _sizesKnown = false;
        _busy = false;
        _rendering = false;
        viewport()->update();
    }
    _session = std::make_shared<PdfRenderSession>();
    _session->path = path;
    const int sessionId = _sessionId;
    _busy = true;
    _rendering = true;
    const qreal firstScale = _deviceScale();
    // The view may not be laid out yet: its window's size is an upper bound of what it will show.
    const QSize shown = (window() && window()->isVisible() ? window()->size() : size()).expandedTo(QSize(800, 600));
    const QSize guess = (QSizeF(shown) * devicePixelRatioF()).toSize();
    auto* watcher = new QFutureWatcher<OpenResult>(this);
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher, sessionId, keepPage](int index) {
        if (sessionId != _sessionId) return;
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
            if (keepPage > 0 && keepPage < result.pageCount && _navigator->currentPage() != keepPage)
                _navigator->jump(keepPage, {}, 0);
            _applyFit();
            _updateScrollBars();
            viewport()->update();
            emit documentReady(pageCount());
            return;
        }
        // The first screenful, drawn in the same task as the opening.
        _takeTiles(result.drawnPage, result.deviceScale, result.drawn, true, false);
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sessionId] {
        watcher->deleteLater();
        if (sessionId != _sessionId) return;
        _busy = false;
        _rendering = false;
        _slowRenderTimer->stop();
        _schedule();
    });
    _slowRenderTimer->start();
    watcher->setFuture(QtConcurrent::run(openDocument, _session, path, keepPage, firstScale, guess));
}

QSizeF PdfPageView::pagePointSize(int page) const {
    return page >= 0 && page < _pageSizes.size() ? _pageSizes[page] : QSizeF();
}

// ---- zoom and fit -------------------------------------------------------

void PdfPageView::setZoomFactor(qreal factor) {
    setZoomFactor(factor, QPointF(viewport()->width() / 2.0, 0));
}

void PdfPageView::setZoomFactor(qreal factor, QPointF anchor) {
    if (_fitMode != FitMode::None) setFitMode(FitMode::None);
    _applyZoom(factor, anchor);
}

void PdfPageView::_applyZoom(qreal factor, QPointF anchor) {
    if (factor <= 0 || factor == _zoom) return;
    const QRect before = pageRect();
    // The anchor's place on the page, as a fraction of the page.
    const QPointF fraction = before.isEmpty()
                                 ? QPointF(0.5, 0)
                                 : QPointF((anchor.x() - before.x()) / before.width(),
                                           (anchor.y() - before.y()) / before.height());
    _zoom = factor;
    if (_session) _session->generation.fetch_add(1);
    _updateScrollBars();
    const QSize size = _pageSizeOnScreen();
    if (!size.isEmpty() && !before.isEmpty()) {
        const int contentWidth = size.width() + 2 * kMargin;
        const int centring = std::max(0, (viewport()->width() - contentWidth) / 2);
        const int x = qRound(kMargin + centring + fraction.x() * size.width() - anchor.x());
        const int y = qRound(kMargin + fraction.y() * size.height() - anchor.y());
        _setScroll(x, y);
    }
    _schedule();
    viewport()->update();
    emit zoomFactorChanged(_zoom);
}

qreal PdfPageView::fitZoom(FitMode mode) const {
    const QSizeF points = pagePointSize(_navigator->currentPage());
    if (mode == FitMode::None || points.isEmpty()) return _zoom;
    // The area inside the frame, scroll bars included: a fit must not depend
    // on whether a bar happens to be showing.
    const QSize area = contentsRect().size();
    const qreal pw = points.width() * _pixelsPerPoint, ph = points.height() * _pixelsPerPoint;
    const qreal byWidth = (area.width() - 2 * kMargin) / pw;
    const qreal byHeight = (area.height() - 2 * kMargin) / ph;
    qreal zoom = mode == FitMode::Page ? std::min(byWidth, byHeight) : byWidth;
    if (mode == FitMode::Width && ph * zoom + 2 * kMargin > area.height()) {
        // The bar as styled (a style sheet may make it narrower or wider than the style's own).
        const int bar = verticalScrollBar()->sizeHint().width();
        zoom = (area.width() - bar - 2 * kMargin) / pw;
    }
    // A hair less, so rounding the page to whole pixels never overflows the view.
    return std::max(0.01, zoom * (1 - 1e-6));
}

void PdfPageView::setFitMode(FitMode mode) {
    if (mode == _fitMode) return;
    _fitMode = mode;
    // A fitted page needs no bar in the fitted direction; a bar shown from
    // before would take room from the fit and keep itself there.
    const Qt::ScrollBarPolicy across = mode == FitMode::None ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy down = mode == FitMode::Page ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    // Setting a policy lays the view out again at once: only when it changes.
    if (horizontalScrollBarPolicy() != across) setHorizontalScrollBarPolicy(across);
    if (verticalScrollBarPolicy() != down) setVerticalScrollBarPolicy(down);
    _applyFit();
}

void PdfPageView::_applyFit() {
    if (_fitMode == FitMode::None || !_ready) return;
    _applyZoom(fitZoom(_fitMode), QPointF(viewport()->width() / 2.0, 0));
    viewport()->update();
}

// ---- geometry -----------------------------------------------------------

qreal PdfPageView::_deviceScale() const {
    return _zoom * _pixelsPerPoint * devicePixelRatioF();
}

QSize PdfPageView::_pageDeviceSize(int page, qreal deviceScale) const {
    const QSizeF points = pagePointSize(page);
    return points.isEmpty() ? QSize() : pageDeviceSize(points, deviceScale);
}

QSize PdfPageView::_pageSizeOnScreen() const {
    const QSizeF points = pagePointSize(_navigator->currentPage());
    if (points.isEmpty()) return {};
    return (points * _zoom * _pixelsPerPoint).toSize();
}

QRect PdfPageView::pageRect() const {
    const QSize size = _pageSizeOnScreen();
    const int contentWidth = size.width() + 2 * kMargin;
    const int x =
        kMargin + std::max(0, (viewport()->width() - contentWidth) / 2) - horizontalScrollBar()->value();
    const int centredY =
        _fitMode == FitMode::Page ? std::max(0, (viewport()->height() - size.height() - 2 * kMargin) / 2) : 0;
    const int y = kMargin + centredY - verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

QPointF PdfPageView::viewportToPage(QPointF point) const {
    const QRect page = pageRect();
    const qreal scale = _zoom * _pixelsPerPoint;
    return QPointF((point.x() - page.x()) / scale, (point.y() - page.y()) / scale);
}

QPointF PdfPageView::pageToViewport(QPointF point) const {
    const QRect page = pageRect();
    const qreal scale = _zoom * _pixelsPerPoint;
    return QPointF(page.x() + point.x() * scale, page.y() + point.y() * scale);
}

void PdfPageView::ensureVisible(const QRectF& rect) {
    const QRectF shown(pageToViewport(rect.topLeft()), pageToViewport(rect.bottomRight()));
    const QRect view = viewport()->rect().adjusted(24, 24, -24, -24);
    int x = horizontalScrollBar()->value(), y = verticalScrollBar()->value();
    if (shown.left() < view.left() || shown.right() > view.right())
        x += qRound(shown.center().x() - view.center().x());
    if (shown.top() < view.top() || shown.bottom() > view.bottom())
        y += qRound(shown.center().y() - view.center().y());
    _setScroll(x, y);
}

void PdfPageView::_setScroll(int x, int y) {
    horizontalScrollBar()->setValue(std::clamp(x, 0, horizontalScrollBar()->maximum()));
    verticalScrollBar()->setValue(std::clamp(y, 0, verticalScrollBar()->maximum()));
}

QList<PdfPageView::TileKey> PdfPageView::_visibleTiles() const {
    const int page = _navigator->currentPage();
    const qreal scale = _deviceScale();
    const QRect area = visibleDeviceArea(pageRect(), viewport()->rect(), _pageDeviceSize(page, scale));
    return tilesCovering(page, tileScaleKey(scale), area);
}

bool PdfPageView::isCurrentPageShown() const {
    const QList<TileKey> wanted = _visibleTiles();
    if (wanted.isEmpty()) return false;
    return std::all_of(wanted.cbegin(), wanted.cend(), [&](const TileKey& key) {
        const TileCache::Tile* tile = _cache.find(key);
        return tile && !tile->image.isNull();
    });
}

void PdfPageView::_onPageChanged() {
    if (_session) _session->generation.fetch_add(1);
    verticalScrollBar()->setValue(0);
    _applyFit();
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

// ---- work on the engine -------------------------------------------------

std::optional<PdfPageView::Batch> PdfPageView::_nextBatch() const {
    const int page = _navigator->currentPage();
    if (page < 0 || page >= pageCount()) return std::nullopt;
    const qreal scale = _deviceScale();
    const QSize device = _pageDeviceSize(page, scale);
    if (device.isEmpty()) {
        // Size not read yet: the drawing reads it and takes the top of the page, a view's size.
        return Batch{page, scale, QRect(), true};
    }
    // The missing tiles in view, nearest the centre first, gathered while their
    // bounding box stays within one call's size.
    auto gather = [&](const QList<TileKey>& candidates, bool visible) -> std::optional<Batch> {
        const QRect region = batchRegion(
            candidates, [this](const TileKey& key) { return _cache.contains(key); }, device, kMaxBatchPixels);
        if (region.isEmpty()) return std::nullopt;
        return Batch{page, scale, region, visible};
    };
    if (auto visible = gather(_visibleTiles(), true)) return visible;
    // A quick page is drawn whole, so scrolling it needs nothing more.
    const auto cost = _pageCostMs.constFind(page);
    if (cost != _pageCostMs.cend() && *cost < kQuickPageMs &&
        qint64(device.width()) * device.height() <= kWholePagePixels) {
        if (auto rest = gather(allTiles(page, tileScaleKey(scale), device), false)) return rest;
    }
    return std::nullopt;
}

void PdfPageView::_schedule() {
    // One task at a time: the engine does one thing at a time anyway, and the
    // shared workers stay free for the rest of the application. When a task
    // lands this runs again for whatever is wanted by then.
    if (!_ready || !_session || _busy) return;
    const std::optional<Batch> batch = _nextBatch();
    if (batch && batch->visible) {
        _startBatch(*batch);
        return;
    }
    // The other pages' sizes once the page asked for is on screen.
    if (!_sizesKnown) {
        _readSizes();
        return;
    }
    // Matches on the page in view get their boxes before anything else is read.
    if (_searchPagesToBox.contains(_navigator->currentPage())) {
        _searchBoxChunk();
        return;
    }
    if (_searchNextPage >= 0) {
        _searchChunk();
        return;
    }
    if (!_searchPagesToBox.isEmpty()) {
        _searchBoxChunk();
        return;
    }
    if (batch) _startBatch(*batch);
}

void PdfPageView::_readSizes() {
    _busy = true;
    auto* watcher = new QFutureWatcher<QList<QSizeF>>(this);
    const int sessionId = _sessionId;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sessionId] {
        watcher->deleteLater();
        if (sessionId != _sessionId) return;
        const QList<QSizeF> sizes = watcher->result();
        _busy = false;
        _sizesKnown = true;
        if (sizes.size() == _pageSizes.size()) _pageSizes = sizes;
        _applyFit();
        _updateScrollBars();
        viewport()->update();
        _schedule();
    });
    watcher->setFuture(QtConcurrent::run(readPageSizes, _session));
}

void PdfPageView::_startBatch(const Batch& batch) {
    _busy = true;
    _rendering = true;
    if (batch.visible && !_slowRenderTimer->isActive()) _slowRenderTimer->start();
    const int generation = _session->generation;
    const QSize guess = (QSizeF(viewport()->size()) * devicePixelRatioF()).toSize();
    auto* watcher = new QFutureWatcher<DrawnTiles>(this);
    const int sessionId = _sessionId;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, batch, sessionId] {
        watcher->deleteLater();
        if (sessionId != _sessionId) return;
        const DrawnTiles drawn = watcher->result();
        _busy = false;
        _rendering = false;
        _slowRenderTimer->stop();
        if (!drawn.skipped) _takeTiles(batch.page, batch.deviceScale, drawn, batch.visible, true);
        _schedule();
    });
    watcher->setFuture(QtConcurrent::run([session = _session, batch, generation, guess] {
        return drawRegion(*session, batch.page, batch.deviceScale, batch.region, guess,
                          batch.visible ? generation : -1);
    }));
}

void PdfPageView::_takeTiles(int page, qreal deviceScale, const DrawnTiles& drawn, bool visible,
                             bool rememberFailure) {
    if (!drawn.refused.isEmpty()) {
        _refusedPages[page] = drawn.refused;
        viewport()->update();
    }
    ++_renderCalls;
    _pageCostMs[page] = drawn.elapsedMs;
    if (page < _pageSizes.size() && _pageSizes[page].isEmpty() && !drawn.points.isEmpty()) {
        _pageSizes[page] = drawn.points;
        _applyFit();
        _updateScrollBars();
    }
    const qint64 scale = tileScaleKey(deviceScale);
    const qint64 image = ++_imageSerial;
    auto inView = [this] { return _visibleTiles(); };
    for (const TileImage& tile : drawn.tiles)
        _cache.store({page, scale, tile.column, tile.row}, tile.image, image, drawn.imageBytes, inView);
    if (rememberFailure && drawn.tiles.isEmpty() && !drawn.region.isEmpty()) {
        const int T = kTileSize;
        for (int y = drawn.region.top() / T; y <= drawn.region.bottom() / T; ++y)
            for (int x = drawn.region.left() / T; x <= drawn.region.right() / T; ++x)
                _cache.store({page, scale, x, y}, QImage(), 0, 0, inView);
    }
    const int current = _navigator->currentPage();
    if (page == current) viewport()->update();
    // Every tile in view has arrived: the current page's at the zoom shown, or another page's.
    if (!visible || drawn.tiles.isEmpty()) return;
    if (page != current || (tileScaleKey(_deviceScale()) == scale && isCurrentPageShown())) emit pageRendered(page);
}

// ---- search -------------------------------------------------------------

void PdfPageView::startSearch(const QString& text) {
    clearSearch();
    if (text.trimmed().isEmpty()) return;
    _searchText = text;
    _searchNextPage = 0;
    _schedule();
}

void PdfPageView::clearSearch() {
    ++_searchGeneration;
    const bool had = !_searchHits.isEmpty() || _searchNextPage >= 0;
    _searchText.clear();
    _searchNextPage = -1;
    _searchHits.clear();
    _searchPagesToBox.clear();
    _currentHit = -1;
    if (had) {
        viewport()->update();
        emit searchHitsChanged();
    }
}

void PdfPageView::setCurrentSearchHit(int index) {
    _currentHit = index >= 0 && index < _searchHits.size() ? index : -1;
    viewport()->update();
}

void PdfPageView::_searchChunk() {
    _busy = true;
    const int generation = _searchGeneration;
    auto* watcher = new QFutureWatcher<SearchChunk>(this);
    const int sessionId = _sessionId;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, sessionId] {
        watcher->deleteLater();
        if (sessionId != _sessionId) return;
        const SearchChunk chunk = watcher->result();
        _busy = false;
        if (generation == _searchGeneration) {
            _searchHits.append(chunk.hits);
            for (const PdfSearchHit& hit : chunk.hits)
                if (!chunk.boxedPages.contains(hit.page) &&
                    (_searchPagesToBox.isEmpty() || _searchPagesToBox.last() != hit.page))
                    _searchPagesToBox.append(hit.page);
            _searchNextPage = chunk.nextPage;
            if (!chunk.hits.isEmpty()) {
                viewport()->update();
                emit searchHitsChanged();
            }
            if (_searchNextPage < 0) {
                emit searchCounted();
                if (_searchPagesToBox.isEmpty()) emit searchFinished();
            }
        }
        _schedule();
    });
    watcher->setFuture(
        QtConcurrent::run(searchPages, _session, _searchText, _searchNextPage, _navigator->currentPage()));
}

void PdfPageView::_searchBoxChunk() {
    _busy = true;
    // The page in view first, then the rest in page order.
    QList<std::pair<int, int>> pages;
    const int current = _navigator->currentPage();
    auto hitsOn = [this](int page) {
        return int(std::count_if(_searchHits.cbegin(), _searchHits.cend(),
                                 [page](const PdfSearchHit& hit) { return hit.page == page; }));
    };
    if (_searchPagesToBox.contains(current)) pages.append({current, hitsOn(current)});
    for (int page : std::as_const(_searchPagesToBox))
        if (page != current) pages.append({page, hitsOn(page)});
    const int generation = _searchGeneration;
    auto* watcher = new QFutureWatcher<QList<PageBoxes>>(this);
    const int sessionId = _sessionId;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, sessionId] {
        watcher->deleteLater();
        if (sessionId != _sessionId) return;
        const QList<PageBoxes> done = watcher->result();
        _busy = false;
        if (generation == _searchGeneration) {
            for (const PageBoxes& page : done) {
                _searchPagesToBox.removeOne(page.page);
                // Hits are in page order: the page's hits are side by side.
                auto hit = std::find_if(_searchHits.begin(), _searchHits.end(),
                                        [&](const PdfSearchHit& h) { return h.page == page.page; });
                for (const QRectF& box : page.boxes) {
                    if (hit == _searchHits.end() || hit->page != page.page) break;
                    (hit++)->rects = {box};
                }
            }
            // The reader went away (the view is closing): nothing more will come.
            if (done.isEmpty()) _searchPagesToBox.clear();
            viewport()->update();
            emit searchHitsChanged();
            if (_searchNextPage < 0 && _searchPagesToBox.isEmpty()) emit searchFinished();
        }
        _schedule();
    });
    watcher->setFuture(QtConcurrent::run(searchBoxes, _session, _searchText, pages));
}

// ---- painting -----------------------------------------------------------

void PdfPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), viewport()->palette().color(viewport()->backgroundRole()));
    const int current = _navigator->currentPage();
    const auto picture = _pictures.constFind(current);
    if (!_ready || pageCount() == 0) {
        // The engine has not opened the document yet: a picture given
        // meanwhile is shown fitted, where the fitted page will be.
        if (picture == _pictures.cend() || picture->isNull()) return paintFocusFrame(painter);
        const QRectF room = QRectF(viewport()->rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        QSizeF fitted = QSizeF(picture->size()).scaled(room.size(), Qt::KeepAspectRatio);
        // Never smooth: Qt's smooth scaling of a large image waits for the
        // shared thread pool, which the engine's drawing may hold for seconds.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(room.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), *picture);
        return paintFocusFrame(painter);
    }
    const QRect page = pageRect();
    painter.fillRect(page, Qt::white);
    const qint64 scale = tileScaleKey(_deviceScale());
    const QRect dirty = event->rect().intersected(page);
    // The page's picture first, then tiles of other zooms (scaled, as a
    // stand-in), then the sharp ones over them.
    bool anyShown = false;
    if (picture != _pictures.cend() && !picture->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false); // as above
        painter.drawImage(QRectF(page), *picture);
        anyShown = true;
    }
    for (int pass = 0; pass < 2; ++pass) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, pass == 0);
        QList<TileKey> shown;
        const QHash<TileKey, TileCache::Tile>& tiles = _cache.tiles();
        for (auto it = tiles.cbegin(); it != tiles.cend(); ++it) {
            const TileKey& key = it.key();
            if (key.page != current || it->image.isNull() || (key.scale == scale) != (pass == 1)) continue;
            const QSize device = _pageDeviceSize(current, key.scale / 10000.0);
            if (device.isEmpty()) continue;
            const QRect tile = tileRect(key, device);
            const qreal fx = qreal(page.width()) / device.width(), fy = qreal(page.height()) / device.height();
            const QRectF target(page.x() + tile.x() * fx, page.y() + tile.y() * fy, tile.width() * fx,
                                tile.height() * fy);
            if (!target.intersects(dirty)) continue;
            painter.drawImage(target, it->image);
            if (pass == 1) shown.append(key);
            anyShown = true;
        }
        for (const TileKey& key : shown) _cache.markUsed(key);
    }
    if (const auto refused = _refusedPages.constFind(current); refused != _refusedPages.cend()) {
        const QRect visible = page.intersected(viewport()->rect());
        painter.setPen(QColor(0xF4, 0x43, 0x36));
        QFont font(QStringLiteral("Montserrat"));
        font.setPixelSize(14);
        painter.setFont(font);
        painter.drawText(visible.adjusted(24, 24, -24, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         *refused);
    } else if (!anyShown && isDrawingSlowly()) {
        const QRect visible = page.intersected(viewport()->rect());
        painter.setPen(QColor(0, 0, 0, 138));
        QFont font(QStringLiteral("Montserrat"));
        font.setPixelSize(14);
        painter.setFont(font);
        painter.drawText(visible.adjusted(0, 24, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         tr("Drawing page..."));
    }
    // Search hits on this page: all in yellow, the current one in orange.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < _searchHits.size(); ++i) {
        const PdfSearchHit& hit = _searchHits[i];
        if (hit.page != current) continue;
        const QColor colour = i == _currentHit ? QColor(255, 140, 0, 110) : QColor(255, 220, 0, 90);
        for (const QRectF& r : hit.rects)
            painter.fillRect(QRectF(pageToViewport(r.topLeft()), pageToViewport(r.bottomRight())), colour);
    }
    if (_measureLine) {
        const QPointF a = pageToViewport(_measureLine->p1()), b = pageToViewport(_measureLine->p2());
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0xD3, 0x2F, 0x2F);
        painter.setPen(QPen(ink, 2));
        painter.drawLine(a, b);
        painter.setBrush(Qt::white);
        painter.drawEllipse(a, 4, 4);
        painter.drawEllipse(b, 4, 4);
        if (!_measureText.isEmpty()) {
            QFont font(QStringLiteral("Montserrat"));
            font.setPixelSize(13);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            const QRect text = painter.fontMetrics().boundingRect(_measureText).adjusted(-8, -4, 8, 4);
            QRectF box(b + QPointF(12, 12), QSizeF(text.size()));
            // Kept inside the view.
            box.moveRight(std::min(box.right(), qreal(viewport()->width() - 4)));
            box.moveBottom(std::min(box.bottom(), qreal(viewport()->height() - 4)));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 235));
            painter.drawRoundedRect(box, 4, 4);
            painter.setPen(ink);
            painter.drawText(box, Qt::AlignCenter, _measureText);
        }
    }
    paintFocusFrame(painter);
}

void PdfPageView::paintFocusFrame(QPainter& painter) {
    if (!hasFocus()) return;
    // Along the view's edge, over the page: the keys (arrows, +/-, M) act here. A mid blue, lighter
    // than any ink, so the frame is never taken for the page's own lines.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x3D, 0x7B, 0xD9), 2));
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

void PdfPageView::setMeasureOverlay(std::optional<QLineF> line, const QString& text) {
    _measureLine = line;
    _measureText = text;
    viewport()->update();
}

void PdfPageView::setPanEnabled(bool enabled) {
    _panEnabled = enabled;
    _panning = false;
    viewport()->setCursor(enabled ? Qt::OpenHandCursor : Qt::CrossCursor);
}

bool PdfPageView::isDrawingSlowly() const {
    if (!_rendering || _slowRenderTimer->isActive()) return false;
    const int current = _navigator->currentPage();
    const QHash<TileKey, TileCache::Tile>& tiles = _cache.tiles();
    for (auto it = tiles.cbegin(); it != tiles.cend(); ++it)
        if (it.key().page == current && !it->image.isNull()) return false;
    return true;
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _applyFit();
    _updateScrollBars();
    _scheduleSoon();
}

void PdfPageView::scrollContentsBy(int, int) {
    viewport()->update();
    _scheduleSoon();
}

void PdfPageView::_scheduleSoon() {
    // Both scroll bars often move at once (a jump, a drag): ask for the final place only.
    if (_schedulePending) return;
    _schedulePending = true;
    QTimer::singleShot(0, this, [this] {
        _schedulePending = false;
        _schedule();
    });
}

// ---- mouse and keys -----------------------------------------------------

void PdfPageView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One step per notch of a wheel; a touchpad's small deltas add up to one.
        _wheelPending += event->angleDelta().y();
        const int steps = _wheelPending / 120;
        _wheelPending -= steps * 120;
        if (steps != 0) emit zoomStepsRequested(steps, event->position());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool PdfPageView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // The viewport also changes size when a scroll bar comes or goes.
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        _applyFit();
        _updateScrollBars();
        _scheduleSoon();
        return handled;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // A pinch reports small relative changes; every quarter of growth is one step.
            _pinchAccumulated += gesture->value();
            const int steps = int(_pinchAccumulated / 0.25);
            if (steps != 0) {
                _pinchAccumulated -= steps * 0.25;
                emit zoomStepsRequested(steps, gesture->position());
            }
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) _pinchAccumulated = 0;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PdfPageView::mousePressEvent(QMouseEvent* event) {
    if (_panEnabled && event->button() == Qt::LeftButton) {
        _panning = true;
        _panStart = event->position().toPoint();
        _panScrollStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event) {
    if (_panning) {
        const QPoint moved = event->position().toPoint() - _panStart;
        _setScroll(_panScrollStart.x() - moved.x(), _panScrollStart.y() - moved.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (_panning && event->button() == Qt::LeftButton) {
        _panning = false;
        viewport()->setCursor(_panEnabled ? Qt::OpenHandCursor : Qt::CrossCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfPageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (event->modifiers() & ~Qt::KeypadModifier) break;
        QAbstractScrollArea::keyPressEvent(event);
        return;
    default:
        break;
    }
    // Page keys and the rest belong to the screen around the view.
    event->ignore();
}

} // namespace vl
