#pragma once
// Text search for the page view, on its workers. Text is read with poppler's
// C++ interface rather than the engine: the engine's text calls work out every
// character's box on the whole page and load the page again for each match,
// and its boxes ignore /Rotate and a crop box's origin. Pages are read in
// chunks of about kSearchChunkMs, so a drawing asked for meanwhile waits little.

#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <utility>

namespace vl {

struct PdfRenderSession;

// One match of a text search: its page (0-based) and where it lies on the
// page, in points from the shown page's top-left corner (empty until found).
struct PdfSearchHit {
    int page = -1;
    QList<QRectF> rects;
};

struct SearchChunk {
    QList<PdfSearchHit> hits;
    // Pages read whose hits already carry their boxes.
    QList<int> boxedPages;
    int nextPage = -1; // -1: the last page has been read
};

// After how long a search task hands its results over.
inline constexpr int kSearchChunkMs = 40;

// Reads the text of pages from `first` on until a short time has passed and
// counts the matches. Boxes are found only for the page in view (`shown`): the
// others' follow later, or first when their page is shown. A file the text
// reader cannot open is searched with the engine's own text calls.
SearchChunk searchPages(const std::shared_ptr<PdfRenderSession>& session, const QString& text, int first,
                        int shown);

struct PageBoxes {
    int page = -1;
    QList<QRectF> boxes; // one a match, in the order of the page's hits
};

// Boxes of the matches on `pages` (page and its number of hits), in the order
// given, until a short time has passed.
QList<PageBoxes> searchBoxes(const std::shared_ptr<PdfRenderSession>& session, const QString& text,
                             const QList<std::pair<int, int>>& pages);

} // namespace vl
