/*
 * Builds print plans (sources, sheets and the placements on them) for the print screens' PDFs and
 * composes each plan to a file: one page alone, a cropped area, that area placed on paper, a range
 * of selected pages, and every page placed and corrected for one printer. Each writing function
 * runs inside guardedPdf: it opens its input as a PlanDocument, builds the plan with the matching
 * *Plan function, lets the layers act on the plan where given, then hands it to composePrintPlan.
 * The *Plan functions only build, so callers that compose further can reuse them. The coroutine
 * wrappers at the end copy their arguments into a lambda and run the synchronous function through
 * runOffThread.
 */
#include "core/pdf/pdf_compose.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/number_format.h"
#include "core/common/run_off_thread.h"
#include "core/pdf/page_geometry.h"
#include "core/pdf/print_plan.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>

namespace vl {
namespace {

// The name carries the clock in milliseconds since the epoch: with prefix "cropped_" and a clock
// reading of 1234 ms it is cropped_1234.pdf in documentsDir.
QString workingFile(const QString& documentsDir, const QString& prefix) {
    return QDir(documentsDir)
        .filePath(prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".pdf"));
}

// The isfinite test comes first because a NaN fails every comparison, so `value <= 0` alone would
// let it through; zero, negatives and infinities are refused as well. The message names the
// quantity, e.g. "The paper width must be a positive number".
void requireSize(double value, const char* what) {
    if (!std::isfinite(value) || value <= 0)
        throw AppException(QStringLiteral("The %1 must be a positive number").arg(QLatin1String(what)));
}

// An empty document is refused here, so callers that go on to read page 0 or add page 0 as a
// source always have a first page.
std::shared_ptr<PlanDocument> openWithPages(const QString& path) {
    std::shared_ptr<PlanDocument> doc = PlanDocument::open(path);
    if (doc->pageCount() == 0) throw AppException(QStringLiteral("%1 has no pages").arg(path));
    return doc;
}

} // namespace

// Points become inches at 72 per inch: a first page shown 612 x 792 points gives 8.5 x 11.
PageInfo readPageInfo(const QString& path) {
    return guardedPdf([&] {
        const PageGeometry g = pageGeometry(openWithPages(path)->page(0));
        return PageInfo{g.widthPoints() / 72.0, g.heightPoints() / 72.0};
    });
}

// Unlike readPageInfo, a document with no pages is not an error here; its count is returned as it
// is.
int readPageCount(const QString& path) {
    return guardedPdf([&] { return PlanDocument::open(path)->pageCount(); });
}

void writeSinglePagePdf(const QString& sourcePath, int pageIndex, const QString& outPath,
                        const PrintLayers& layers) {
    guardedPdf([&] {
        std::shared_ptr<PlanDocument> src = PlanDocument::open(sourcePath);
        // The copy keeps the page's own boxes, /Rotate and /UserUnit, so it is
        // exactly the page the viewer showed; inherited values come along and
        // resources the page does not use stay behind.
        PrintPlan plan;
        const int source = plan.addSource(src, pageIndex);
        // The sheet takes the page's shown size and carries the source page as it is (asIs)
        // instead of through a placement.
        plan.addSheet(plan.sources[0].geometry.widthPoints(), plan.sources[0].geometry.heightPoints()).asIs =
            source;
        // The layers act on the finished plan before it is composed, so the content of the hidden
        // layers is left out of the written page.
        layers.applyTo(plan, src);
        composePrintPlan(plan, outPath);
    });
}

PrintPlan croppedPlan(std::shared_ptr<PlanDocument> source, bool isLandscape, double widthInches,
                      double heightInches) {
    requireSize(widthInches, "printing area width");
    requireSize(heightInches, "printing area height");
    // The region is the top-left w x h points of the shown source page. Example: 4 x 6 inches in
    // landscape gives w = 288 and h = 432, so the sheet is 432 x 288 and the turned region is
    // placed at x = 432, y = 0, the sheet's top-right corner.
    const double w = widthInches * 72.0, h = heightInches * 72.0;
    const double pageW = isLandscape ? h : w, pageH = isLandscape ? w : h;
    PrintPlan plan;
    const int src = plan.addSource(std::move(source), 0);
    // Landscape: a quarter turn clockwise about the new page's top-right
    // corner, so a shown point (x, y) lands at (pageW - y, x).
    plan.addSheet(pageW, pageH)
        .placements.push_back({.source = src,
                               .region = {0, 0, w, h},
                               .x = isLandscape ? pageW : 0.0,
                               .y = 0,
                               .turned = isLandscape});
    return plan;
}

