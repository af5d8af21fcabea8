#pragma once
// The print plan: what every print path puts on paper, as data, and the one
// function that writes it as a PDF. A plan names source pages, and for each
// sheet of the output either one source page copied as it is, or a sheet of a
// given size on which regions of source pages are placed (each source page is
// a form XObject; a sheet that shows only part of it draws a form of the
// page's objects that reach that part, shared by the sheets that show the
// same objects) with marks drawn around them. The area print, the run of pages, the viewer's one-page copy
// and tiles all build a plan and call composePrintPlan(), so whatever the
// composition learns (annotations flattened, content filters, scale
// correction) holds for every path at once.
//
//   PrintPlan plan;
//   int src = plan.addSource(PlanDocument::open(path), 0);
//   PlanSheet& sheet = plan.addSheet(612, 792);
//   sheet.placements.push_back({.source = src, .region = {0, 0, 300, 400}, .x = 18, .y = 18, .clip = true});
//   composePrintPlan(plan, outPath);
//
// Everything is in points in "display space": origin at the shown top-left
// corner of a page or sheet, x to the right, y downward, /Rotate, the visible
// box and /UserUnit already applied (see page_geometry.h).

#include "core/pdf/page_geometry.h"
#include "core/pdf/pdf_file.h"

#include <QString>

#include <qpdf/QPDF.hh>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl {

// A PDF read whole into memory; the bytes outlive the parser that points into them.
// Composition changes the parsed document (annotations flattened, inherited
// attributes pushed down), never the file.
class PlanDocument {
public:
    // Throws AppException ("Cannot read ...", "... is not a readable PDF document").
    static std::shared_ptr<PlanDocument> open(const QString& path);

    const QString& path() const { return _path; }
    QPDF& pdf() { return _kept->pdf(); }
    const std::vector<QPDFPageObjectHelper>& pages() const { return _pages; }
    int pageCount() const { return int(_pages.size()); }
    QPDFPageObjectHelper page(int index) const;

private:
    QString _path;
    std::shared_ptr<KeptPdf> _kept;
    std::vector<QPDFPageObjectHelper> _pages;
};

struct PlanRect {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool operator==(const PlanRect&) const = default;
};

struct PlanSource {
    std::shared_ptr<PlanDocument> document;
    int pageIndex = 0; // 0-based
    PageGeometry geometry;
};

// A region of a source page put on a sheet at true size.
struct PlanPlacement {
    int source = 0;  // index into PrintPlan::sources
    PlanRect region; // in the source page's display space
    // Where the region's top-left corner lands, from the sheet's top-left.
    double x = 0, y = 0;
    // A quarter turn clockwise: the region's top-left corner lands at (x, y)
    // and its top edge runs down from there, so the region fills the box
    // (x - region.height, y, region.height, region.width).
    bool turned = false;
    // A quarter turn counter-clockwise, the way the print system turns a page
    // of the other orientation: the region's top-left corner lands at (x, y)
    // and its top edge runs up from there, so the region fills the box
    // (x, y - region.width, region.height, region.width). Ignored when `turned`.
    bool turnedBack = false;
    // Draw only the region; otherwise the whole page is drawn and the sheet's
    // edge is the only limit.
    bool clip = false;
};

// A mark on a sheet, in the sheet's display space, black.
struct PlanMark {
    enum class Kind { Line, Text };
    Kind kind = Kind::Line;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // a line's ends; a text's baseline start is (x1, y1)
    double lineWidth = 0.5;                // points
    double grey = 0.0;                     // 0 black .. 1 white
    double fontSize = 8.0;                 // Helvetica, points
    std::string text;                      // ASCII
};

struct PlanSheet {
    double width = 0, height = 0; // points
    // The sheet is this source page copied as it is (boxes, rotation, unit,
    // content); placements and marks are then ignored.
    std::optional<int> asIs;
    // The sheet takes this page's boxes, /Rotate and /UserUnit (a stand-in
    // drawn in the place of a source page); otherwise it is a plain
    // width x height page.
    std::optional<PageGeometry> frame;
    std::vector<PlanPlacement> placements;
    std::vector<PlanMark> marks;
    // Top-left corner of the printer's printable area on this sheet: the fixed
    // point of a scale correction.
    double printableX = 0, printableY = 0;
};

// Printer scale correction: every sheet's drawing scaled by (sx, sy) about
// its printable area's top-left corner. 1, 1 leaves every byte as it was.
struct ScaleCorrection {
    double sx = 1.0, sy = 1.0;
    bool isIdentity() const { return sx == 1.0 && sy == 1.0; }
};

struct PrintPlan {
    std::vector<PlanSource> sources;
    std::vector<PlanSheet> sheets;
    // Called once per source page that the plan draws, before its annotations
    // are flattened and before the page is copied or becomes its shared form:
    // the place to take content away from a page (hidden optional content,
    // see PrintLayers::applyTo) for every path at once.
    std::function<void(QPDF& pdf, QPDFPageObjectHelper& page)> pageFilter;
    ScaleCorrection correction;
    // Flatten annotations' print appearances into the pages (what the preview shows).
    bool flattenAnnotations = true;
    // A sheet that shows only part of a page carries only the page's objects
    // that reach that part (core/pdf/sheet_content.h); sheets showing the same
    // objects share one form. Off, every sheet draws the whole page's form.
    bool sheetContentOnly = true;
    // The output's PDF version is at least this document's.
    std::shared_ptr<PlanDocument> versionOf;

    // Adds a source page (its geometry read now); returns its index.
    int addSource(std::shared_ptr<PlanDocument> document, int pageIndex);
    PlanSheet& addSheet(double width, double height);
};

// Writes the plan's sheets, in order, to `outPath` (replaced atomically).
// Throws AppException; on failure `outPath` is left as it was.
void composePrintPlan(PrintPlan& plan, const QString& outPath);

// Runs `fn`, turning parser and writer failures into the application's own.
template <typename Fn> auto guardedPdf(Fn&& fn) -> decltype(fn());

} // namespace vl

#include "core/common/app_exception.h"

namespace vl {
template <typename Fn> auto guardedPdf(Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("PDF error: %1").arg(QString::fromUtf8(e.what())));
    }
}
} // namespace vl
