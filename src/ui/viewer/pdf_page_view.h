#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPdfDocument>
#include <memory>
#include <optional>

class QPdfPageNavigator;
class QTimer;

namespace vl {

struct PdfRenderSession;

// Shows one page of a PDF at a chosen zoom, on the background colour of the
// palette's Window role, with scroll bars when the page is larger than the view.
//
// Every call into the PDF engine (opening, page sizes, rendering) runs on a
// worker. The engine serialises all its work behind one process-wide lock, so
// a page that takes seconds to draw would otherwise freeze the window for as
// long whenever the window asked the engine anything (a resize, a zoom, a page
// change). Here the window only ever paints images it already has: the page
// being drawn shows as blank paper, or as its earlier image scaled, until the
// new image arrives. Only the newest request waits behind a running task.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Space between the page and the edges of the view, in pixels.
    static constexpr int kMargin = 6;
    // Largest page image kept, in pixels (a bigger page is drawn at a lower
    // resolution and scaled up).
    static constexpr qint64 kMaxImagePixels = 64LL * 1024 * 1024;
    // After this long without its image, a page says it is being drawn.
    static constexpr int kSlowRenderMs = 400;

    explicit PdfPageView(QWidget* parent = nullptr);
    ~PdfPageView() override;

    // Starts reading the file in the background; documentReady or documentFailed follows.
    void open(const QString& path);

    bool isReady() const { return _ready; }
    int pageCount() const { return int(_pageSizes.size()); }
    QSizeF pagePointSize(int page) const;
    // The current page (0-based) and jumps, as for the engine's own view.
    QPdfPageNavigator* pageNavigator() const { return _navigator; }

    qreal zoomFactor() const { return _zoom; }
    void setZoomFactor(qreal factor);
    // Fit in view: the zoom follows the view's size so that the whole current
    // page shows, centred both ways; setZoomFactor leaves this mode.
    void setFitInView(bool fit);
    bool fitsInView() const { return _fitInView; }

    // True while the worker is reading or drawing.
    bool isBusy() const { return _busy; }
    // True while the current page has no image yet and has been drawing for a while.
    bool isDrawingSlowly() const;
    // True once the current page is shown at the current zoom.
    bool isCurrentPageShown() const;
    // The page's rectangle in viewport coordinates.
    QRect pageRect() const;

Q_SIGNALS:
    void documentReady(int pageCount);
    void documentFailed(QPdfDocument::Error error);
    void zoomFactorChanged(qreal factor);
    // A page image has arrived (page 0-based); it is on screen if it is the current page.
    void pageRendered(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A page at a scale (pixels per point, device pixels included).
    struct RenderKey {
        int page = -1;
        qreal pixelsPerPoint = 0;
        bool operator==(const RenderKey&) const = default;
    };
    struct CachedPage {
        RenderKey key;
        QImage image;
    };

    QSize _pageSizeOnScreen() const;
    void _applyZoom(qreal factor);
    // In fit-in-view mode, the zoom for the current page and the view's size.
    void _fit();
    RenderKey _wantedKey() const;
    void _onPageChanged();
    void _updateScrollBars();
    void _schedule();
    void _readSizes();
    void _startRender(const RenderKey& key);
    void _store(const RenderKey& key, const QImage& image);
    // The image drawn for `key` (null when drawing it failed), if kept.
    const CachedPage* _cached(const RenderKey& key) const;
    const CachedPage* _bestImageForCurrentPage() const;

    std::shared_ptr<PdfRenderSession> _session;
    QPdfPageNavigator* _navigator = nullptr;
    QList<QSizeF> _pageSizes;
    bool _ready = false;
    qreal _zoom = 1.0;
    bool _fitInView = false;
    qreal _pixelsPerPoint = 1.0;
    // Sizes of the pages not yet read are empty.
    bool _sizesKnown = false;
    bool _busy = false;
    bool _rendering = false;
    QTimer* _slowRenderTimer = nullptr;
    QList<CachedPage> _cache;
};

} // namespace vl