QString createCroppedPdf(const QString& file, bool isLandscape, double widthInches, double heightInches,
                         const QString& documentsDir) {
    return guardedPdf([&] {
        // The sizes are checked before the log line and before the file is opened; croppedPlan
        // checks them again for callers that build the plan alone.
        requireSize(widthInches, "printing area width");
        requireSize(heightInches, "printing area height");
        const double w = widthInches * 72.0, h = heightInches * 72.0;
        const double pageW = isLandscape ? h : w, pageH = isLandscape ? w : h;
        consoleLine(QStringLiteral("CROPPED PDF: widthInches=") + yellow(formatReal(widthInches)) +
                    QStringLiteral(", heightInches=") + yellow(formatReal(heightInches)) +
                    QStringLiteral(", widthPoints=") + yellow(formatReal(pageW)) +
                    QStringLiteral(", heightPoints=") + yellow(formatReal(pageH)) +
                    QStringLiteral(", isLandscape=") +
                    (isLandscape ? QStringLiteral("true") : QStringLiteral("false")));
        // openWithPages refuses a document without pages before the plan takes its page 0.
        PrintPlan plan = croppedPlan(openWithPages(file), isLandscape, widthInches, heightInches);
        const QString path = workingFile(documentsDir, QStringLiteral("cropped_"));
        composePrintPlan(plan, path);
        return path;
    });
}

PrintPlan paperPlan(std::shared_ptr<PlanDocument> cropped, double paperWidthPoints, double paperHeightPoints,
                    bool isLandscape, SheetAdjustment adjustment) {
    requireSize(paperWidthPoints, "paper width");
    requireSize(paperHeightPoints, "paper height");
    PrintPlan plan;
    const int src = plan.addSource(std::move(cropped), 0);
    const PageGeometry& g = plan.sources[0].geometry;
    const double cw = g.widthPoints(), ch = g.heightPoints();
    // The caller passes the oriented paper; the sheet is always its portrait size.
    const double sheetW = isLandscape ? paperHeightPoints : paperWidthPoints;
    const double sheetH = isLandscape ? paperWidthPoints : paperHeightPoints;
    PlanSheet& sheet = plan.addSheet(sheetW, sheetH);
    // In landscape the cropped page sits against the sheet's right edge: a 432 x 288 page on a
    // 612-wide sheet lands at x = 612 - 432 = 180, plus shiftX; portrait starts at x = 0. The page
    // is never scaled.
    sheet.placements.push_back({.source = src,
                                .region = {0, 0, cw, ch},
                                .x = (isLandscape ? sheetW - cw : 0.0) + adjustment.shiftX,
                                .y = adjustment.shiftY});
    // The printable origin is kept per sheet and the scale correction once for the plan; the
    // correction is taken about that origin.
    sheet.printableX = adjustment.printableX;
    sheet.printableY = adjustment.printableY;
    plan.correction = {adjustment.correctionX, adjustment.correctionY};
    return plan;
}

