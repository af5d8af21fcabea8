#pragma once
// Pictures of whole pages for the print screens' previews, drawn by poppler on
// a worker. Poppler draws heavy vector pages at preview sizes several times
// faster than QtPdf's engine (which also serialises every call in the process
// behind one lock, so a page being drawn for the viewer would hold a preview
// back), and one document can be drawn again and again at other sizes.
//
// Only files composed by a print plan are drawn: their pages have passed the
// unpacking bound (core/pdf/decode_limit.h) and carry no hidden layer.
//
//   PagePictures pictures(selectedPagesFile);        // blocks: on a worker
//   QImage coarse = pictures.draw(0, 200);
//
//   auto printed = PrintedPagePictures::compose(file, pageIndex, layers);
//   QImage quick = printed->draw(256), sharp = printed->draw(1024, PagePictures::Edges::Hard);

#include "core/pdf/print_layers.h"

#include <QImage>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QThreadPool;

namespace poppler {
class document;
}

namespace vl {

class PagePictures {
public:
    explicit PagePictures(const QString& path);
    ~PagePictures();
    PagePictures(const PagePictures&) = delete;
    PagePictures& operator=(const PagePictures&) = delete;

    // 0 when the file cannot be read.
    int pageCount() const;
    // Page `pageIndex` as shown (turned by its /Rotate), its longer side
    // `longSide` pixels, on white paper. Null when it cannot be drawn. Calls
    // from several threads are taken one at a time.
    enum class Edges { Smooth, Hard };
    // Hard edges take about half the time, and a line thinner than a pixel is
    // still a whole dark pixel (never a faint grey that reads as paper).
    QImage draw(int pageIndex, int longSide, Edges edges = Edges::Smooth) const;

private:
    mutable QMutex _mutex;
    std::unique_ptr<poppler::document> _document;
};

// Page `pageIndex` of `path` as it prints (composed once by a print plan: the
// chosen layers removed, annotations flattened as printed, turned as shown),
// ready to be drawn at any size: the tiled preview's coarse and sharp pictures
// and the sheets-with-ink detection see exactly what the printer gets.
class PrintedPagePictures {
public:
    // Throws what the composition throws (unreadable page, unpacking bound).
    static std::shared_ptr<PrintedPagePictures> compose(const QString& path, int pageIndex,
                                                        const PrintLayers& layers);
    QImage draw(int longSide, PagePictures::Edges edges = PagePictures::Edges::Smooth) const {
        return _pictures ? _pictures->draw(0, longSide, edges) : QImage();
    }

private:
    QTemporaryDir _work;
    std::unique_ptr<PagePictures> _pictures;
};

// The workers that draw page pictures, apart from the shared pool (which the
// page views' engine calls may hold for seconds); a screen that goes never
// waits for them.
QThreadPool* pagePicturePool();

} // namespace vl
