#pragma once

#include "ui/components/page_view/page_search.h"
#include "ui/components/page_view/tile_cache.h"
#include "ui/components/page_view/tile_grid.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPdfDocument>
#include <memory>
#include <optional>

class QPainter;
class QPdfPageNavigator;
class QTimer;

namespace vl {

struct DrawnTiles;
struct PdfRenderSession;

// Shows one page of a PDF at a chosen zoom, on the background colour of the
// palette's Window role, with scroll bars when the page is larger than the view.
//
// Every call into the PDF engine (opening, page sizes, rendering, text) runs on
// a worker. The engine serialises all its work behind one process-wide lock, so
// a page that takes seconds to draw would otherwise freeze the window for as
// long whenever the window asked the engine anything. Here the window only ever
// paints images it already has.
//
// Only what the window shows is drawn: the page is cut into square tiles at the
// screen's resolution (device pixels included), and the missing tiles in view
// are drawn together in one engine call (each call reads the whole page again,
// so one call for the screenful costs far less than one per tile). Tiles are
// kept in a bounded cache, so scrolling back and forth reuses them; a page that
// draws quickly is drawn whole in the background, so scrolling it needs no
// further drawing. A page change or zoom makes queued work obsolete: it is
// dropped before it reaches the engine (a call under way cannot be stopped, and
// is kept if still of use). While tiles are missing, tiles of the same page at
// another zoom are shown scaled, or blank paper.
//
// The pieces without widgets live beside it: the document on the workers
// (render_session), text search (page_search), where tiles lie (tile_grid) and
// the bounded cache that keeps them (tile_cache).
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Space between the page and the edges of the view, in pixels.
    static constexpr int kMargin = 6;
    // Side of a tile in device pixels.
    static constexpr int kTileSize = vl::kTileSize;
    // Largest area drawn in one engine call, in device pixels.
    static constexpr qint64 kMaxBatchPixels = 5LL * 1024 * 1024;
    // Memory kept for tiles, in bytes: about fourteen Letter pages at 100 %, or
    // eleven screenfuls of a 1280 x 820 window, on top of what is in view.
    static constexpr qint64 kTileCacheBytes = 48LL * 1024 * 1024;
    // A page whose last drawing took less than this is drawn whole in the background.
    static constexpr int kQuickPageMs = 250;
    // ... unless the whole page would take more pixels than this.
    static constexpr qint64 kWholePagePixels = 24LL * 1024 * 1024;
    // After this long without its image, a page says it is being drawn.
    static constexpr int kSlowRenderMs = 400;

    enum class FitMode { None, Width, Page };

    explicit PdfPageView(QWidget* parent = nullptr);
    ~PdfPageView() override;

    // Starts reading the file in the background; documentReady or documentFailed follows.
    // Opening another file replaces the document shown, keeping the page and the
    // zoom (the old one is closed on a worker, its pending work dropped).
    void open(const QString& path);

    bool isReady() const { return _ready; }
    int pageCount() const { return int(_pageSizes.size()); }
    QSizeF pagePointSize(int page) const;
    // The current page (0-based) and jumps, as for the engine's own view.
    QPdfPageNavigator* pageNavigator() const { return _navigator; }

    qreal zoomFactor() const { return _zoom; }
    // Logical pixels per point at zoom 1.
    qreal pixelsPerPoint() const { return _pixelsPerPoint; }
    // A zoom chosen from outside leaves any fit mode.
    void setZoomFactor(qreal factor);
    // Changes the zoom keeping the page point under `anchor` (viewport
    // coordinates) where it is.
    void setZoomFactor(qreal factor, QPointF anchor);
    // In a fit mode the zoom follows the view's size and the page's size; a
    // fitted page is centred both ways.
    FitMode fitMode() const { return _fitMode; }
    void setFitMode(FitMode mode);
    // The whole page in view: fit page, by another name.
    void setFitInView(bool fit) { setFitMode(fit ? FitMode::Page : FitMode::None); }
    bool fitsInView() const { return _fitMode == FitMode::Page; }
    // The zoom at which the current page fits the view in `mode`.
    qreal fitZoom(FitMode mode) const;

    // True while the worker is reading, drawing or searching.
    bool isBusy() const { return _busy; }
    // True while the current page has nothing to show yet and has been drawing for a while.
    bool isDrawingSlowly() const;
    // Why page `page` (0-based) is not drawn, shown on it instead; empty when it is.
    QString refusal(int page) const { return _refusedPages.value(page); }
    // True once every tile of the current page in view is drawn at the current zoom.
    bool isCurrentPageShown() const;
    // The page's rectangle in viewport coordinates.
    QRect pageRect() const;
    // A viewport point as a point of the shown page, in points from its
    // top-left corner, and back.
    QPointF viewportToPage(QPointF point) const;
    QPointF pageToViewport(QPointF point) const;
    // Scrolls so that `rect` (page points) is in view.
    void ensureVisible(const QRectF& rect);

    // Memory kept for tiles (kTileCacheBytes unless changed); what is in view is always kept.
    void setTileCacheLimit(qint64 bytes) { _cache.setLimit(bytes); }
    // Tiles kept, and their bytes (for tests and benchmarks).
    int cachedTileCount() const { return _cache.count(); }
    qint64 cachedTileBytes() const { return _cache.bytes(); }
    // Engine calls that drew tiles, since the view was made.
    int renderCalls() const { return _renderCalls; }

