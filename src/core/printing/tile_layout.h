#pragma once
// Tiles: a large page (or a rectangle of it) cut into sheets of home paper at
// true size. layoutTiles() decides the grid; tilesPlan() turns the chosen
// sheets into a print plan (core/pdf/print_plan.h) with cut lines, alignment
// marks and labels outside each sheet's content window; sheetsWithInk() tells
// which sheets would print something, from a small rendering of the page.
//
//   TileOptions o{.paperWidth = 612, .paperHeight = 792};        // Letter, margins 0.25 in
//   TileLayout layout = layoutTiles(pageWidthPt, pageHeightPt, o);
//   PrintPlan plan = tilesPlan(document, pageIndex, layout);     // enabled sheets only
//   composePrintPlan(plan, out);
//
// Lengths are points; page positions are in the page's display space (from
// the shown top-left corner, y down), sheet positions from the sheet's top-left.

#include "core/pdf/print_plan.h"
#include "core/printing/print_service.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vl {

enum class TileOrientation { Auto, Portrait, Landscape };

inline constexpr double kDefaultTileOverlap = 36.0; // 0.5 in
inline constexpr double kMaxTileOverlap = 144.0;    // 2 in
// Room between the printable area and the content window for cut lines,
// alignment marks and labels.
inline constexpr double kTileMarkBand = 18.0;
// Long side, in pixels, of the rendering that finds empty sheets (and that the
// tiled screen shows): about 22 dpi on an A0 sheet, where a hairline still
// leaves grey pixels.
inline constexpr int kTileInkLongSide = 1024;
// Long side of the tiled screen's first, coarse picture, shown while the sharp
// one (which decides the empty sheets) is drawn.
inline constexpr int kTileCoarseLongSide = 256;
// The most sheets one tiling may have: enough for any real pattern (an A0
// sheet takes 20 Letter sheets), small enough to lay out at once.
inline constexpr int kMaxTileSheets = 2000;

struct TileOptions {
    double paperWidth = 612.0; // the paper as fed, points
    double paperHeight = 792.0;
    TileOrientation orientation = TileOrientation::Auto;
    double overlap = kDefaultTileOverlap;
    PrintableMargins margins = kDefaultPrintableMargins; // on the paper as fed
    std::optional<PlanRect> region;                      // whole visible page when empty
};

struct TileSheet {
    int row = 1, column = 1; // 1-based
    QString label;           // "B3": row letter, column number
    PlanRect region;         // on the page
    double offsetX = 0, offsetY = 0; // where the region's top-left corner lands on the sheet
    bool enabled = true;
};

struct TileLayout {
    double paperWidth = 0, paperHeight = 0;
    bool landscape = false; // regions are placed a quarter turn clockwise
    double overlap = 0;
    PrintableMargins margins;
    PlanRect window; // the content window on the sheet
    PlanRect area;   // what is tiled, on the page
    int rows = 0, columns = 0;
    std::vector<TileSheet> sheets; // row by row
    // The area fits on one sheet: printed as one, and the screen says so.
    bool fitsOneSheet() const { return sheets.size() == 1; }
    int enabledCount() const;
};

// The grid for a page of pageWidth x pageHeight points. Throws AppException
// with the message to show for an overlap outside 0..2 in, a region outside
// the page or empty, margins that leave no room, a non-positive size, or a
// grid of more than kMaxTileSheets sheets (refused before any is made).
TileLayout layoutTiles(double pageWidth, double pageHeight, const TileOptions& options);

// "A".."Z", "AA".. for row 1, 2, ...
QString tileRowLetters(int row);

// The enabled sheets of `layout` for page `pageIndex` of `document`, each
// with its marks and "sheet k of n" (n = enabled sheets). Throws when none is enabled.
PrintPlan tilesPlan(std::shared_ptr<PlanDocument> document, int pageIndex, const TileLayout& layout);

// For each sheet of `layout`: does its region hold ink on `page`, a rendering
// of the whole visible page (any resolution; near-white counts as paper)?
std::vector<bool> sheetsWithInk(const QImage& page, double pageWidth, double pageHeight,
                                const TileLayout& layout);

// A rendering of page `pageIndex` of `path` (as shown) whose longer side is
// `longSide` pixels, on white; a null image when the page cannot be drawn.
// Blocks: call it off the UI thread.
QImage renderPageImage(const QString& path, int pageIndex, int longSide);

// The layout as JSON: paper, overlap, margins and every sheet in `sheets`
// (each region in inches from the page's top-left, its offset in points).
QByteArray tileLayoutJson(const TileLayout& layout, bool enabledOnly);

} // namespace vl
