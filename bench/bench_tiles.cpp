// Tiled printing timings, compared with qpdf and mutool by bench/tiles.sh.
// Sub-commands (the page is page 1 of the file):
//   compose <in.pdf> <out.pdf> <runs> [all] [whole]
//                                       the first 20 sheets of Letter tiles (all of them with
//                                       `all`) written as one PDF; `whole`: every sheet draws
//                                       the whole page, as before sheets carried their own content
//   preview <in.pdf> <runs>             what the tiled screen does before it shows the grid: the
//                                       page composed as it prints, its coarse picture (first_ms),
//                                       then the sharp one with the layout and the empty sheets
//   ink <in.pdf> <runs>                 empty-sheet detection of 20 sheets, image made once
//   grid <runs>                         the tiled screen's relayout at the sheet limit (2,000 sheets:
//                                       grid, ink and hand choices), and the refusal of a larger one
// Each timing line: "<name> ms_per_run=<x> bytes=<size> sheets=<n>".

#include "core/common/console.h"
#include "core/pdf/page_pictures.h"
#include "core/pdf/print_plan.h"
#include "core/printing/tile_layout.h"
#include "core/printing/tiled_job.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

using namespace vl;

namespace {

TileLayout twentySheets(double w, double h, bool all = false) {
    TileLayout layout = layoutTiles(w, h, {});
    for (size_t i = 0; i < layout.sheets.size(); ++i)
        layout.sheets[i].enabled = all || i < 20;
    return layout;
}

PageGeometry firstPage(const QString& file) {
    return pageGeometry(PlanDocument::open(file)->page(0));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setConsoleSink([](const QString&) {});
    const QStringList a = app.arguments();
    if (a.size() >= 3 && a[1] == u"grid") {
        const int runs = a[2].toInt();
        // Letter with quarter-inch margins: 40 x 50 sheets exactly.
        const double w = 540 + 39 * 504.0, h = 720 + 49 * 684.0;
        QImage image(724, 1024, QImage::Format_RGB32);
        image.fill(Qt::white);
        TileOptions options;
        options.orientation = TileOrientation::Portrait;
        QElapsedTimer t;
        t.start();
        int sheets = 0;
        for (int i = 0; i < runs; ++i)
            sheets = int(layTiledJob(w, h, options, image, {{QStringLiteral("B2"), true}}).layout.sheets.size());
        const double gridMs = t.nsecsElapsed() / 1e6 / runs;
        t.restart();
        int refused = 0;
        for (int i = 0; i < runs; ++i) {
            try {
                layoutTiles(14.4e6, 14.4e6, options);
            } catch (const std::exception&) {
                ++refused;
            }
        }
        std::printf("grid ms_per_run=%.3f sheets=%d refuse_ms_per_run=%.4f refused=%d\n", gridMs, sheets,
                    t.nsecsElapsed() / 1e6 / runs, refused);
        return 0;
    }
    if (a.size() >= 5 && a[1] == u"compose") {
        const int runs = a[4].toInt();
        const bool all = a.mid(5).contains(QStringLiteral("all"));
        const bool whole = a.mid(5).contains(QStringLiteral("whole"));
        QElapsedTimer t;
        t.start();
        int sheets = 0;
        for (int i = 0; i < runs; ++i) {
            // Everything the print path does: read the file, lay out, compose, write.
            std::shared_ptr<PlanDocument> doc = PlanDocument::open(a[2]);
            const PageGeometry g = pageGeometry(doc->page(0));
            PrintPlan plan = tilesPlan(doc, 0, twentySheets(g.widthPoints(), g.heightPoints(), all));
            plan.sheetContentOnly = !whole;
            sheets = int(plan.sheets.size());
            composePrintPlan(plan, a[3]);
        }
        std::printf("compose ms_per_run=%.3f bytes=%lld sheets=%d\n", t.nsecsElapsed() / 1e6 / runs,
                    QFileInfo(a[3]).size(), sheets);
        return 0;
    }
    if (a.size() >= 4 && a[1] == u"preview") {
        const int runs = a[3].toInt();
        QElapsedTimer t;
        qint64 firstNs = 0, allNs = 0;
        int on = 0;
        for (int i = 0; i < runs; ++i) {
            t.start();
            const PageGeometry g = firstPage(a[2]);
            const auto printed = PrintedPagePictures::compose(a[2], 0, {});
            const QImage coarse = printed->draw(kTileCoarseLongSide);
            firstNs += t.nsecsElapsed();
            const QImage image = printed->draw(kTileInkLongSide, PagePictures::Edges::Hard);
            const TiledJobLayout laid = layTiledJob(g.widthPoints(), g.heightPoints(), {}, image);
            on = int(std::count(laid.ink.begin(), laid.ink.end(), true));
            allNs += t.nsecsElapsed();
            if (coarse.isNull() || image.isNull()) return 1;
        }
        std::printf("preview ms_per_run=%.3f first_ms=%.3f bytes=0 sheets=%d\n", allNs / 1e6 / runs,
                    firstNs / 1e6 / runs, on);
        return 0;
    }
    if (a.size() >= 4 && a[1] == u"ink") {
        const int runs = a[3].toInt();
        const PageGeometry g = firstPage(a[2]);
        const QImage image = renderPageImage(a[2], 0, kTileInkLongSide);
        const TileLayout layout = twentySheets(g.widthPoints(), g.heightPoints());
        TileLayout twenty = layout;
        twenty.sheets.resize(std::min<size_t>(20, twenty.sheets.size()));
        QElapsedTimer t;
        t.start();
        int on = 0;
        for (int i = 0; i < runs; ++i) {
            const std::vector<bool> ink = sheetsWithInk(image, g.widthPoints(), g.heightPoints(), twenty);
            on = int(std::count(ink.begin(), ink.end(), true));
        }
        std::printf("ink ms_per_run=%.3f bytes=0 sheets=%d\n", t.nsecsElapsed() / 1e6 / runs, on);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_tiles compose IN OUT RUNS [all] [whole] | preview IN RUNS | ink IN RUNS\n");
    return 2;
}