    // Text search over every page, on the worker, a few pages at a time; the
    // hits grow while it runs (searchHitsChanged), in page order. Pages are
    // read for their matches first (searchCounted: every match is known); a
    // match's rectangles come with it on the page in view, else a little later
    // (first for a page as soon as it is shown; searchFinished once all have them).
    void startSearch(const QString& text);
    void clearSearch();
    // True until every match and its rectangles are known.
    bool isSearching() const { return _searchNextPage >= 0 || !_searchPagesToBox.isEmpty(); }
    // True once every match is known (the count is final).
    bool isSearchCounted() const { return !_searchText.isEmpty() && _searchNextPage < 0; }
    const QList<PdfSearchHit>& searchHits() const { return _searchHits; }
    // The hit drawn as the current one (-1: none).
    void setCurrentSearchHit(int index);
    int currentSearchHit() const { return _currentHit; }

    // A measured line (page points) and its length as text, drawn over the page; nullopt hides it.
    void setMeasureOverlay(std::optional<QLineF> line, const QString& text);

    // A picture of a whole page (`page` 0-based, any size), shown scaled while
    // its tiles are not drawn: a preview's first, coarse look, given before the
    // engine has even opened the document (fitted in the view until then).
    void setPagePicture(int page, const QImage& picture);
    bool hasPagePicture(int page) const { return _pictures.contains(page); }

    // Drag with the mouse to pan (on by default; off while another tool uses the mouse).
    void setPanEnabled(bool enabled);

Q_SIGNALS:
    void documentReady(int pageCount);
    void documentFailed(QPdfDocument::Error error);
    void zoomFactorChanged(qreal factor);
    // Every tile of a page in view has arrived (page 0-based); it is on screen if it is the current page.
    void pageRendered(int page);
    // Ctrl+wheel or a pinch asked to zoom by `steps` (positive: in) about `anchor` (viewport coordinates).
    void zoomStepsRequested(int steps, QPointF anchor);
    void searchHitsChanged();
    void searchCounted();
    void searchFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintFocusFrame(QPainter& painter);
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    using TileKey = vl::TileKey;

private:
    struct Batch {
        int page = -1;
        qreal deviceScale = 0;
        QRect region; // device pixels of the page image, on the tile grid
        bool visible = false;
    };

    qreal _deviceScale() const;
    QSize _pageDeviceSize(int page, qreal deviceScale) const;
    QSize _pageSizeOnScreen() const;
    // Tiles of the current page in view at the current zoom, nearest the centre first.
    QList<TileKey> _visibleTiles() const;
    void _onPageChanged();
    void _updateScrollBars();
    void _applyFit();
    void _applyZoom(qreal factor, QPointF anchor);
    void _schedule();
    void _scheduleSoon();
    void _closeDocument();
    std::optional<Batch> _nextBatch() const;
    void _readSizes();
    void _startBatch(const Batch& batch);
    void _searchChunk();
    void _searchBoxChunk();
    // Every engine call's tiles land here, from opening and from later batches
    // alike. `visible`: they were asked for because they are in view.
    // `rememberFailure`: a drawing that failed is kept as empty tiles, so it is
    // not tried again and again.
    void _takeTiles(int page, qreal deviceScale, const DrawnTiles& drawn, bool visible, bool rememberFailure);
    void _setScroll(int x, int y);

    std::shared_ptr<PdfRenderSession> _session;
    // Raised when a document is closed: tasks of an older one bring nothing back.
    int _sessionId = 0;
    QPdfPageNavigator* _navigator = nullptr;
    QList<QSizeF> _pageSizes;
    bool _ready = false;
    qreal _zoom = 1.0;
    qreal _pixelsPerPoint = 1.0;
    FitMode _fitMode = FitMode::None;
    bool _sizesKnown = false;
    bool _busy = false;
    bool _rendering = false;
    bool _schedulePending = false;
    QTimer* _slowRenderTimer = nullptr;
    TileCache _cache{kTileCacheBytes};
    // Names each engine image, whose pixels its tiles share.
    qint64 _imageSerial = 0;
    int _renderCalls = 0;
    // Milliseconds the last engine call took per page, to tell quick pages.
    QHash<int, qint64> _pageCostMs;
    QHash<int, QImage> _pictures;       // whole-page stand-ins, by page
    QHash<int, QString> _refusedPages; // pages not drawn (content past the unpacking bound): why

    // Search state: the text, the next page to read (-1: done) and the hits so far.
    QString _searchText;
    int _searchNextPage = -1;
    int _searchGeneration = 0;
    QList<PdfSearchHit> _searchHits;
    // Pages with hits whose rectangles are still to be found, in page order.
    QList<int> _searchPagesToBox;
    int _currentHit = -1;

    std::optional<QLineF> _measureLine;
    QString _measureText;
    bool _panEnabled = true;
    bool _panning = false;
    QPoint _panStart;
    QPoint _panScrollStart;
    qreal _pinchAccumulated = 0;
    int _wheelPending = 0;
};

} // namespace vl
