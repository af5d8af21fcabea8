#include "ui/components/page_view/render_session.h"

#include "core/pdf/decode_limit.h"
#include "core/pdf/print_plan.h"

#include "ui/components/page_view/paper_white.h"
#include "ui/components/page_view/tile_grid.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPdfDocumentRenderOptions>

#include <poppler/cpp/poppler-document.h>

#include <algorithm>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vl {
namespace {

// Processor time of the calling thread, in milliseconds: how heavy a page is,
// whatever else the machine is doing meanwhile.
qint64 threadCpuMs() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0) return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
    static QElapsedTimer wall;
    if (!wall.isValid()) wall.start();
    return wall.elapsed();
}

// Hands the memory freed by a closed document back to the system. The engine
// draws on the shared workers, each with its own allocator arena, and freed
// pages there stay counted against the application until trimmed.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

PdfRenderSession::PdfRenderSession() = default;
PdfRenderSession::~PdfRenderSession() = default;

QString PdfRenderSession::refusalOf(int page) {
    auto known = refusals.find(page);
    if (known != refusals.end()) return known->second;
    QString refusal;
    try {
        if (!checker) checker = PlanDocument::open(path);
        checkPageDecodedSize(checker->page(page));
    } catch (const DecodeLimitError& e) {
        refusal = e.shownMessage();
    } catch (const std::exception&) {
        // What qpdf cannot read is left to the engine, as before.
    }
    refusals[page] = refusal;
    return refusal;
}

void PdfRenderSession::beforeDrawing(int page) {
    if (pagesDrawn.count(page) != 0) return;
    if (int(pagesDrawn.size()) >= kPagesPerDocument && document) {
        pagesDrawn.clear();
        // The new one is opened before the old one goes, so the engine itself stays loaded.
        auto fresh = std::make_unique<QPdfDocument>();
        fresh->moveToThread(nullptr);
        if (fresh->load(path) == QPdfDocument::Error::None && fresh->pageCount() == document->pageCount()) {
            document = std::move(fresh);
            releaseFreedMemory();
        }
    }
    pagesDrawn.insert(page);
}

// Draws `region` (device pixels, on the tile grid) of a page at `deviceScale`
// in one engine call, on white, and cuts it into tiles. An empty region means
// "the top-left `guess` of the page" (the first screenful, before the view knows
// its own size).
DrawnTiles drawRegion(PdfRenderSession& session, int page, qreal deviceScale, QRect region, QSize guess,
                      int generation) {
    DrawnTiles result;
    QMutexLocker lock(&session.mutex);
    if (session.closed || !session.document || (generation >= 0 && session.generation != generation)) {
        result.skipped = true;
        return result;
    }
    const qint64 startCpu = threadCpuMs();
    result.points = session.document->pagePointSize(page);
    if (result.points.isEmpty()) return result;
    const QSize pageDevice = pageDeviceSize(result.points, deviceScale);
    const int T = kTileSize;
    if (region.isEmpty()) {
        const int w = std::min(pageDevice.width(), guess.width());
        const int h = std::min(pageDevice.height(), guess.height());
        region = QRect(0, 0, (w + T - 1) / T * T, (h + T - 1) / T * T);
    }
    region = region.intersected(QRect(QPoint(0, 0), pageDevice));
    result.region = region;
    if (region.isEmpty()) return result;
    result.refused = session.refusalOf(page);
    if (!result.refused.isEmpty()) return result;
    session.beforeDrawing(page);
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    options.setScaledSize(pageDevice);
    // The engine's scale for a clip is (clip width - 1) / image width: a clip
    // one pixel wider and taller than the image gives exactly the scale asked
    // for (otherwise tiles far from the page's origin land a few pixels off).
    options.setScaledClipRect(QRect(region.topLeft(), region.size() + QSize(1, 1)));
    QImage drawn = session.document->render(page, region.size(), options);
    lock.unlock();
    result.elapsedMs = threadCpuMs() - startCpu;
    if (drawn.isNull()) return result;
    // Laid on white where the engine drew it, and cut into tiles that share
    // those pixels: no copy, and no fresh memory for the system to hand out.
    layOnWhite(drawn);
    result.imageBytes = drawn.sizeInBytes();
    for (int y = region.top() / T * T; y <= region.bottom(); y += T)
        for (int x = region.left() / T * T; x <= region.right(); x += T) {
            const QRect tile = QRect(x, y, T, T).intersected(region);
            result.tiles.append({x / T, y / T, sharedPart(drawn, tile.translated(-region.topLeft()))});
        }
    return result;
}

// Opens the file, reports it, and goes straight on to draw the first screenful
// without waiting for the UI thread in between.
void openDocument(QPromise<OpenResult>& promise, const std::shared_ptr<PdfRenderSession>& session,
                  const QString& path, int firstPage, qreal firstDeviceScale, QSize firstGuess) {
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
    drawn.drawnPage = firstPage < opened.pageCount ? firstPage : 0;
    drawn.deviceScale = firstDeviceScale;
    drawn.drawn = drawRegion(*session, drawn.drawnPage, firstDeviceScale, QRect(), firstGuess, -1);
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

} // namespace vl
