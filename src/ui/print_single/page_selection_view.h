#pragma once
// The page preview of the single-page print screen: the page drawn in the
// largest box of its aspect ratio that fits, centred, the printing area as a
// translucent red rectangle from the box's top-left corner, and an 18 x 18
// drag handle at the area's bottom-right corner.
//
// The page is rendered on a worker thread at the box's pixel size; until a
// render for the current size arrives the last one is scaled into the box, so
// resizing, dragging and typing never wait for the PDF renderer (an A0 sheet
// with heavy vector content can take seconds).

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace vl {

class SelectionHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 18;
    explicit SelectionHandle(QWidget* parent);

Q_SIGNALS:
    void dragged(double dx, double dy);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _dragging = false;
    QPointF _last;
};

class PageSelectionView : public QWidget {
    Q_OBJECT
public:
    static QColor overlayColor() { return QColor::fromRgba(0x33F44336); }
    static QColor handleColor() { return QColor::fromRgba(0xFFF44336); }

    explicit PageSelectionView(QWidget* parent = nullptr);
    ~PageSelectionView() override;

    // The page to draw: the first page of `pdfPath`, whose size in inches is
    // pageWidth x pageHeight (the box takes that aspect ratio).
    void setPage(const QString& pdfPath, double pageWidth, double pageHeight);
    // The printing area in inches.
    void setSelection(double selectionWidth, double selectionHeight);
    // Parts of the page (inches from its top-left) the printer cannot print,
    // drawn hatched over the area.
    void setUnprintableBands(const QList<QRectF>& bands);
    QList<QRectF> unprintableBands() const { return _bands; }
    // A band in the box's pixels.
    QRectF bandRect(const QRectF& inches) const;

    QRect boxRect() const { return _box; }
    QRectF overlayRect() const;
    SelectionHandle* handle() const { return _handle; }
    // The image of the page drawn now (null until the first render arrives).
    const QImage& renderedPage() const { return _image; }
    bool isRenderPending() const;

Q_SIGNALS:
    // The handle moved by (dx, dy) pixels in a box of boxWidth x boxHeight.
    void handleDragged(double dx, double dy, double boxWidth, double boxHeight);
    // A render of the page finished (for tests and screenshots).
    void pageRendered();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutBox();
    void placeHandle();
    void scheduleRender();
    void startRender();

    QString _pdfPath;
    double _pageWidth = 8.5;
    double _pageHeight = 11.0;
    double _selectionWidth = 0;
    double _selectionHeight = 0;
    QList<QRectF> _bands;
    QRect _box;
    QImage _image;
    QSize _imageTarget;
    SelectionHandle* _handle;
    QTimer* _renderDelay;
    QFutureWatcher<QImage>* _watcher = nullptr;
    int _renderGeneration = 0;
    bool _renderAgain = false;
};

} // namespace vl
