#pragma once
// PDF composition for printing, vector content kept (qpdf, no rasterising).
//
// Every function here is plain and synchronous, reads its input into memory,
// writes its output atomically, and throws vl::AppException with a readable
// message on failure. They block: call them from a worker thread, e.g. through
// the *Async wrappers below (they run on Qt's thread pool and resume the caller):
//
//   PageInfo info = co_await getPdfInfo(file);                        // _getPdfInfo
//   co_await writeSinglePagePdfAsync(doc, page - 1, dir + "/preview_page_temp.pdf");
//   QString cropped = co_await createCroppedPdfAsync(file, landscape, w, h, dir);
//   QString paper = co_await placeOnPaperAsync(cropped, pw * 72, ph * 72, landscape, dir);
//   QString sel = co_await generateSelectedPagesPdfAsync(doc, from, to, dir);
//
// `documentsDir` is the application's documents folder; working files are
// named there with the current time in milliseconds ("cropped_<ms>.pdf", ...).

#include "core/models/document_info.h"
#include "core/pdf/print_layers.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace vl {

// The blank page drawn in place of oversize pages of a selected-pages document.
inline constexpr const char* kBlankPageAsset = ":/assets/empty.pdf";
// Pages wider or taller than this (13 inches) are not sent as they are.
inline constexpr double kMaxSelectedPagePoints = 936.0;

// What a print to one printer changes on the area's sheet, in points: the area
// moved off the sheet's corner to keep it inside the printable area, and the
// printer's scale correction about the printable area's top-left corner.
struct SheetAdjustment {
    double shiftX = 0.0, shiftY = 0.0;
    double correctionX = 1.0, correctionY = 1.0;
    double printableX = 0.0, printableY = 0.0;
};

// Size of the first page of `path` as shown: visible box, rotation and
// /UserUnit applied, in inches.
PageInfo readPageInfo(const QString& path);

// Page count of the PDF at `path`.
int readPageCount(const QString& path);

// Writes page `pageIndex` (0-based) of `sourcePath` to `outPath` as a one-page
// PDF with the same boxes, rotation, unit and content, without the content of
// the layers `layers` hides. Replaces `outPath`.
void writeSinglePagePdf(const QString& sourcePath, int pageIndex, const QString& outPath,
                        const PrintLayers& layers = {});

// Cuts the top-left widthInches × heightInches of the first page of `file`
// (as shown) into a page of exactly that size; in landscape the area is turned a
// quarter turn clockwise onto a heightInches × widthInches page, the source's
// top-left corner at the new page's top-right corner. Returns the written
// "cropped_<ms>.pdf" in documentsDir.
QString createCroppedPdf(const QString& file, bool isLandscape, double widthInches, double heightInches,
                         const QString& documentsDir);

// Puts the first page of `croppedFile` unscaled on a sheet of the paper's
// portrait size: the caller passes the oriented paper in points, which is
// swapped back in landscape. Portrait: at the sheet's top-left corner;
// landscape: at its top-right corner. Returns the written "paper_<ms>.pdf".
QString placeOnPaper(const QString& croppedFile, double paperWidthPoints, double paperHeightPoints,
                     bool isLandscape, const QString& documentsDir,
                     SheetAdjustment adjustment = {});

// Pages fromPage..toPage (1-based, inclusive) of `sourcePath` at their own
// size and rotation, pages past the end skipped; a page larger than 936 points
// either way shows the first page of `blankAssetPath` instead, when that can be
// read; the content of the layers `layers` hides is left out. Returns the
// written "selected_pages_<ms>.pdf"; a range with no page of the document in it
// is an error, not an empty file.
QString generateSelectedPagesPdf(const QString& sourcePath, int fromPage, int toPage,
                                 const QString& documentsDir,
                                 const QString& blankAssetPath = QString::fromLatin1(kBlankPageAsset),
                                 const PrintLayers& layers = {});

// The plans behind the functions above, for callers that compose further
// (the command-line tool, tiles). `source`/`cropped` are opened documents.
struct PrintPlan;
struct PlanPlacement;
class PlanDocument;
PrintPlan croppedPlan(std::shared_ptr<PlanDocument> source, bool isLandscape, double widthInches,
                      double heightInches);
PrintPlan paperPlan(std::shared_ptr<PlanDocument> cropped, double paperWidthPoints, double paperHeightPoints,
                    bool isLandscape, SheetAdjustment adjustment = {});
PrintPlan selectedPagesPlan(std::shared_ptr<PlanDocument> source, int fromPage, int toPage,
                            const QString& blankAssetPath = QString::fromLatin1(kBlankPageAsset));
// Every page of `document` on a sheet that is the paper itself (paperWidth x
// paperHeight points, as fed), placed the way the print system places a page
// with scaling off (printSystemPlacement), then scaled by (correctionX,
// correctionY) about the point (printableX, printableY) points from the
// paper's top-left corner: a run of pages corrected for one printer. The
// correction is the printer's error along the paper as it goes through, so it
// is applied after the page is turned onto the paper, never in the page's axes.
PrintPlan correctedPagesPlan(std::shared_ptr<PlanDocument> document, double correctionX, double correctionY,
                             double paperWidth, double paperHeight, double printableX, double printableY);

// Where the print system (CUPS with print-scaling=none) puts a page shown
// pageWidth x pageHeight points on paper paperWidth x paperHeight: a page of
// the other orientation turned a quarter turn counter-clockwise, then centred
// (what does not fit is cut off at the paper's edge).
PlanPlacement printSystemPlacement(int source, double pageWidth, double pageHeight, double paperWidth,
                                   double paperHeight);

// Off-thread wrappers.
QCoro::Task<PageInfo> getPdfInfo(QString path);
QCoro::Task<int> getPageCount(QString path);
QCoro::Task<void> writeSinglePagePdfAsync(QString sourcePath, int pageIndex, QString outPath,
                                          PrintLayers layers = {});
QCoro::Task<QString> createCroppedPdfAsync(QString file, bool isLandscape, double widthInches,
                                           double heightInches, QString documentsDir);
QCoro::Task<QString> placeOnPaperAsync(QString croppedFile, double paperWidthPoints, double paperHeightPoints,
                                       bool isLandscape, QString documentsDir,
                                       SheetAdjustment adjustment = {});
QCoro::Task<QString>
generateSelectedPagesPdfAsync(QString sourcePath, int fromPage, int toPage, QString documentsDir,
                              QString blankAssetPath = QString::fromLatin1(kBlankPageAsset),
                              PrintLayers layers = {});

} // namespace vl