QString placeOnPaper(const QString& croppedFile, double paperWidthPoints, double paperHeightPoints,
                     bool isLandscape, const QString& documentsDir, SheetAdjustment adjustment) {
    return guardedPdf([&] {
        requireSize(paperWidthPoints, "paper width");
        requireSize(paperHeightPoints, "paper height");
        PrintPlan plan =
            paperPlan(openWithPages(croppedFile), paperWidthPoints, paperHeightPoints, isLandscape, adjustment);
        // paperPlan always builds exactly one sheet with one placement, so front() reads back the
        // sizes and offset that are composed, for the log lines.
        const PlanSheet& sheet = plan.sheets.front();
        const PlanPlacement& placed = sheet.placements.front();
        const double cw = placed.region.width, ch = placed.region.height;
        consoleLine(QStringLiteral("placeOnPaper: paperWidth=") + formatReal(sheet.width) +
                    QStringLiteral(", paperHeight=") + formatReal(sheet.height) +
                    QStringLiteral(", croppedPdfSize=") + formatReal(cw) + QStringLiteral("x") +
                    formatReal(ch));
        const QString path = workingFile(documentsDir, QStringLiteral("paper_"));
        composePrintPlan(plan, path);
        consoleLine(QStringLiteral("Placed cropped PDF of size ") + yellow(formatReal(cw)) +
                    QStringLiteral(" x ") + yellow(formatReal(ch)) + QStringLiteral(" on paper size ") +
                    yellow(formatReal(sheet.width)) + QStringLiteral(" x ") + yellow(formatReal(sheet.height)) +
                    QStringLiteral(" at offset (") + yellow(formatReal(placed.x)) + QStringLiteral(", ") +
                    yellow(formatReal(placed.y)) + QStringLiteral(")"));
        return path;
    });
}

PrintPlan selectedPagesPlan(std::shared_ptr<PlanDocument> src, int fromPage, int toPage,
                            const QString& blankAssetPath) {
    // A blank asset that cannot be opened, or has no pages, leaves `blank` null; oversize pages
    // are then sent as they are instead of failing the whole document.
    std::shared_ptr<PlanDocument> blank;
    try {
        blank = PlanDocument::open(blankAssetPath);
        if (blank->pageCount() == 0) blank.reset();
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Failed to load empty page asset: ") + failureText(e));
    }
    PrintPlan plan;
    plan.versionOf = src;
    int blankSource = -1; // added on first use
    const long long count = src->pageCount();
    // fromPage is 1-based and toPage inclusive, so i runs from fromPage - 1 up to toPage - 1,
    // clamped at 0 and at the page count; the cast comes before the subtraction so a very small
    // fromPage cannot overflow an int. Example: pages 3 to 5 of a 4-page document give indices 2
    // and 3.
    for (long long i = std::max(0LL, static_cast<long long>(fromPage) - 1); i < toPage && i < count; ++i) {
        const int source = plan.addSource(src, int(i));
        const PageGeometry g = plan.sources[size_t(source)].geometry;
        // Either side over 936 points counts: a 612 x 1008 page (8.5 x 14 inches) is oversize
        // because 1008 > 936.
        const bool oversize =
            g.widthPoints() > kMaxSelectedPagePoints || g.heightPoints() > kMaxSelectedPagePoints;
        if (oversize && blank) {
            // The blank becomes a source only on the first oversize page; later oversize pages
            // reuse that index.
            if (blankSource < 0) blankSource = plan.addSource(blank, 0);
            // Same boxes, rotation and unit as the source page; the blank page at
            // its own size from the shown top-left corner.
            const PageGeometry& bg = plan.sources[size_t(blankSource)].geometry;
            PlanSheet& sheet = plan.addSheet(g.widthPoints(), g.heightPoints());
            sheet.frame = g;
            sheet.placements.push_back(
                {.source = blankSource, .region = {0, 0, bg.widthPoints(), bg.heightPoints()}});
        } else {
            plan.addSheet(g.widthPoints(), g.heightPoints()).asIs = source;
        }
    }
    return plan;
}

PlanPlacement printSystemPlacement(int source, double pageWidth, double pageHeight, double paperWidth,
                                   double paperHeight) {
    PlanPlacement p;
    p.source = source;
    p.region = {0, 0, pageWidth, pageHeight};
    // A square page or paper counts as portrait, as the print system counts it.
    const bool pageLandscape = pageWidth > pageHeight, paperLandscape = paperWidth > paperHeight;
    // Example: a 792 x 612 page on 612 x 792 paper is turned back at x = (612 - 612) / 2 = 0 and y
    // = (792 - 792) / 2 + 792 = 792, the paper's bottom-left corner; a 612 x 792 page on the same
    // paper goes at (0, 0).
    if (pageLandscape != paperLandscape) {
        // Turned back a quarter: the page's top-left corner ends at the bottom-left
        // of the centred box it fills (pageHeight wide, pageWidth tall).
        p.turnedBack = true;
        p.x = (paperWidth - pageHeight) / 2.0;
        p.y = (paperHeight - pageWidth) / 2.0 + pageWidth;
    } else {
        p.x = (paperWidth - pageWidth) / 2.0;
        p.y = (paperHeight - pageHeight) / 2.0;
    }
    return p;
}

