/*
 * Counts and locates case-insensitive matches of a search text in a PDF's pages for the page view.
 * Text is read through a poppler reader kept in the render session and opened lazily on first use.
 * When that reader cannot open the file, the engine's own text calls are used instead, under the
 * session mutex. searchPages reads pages from a start page, giving one hit per match but boxes
 * only for the shown page, and stops once kSearchChunkMs has passed, returning the page to resume
 * from. searchBoxes later fills in boxes for the pages listed with their hit counts. Both stop
 * early when the session is marked closed.
 */
#include "ui/components/page_view/page_search.h"

#include "ui/components/page_view/render_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QPdfSelection>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <mutex>

namespace vl {
namespace {

// The code units are reinterpreted as char16_t, so the size is a count of UTF-16 units, not
// characters.
QString fromPoppler(const poppler::ustring& text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), qsizetype(text.size()));
}

// Each UTF-16 unit is copied one for one, so a surrogate pair stays two units and lengths agree
// with fromPoppler.
poppler::ustring toPoppler(const QString& text) {
    poppler::ustring converted(size_t(text.size()), 0);
    std::copy(text.utf16(), text.utf16() + text.size(), converted.begin());
    return converted;
}

// The text reader for the session's file, opened once; null when it cannot read it.
poppler::document* textReader(PdfRenderSession& session) {
    if (!session.textOpened) {
        // Marked before loading, so a file that fails to open is not tried again; later calls
        // return null.
        session.textOpened = true;
        // The reader reports damage in a file on the console; the engine draws what it can anyway.
        static std::once_flag quiet;
        // The handler is process-wide, so it is installed once even though every session loads its
        // own reader.
        std::call_once(quiet, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
        const QByteArray file = QFile::encodeName(session.path);
        session.text.reset(poppler::document::load_from_file(std::string(file.constData(), size_t(file.size()))));
        // A locked document is dropped, so callers fall back to the engine route.
        if (session.text && session.text->is_locked()) session.text.reset();
    }
    return session.text.get();
}

// Where the first `count` matches of `text` on a page lie, in points from the
// shown page's top-left corner (turned and cropped as shown), in reading order.
QList<QRectF> matchBoxes(const poppler::page& page, const poppler::ustring& text, int count) {
    QList<QRectF> boxes;
    poppler::rectf at;
    // search_next_result continues from the previous result held in `at`, so `at` must be carried
    // between the calls.
    bool found = page.search(text, at, poppler::page::search_from_top, poppler::case_insensitive);
    while (found) {
        boxes.append(QRectF(at.x(), at.y(), at.width(), at.height()));
        // Capped at the number of hits counted from the text; if poppler finds fewer, the later
        // hits stay without boxes.
        if (boxes.size() >= count) break;
        found = page.search(text, at, poppler::page::search_next_result, poppler::case_insensitive);
    }
    return boxes;
}

// The hits of one page's text, without boxes.
QList<PdfSearchHit> hitsIn(const QString& pageText, const QString& text, int page) {
    QList<PdfSearchHit> hits;
    // The next search starts after the whole match, so overlaps are not counted: "aaa" in "aaaa"
    // gives one hit at 0, then nothing from index 3.
    for (qsizetype at = pageText.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
         at = pageText.indexOf(text, at + text.size(), Qt::CaseInsensitive))
        hits.append(PdfSearchHit{page, {}});
    return hits;
}

// The engine's own route, for files the text reader cannot open: text and boxes together.
SearchChunk searchPagesWithEngine(const std::shared_ptr<PdfRenderSession>& session, const QString& text, int first) {
    SearchChunk chunk;
    QElapsedTimer clock;
    clock.start();
    int page = first;
    while (true) {
        // Locked per page and released at the end of each pass, so a drawing waiting on the mutex
        // gets in between pages.
        QMutexLocker lock(&session->mutex);
        if (session->closed || !session->document) return chunk;
        const int count = session->document->pageCount();
        if (page >= count) return chunk;
        const QString pageText = session->document->getAllText(page).text();
        for (qsizetype at = pageText.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
             at = pageText.indexOf(text, at + text.size(), Qt::CaseInsensitive)) {
            const QPdfSelection found = session->document->getSelectionAtIndex(page, int(at), int(text.size()));
            PdfSearchHit hit{page, {}};
            for (const QPolygonF& polygon : found.bounds())
                hit.rects.append(polygon.boundingRect());
            chunk.hits.append(hit);
        }
        chunk.boxedPages.append(page);
        ++page;
        // Leaving here keeps nextPage at -1, meaning the last page has been read.
        if (page >= count) return chunk;
        if (clock.elapsed() >= kSearchChunkMs) {
            chunk.nextPage = page;
            return chunk;
        }
    }
}

} // namespace

SearchChunk searchPages(const std::shared_ptr<PdfRenderSession>& session, const QString& text, int first,
                        int shown) {
    if (session->closed) return {};
    poppler::document* reader = textReader(*session);
    if (!reader) return searchPagesWithEngine(session, text, first);
    SearchChunk chunk;
    QElapsedTimer clock;
    clock.start();
    const int count = reader->pages();
    const poppler::ustring wanted = toPoppler(text);
    for (int page = first; page < count; ++page) {
        if (session->closed) return chunk;
        // The page > first test makes each chunk read at least one page, even when the clock has
        // already run out.
        if (page > first && clock.elapsed() >= kSearchChunkMs) {
            chunk.nextPage = page;
            return chunk;
        }
        const std::unique_ptr<poppler::page> read(reader->create_page(page));
        if (!read) continue;
        QList<PdfSearchHit> hits = hitsIn(fromPoppler(read->text()), text, page);
        if (hits.isEmpty()) continue;
        // Only the shown page gets its boxes now; the other pages are left out of boxedPages so
        // their boxes are asked for later.
        if (page == shown) {
            const QList<QRectF> boxes = matchBoxes(*read, wanted, int(hits.size()));
            // Hits and boxes are paired by index; any hits beyond the boxes found keep empty
            // rects.
            for (int i = 0; i < boxes.size() && i < hits.size(); ++i)
                hits[i].rects = {boxes[i]};
            chunk.boxedPages.append(page);
        }
        chunk.hits.append(hits);
    }
    return chunk;
}

QList<PageBoxes> searchBoxes(const std::shared_ptr<PdfRenderSession>& session, const QString& text,
                             const QList<std::pair<int, int>>& pages) {
    QList<PageBoxes> done;
    if (session->closed) return done;
    poppler::document* reader = textReader(*session);
    if (!reader) return done;
    const poppler::ustring wanted = toPoppler(text);
    QElapsedTimer clock;
    clock.start();
    for (const auto& [page, count] : pages) {
        // Boxing at least one page before the time check ensures each call makes progress.
        if (session->closed || (!done.isEmpty() && clock.elapsed() >= kSearchChunkMs)) break;
        // A page number past the document gets an empty box list, still appended so the caller can
        // drop the page from its queue.
        const std::unique_ptr<poppler::page> read(page < reader->pages() ? reader->create_page(page) : nullptr);
        done.append({page, read ? matchBoxes(*read, wanted, count) : QList<QRectF>()});
    }
    return done;
}

} // namespace vl
