#pragma once
// The page view's document on the workers: the engine's document and the text
// reader, opened, drawn and closed by tasks on the shared thread pool, one at a
// time, never on the UI thread. The engine runs every call under one
// process-wide lock, so a page that takes seconds to draw would freeze a
// window that asked it anything.

#include <QImage>
#include <QList>
#include <QMutex>
#include <QPdfDocument>
#include <QPromise>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace poppler {
class document;
}

namespace vl {

class PlanDocument;

// The engine's document and everything done with it, shared by the view and
// the tasks it starts. Only tasks touch the document, one at a time.
struct PdfRenderSession {
    QMutex mutex;
    std::unique_ptr<QPdfDocument> document;
    // Set when the view goes: queued work is skipped.
    std::atomic<bool> closed{false};
    // Raised by every page change and zoom: work asked for under an older
    // value is dropped before it reaches the engine.
    std::atomic<int> generation{0};
    // Search reads text with a second reader. The engine's text calls work out
    // every character's box on the whole page, and a match's box loads the page
    // again: about 3 ms a page, many times what a text extractor needs. This
    // reader gives a page's text in a fraction of that, and boxes are asked for
    // only on pages with matches. Opened at the first search (null when it cannot
    // read the file: the engine's own text is used then); used by search tasks
    // only, one at a time, so it needs no lock.
    QString path;
    std::unique_ptr<poppler::document> text;
    bool textOpened = false;
    // Each page's content is unpacked once, by a counter, before the engine
    // may draw it: a page past the bound is refused with its message instead
    // of taking the application's memory. Used under `mutex`.
    std::shared_ptr<PlanDocument> checker;
    std::map<int, QString> refusals; // page -> message; empty: checked, fine
    // The engine keeps what it read for a page (parsed content, fonts, images)
    // until its document is closed, so memory grew with every page visited.
    // After this many different pages the document is opened afresh and the
    // old one, with all it kept, goes. Used under `mutex`.
    static constexpr int kPagesPerDocument = 12;
    std::set<int> pagesDrawn;

    // Why `page` may not be drawn (its content unpacks past the bound); empty when it may.
    QString refusalOf(int page);
    // Called before the engine draws `page`: opens the document afresh when
    // it is a new page and the current document has drawn its share. Keeps the
    // current document when the file cannot be opened again as it was.
    void beforeDrawing(int page);

    PdfRenderSession();
    ~PdfRenderSession();
};

struct TileImage {
    int column = 0;
    int row = 0;
    QImage image;
};

// What one engine call brings back.
struct DrawnTiles {
    bool skipped = false;
    QSizeF points; // the page's size, read with its drawing
    QRect region;
    qint64 elapsedMs = 0; // processor time of the engine call
    // The tiles share the pixels of the call's one image, of this many bytes.
    QList<TileImage> tiles;
    qint64 imageBytes = 0;
    QString refused; // the page was not drawn: why
};

// What opening reports, in two steps: first the document (so the screen can
// lay out the page at once), then the first screenful of the first page.
struct OpenResult {
    QPdfDocument::Error error = QPdfDocument::Error::None;
    int pageCount = 0;
    QSizeF firstPageSize;
    int drawnPage = 0;
    qreal deviceScale = 0;
    DrawnTiles drawn;
};

// Draws `region` (device pixels, on the tile grid) of a page at `deviceScale`
// in one engine call, on white, and cuts it into tiles. An empty region means
// "the top-left `guess` of the page" (the first screenful, before the view knows
// its own size). Work asked for under an older `generation` (-1: any) is skipped.
DrawnTiles drawRegion(PdfRenderSession& session, int page, qreal deviceScale, QRect region, QSize guess,
                      int generation);

// Opens the file, reports it, and goes straight on to draw the first screenful
// without waiting for the UI thread in between.
void openDocument(QPromise<OpenResult>& promise, const std::shared_ptr<PdfRenderSession>& session,
                  const QString& path, int firstPage, qreal firstDeviceScale, QSize firstGuess);

// The size of every page, read once the first page is on screen.
QList<QSizeF> readPageSizes(const std::shared_ptr<PdfRenderSession>& session);

} // namespace vl