PrintPlan correctedPagesPlan(std::shared_ptr<PlanDocument> document, double correctionX, double correctionY,
                             double paperWidth, double paperHeight, double printableX, double printableY) {
    requireSize(paperWidth, "paper width");
    requireSize(paperHeight, "paper height");
    PrintPlan plan;
    plan.versionOf = document;
    plan.correction = {correctionX, correctionY};
    // Every page gets its own sheet of the full paper size, whatever its orientation, and every
    // sheet shares the same printable origin and the plan's one correction. A document with no
    // pages gives a plan with no sheets; nothing here refuses it.
    for (int i = 0; i < document->pageCount(); ++i) {
        const int source = plan.addSource(document, i);
        const PageGeometry& g = plan.sources[size_t(source)].geometry;
        PlanSheet& sheet = plan.addSheet(paperWidth, paperHeight);
        sheet.placements.push_back(
            printSystemPlacement(source, g.widthPoints(), g.heightPoints(), paperWidth, paperHeight));
        sheet.printableX = printableX;
        sheet.printableY = printableY;
    }
    return plan;
}

QString generateSelectedPagesPdf(const QString& sourcePath, int fromPage, int toPage,
                                 const QString& documentsDir, const QString& blankAssetPath,
                                 const PrintLayers& layers) {
    return guardedPdf([&] {
        consoleLine(QStringLiteral("Generating PDF for pages %1 to %2").arg(fromPage).arg(toPage));
        std::shared_ptr<PlanDocument> src = PlanDocument::open(sourcePath);
        PrintPlan plan = selectedPagesPlan(src, fromPage, toPage, blankAssetPath);
        layers.applyTo(plan, src);
        // A document without a page would look valid and print nothing.
        if (plan.sheets.empty())
            throw AppException(QStringLiteral("Pages %1 to %2 are not in the document (%3 pages)")
                                   .arg(fromPage)
                                   .arg(toPage)
                                   .arg(src->pageCount()));
        const QString path = workingFile(documentsDir, QStringLiteral("selected_pages_"));
        composePrintPlan(plan, path);
        return path;
    });
}

// Each wrapper binds its work and task to locals before awaiting (g++ 12
// mishandles temporaries built inside a co_await expression).
QCoro::Task<PageInfo> getPdfInfo(QString path) {
    // The path is captured by value, so the work owns what it reads on the worker while the
    // coroutine is suspended.
    auto work = [path] { return readPageInfo(path); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<int> getPageCount(QString path) {
    auto work = [path] { return readPageCount(path); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<void> writeSinglePagePdfAsync(QString sourcePath, int pageIndex, QString outPath,
                                          PrintLayers layers) {
    // The paths and the layers are copied into the work along with the page index, for the same
    // reason.
    auto work = [sourcePath, pageIndex, outPath, layers] {
        writeSinglePagePdf(sourcePath, pageIndex, outPath, layers);
    };
    auto task = runOffThread(std::move(work));
    co_await task;
}

QCoro::Task<QString> createCroppedPdfAsync(QString file, bool isLandscape, double widthInches,
                                           double heightInches, QString documentsDir) {
    auto work = [=] { return createCroppedPdf(file, isLandscape, widthInches, heightInches, documentsDir); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<QString> placeOnPaperAsync(QString croppedFile, double paperWidthPoints, double paperHeightPoints,
                                       bool isLandscape, QString documentsDir, SheetAdjustment adjustment) {
    auto work = [=] {
        return placeOnPaper(croppedFile, paperWidthPoints, paperHeightPoints, isLandscape, documentsDir,
                            adjustment);
    };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<QString> generateSelectedPagesPdfAsync(QString sourcePath, int fromPage, int toPage,
                                                   QString documentsDir, QString blankAssetPath,
                                                   PrintLayers layers) {
    auto work = [=] {
        return generateSelectedPagesPdf(sourcePath, fromPage, toPage, documentsDir, blankAssetPath, layers);
    };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

} // namespace vl
