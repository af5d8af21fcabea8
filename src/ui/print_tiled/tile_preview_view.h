#pragma once
// The preview of the tiled print screen: the page drawn in the largest box of
// its aspect ratio, the grid of sheets over it (labels, overlaps), sheets that
// are off greyed. A click on a sheet switches it; a drag draws the region to
// tile. The image comes from the screen (rendered off the UI thread); this
// widget only paints. From the keyboard: with the focus on the preview the
// arrows move between sheets, Space switches the current one (drawn with a
// focus frame); screen readers meet the sheets as check boxes named by label.

#include "core/printing/tile_layout.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace vl {

class TilePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit TilePreviewView(QWidget* parent = nullptr);

    // The page's shown size in points (the box takes its aspect ratio).
    void setPageSize(double widthPoints, double heightPoints);
    void setImage(const QImage& image);
    void setLayout(const TileLayout& layout);

    QRect boxRect() const { return _box; }
    // A page rectangle (points) in widget pixels, and back.
    QRectF toWidget(const PlanRect& r) const;
    QPointF toPage(QPointF widgetPoint) const;
    const QImage& image() const { return _image; }
    const TileLayout& sheets() const { return _layout; }

    // The sheet the keyboard is on (-1: none yet); the arrows move it.
    int currentSheet() const { return _current; }
    void setCurrentSheet(int index);
    // As a click on the sheet at `index`.
    void switchSheet(int index);

Q_SIGNALS:
    // The sheet at `index` of the layout was clicked.
    void sheetClicked(int index);
    // A rectangle (page points) was dragged out.
    void regionDragged(vl::PlanRect region);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void layoutBox();
    void paintFocus(QPainter& p);
    // The sheet in the grid `rows`, `columns` away from the current one; -1: none.
    int sheetBeside(int rows, int columns) const;

    double _pageW = 612, _pageH = 792;
    QImage _image;
    TileLayout _layout;
    QRect _box;
    std::optional<QPointF> _pressAt;
    std::optional<QPointF> _dragTo;
    int _current = -1;
};

} // namespace vl
