#pragma once
// A tiled job from choices to sheets, in one place for the tiled print screen,
// the print jobs and the command-line tool: the grid with each sheet switched
// on or off (one sheet always prints; otherwise a hand choice, else whether
// its region holds ink), and the plan that prints the enabled sheets with the
// chosen layers and the printer's correction.
//
//   TileLayout layout = layTiledJob(pageW, pageH, options, ink, byHand);   // off the UI thread
//   PrintPlan plan = tiledJobPlan(document, pageIndex, layout, layers, {1.01, 0.99});
//   composePrintPlan(plan, out);

#include "core/pdf/print_layers.h"
#include "core/pdf/print_plan.h"
#include "core/printing/tile_layout.h"

#include <QImage>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vl {

// The sheets' on/off state after a (re)layout.
struct TiledJobLayout {
    TileLayout layout;
    std::vector<bool> ink; // per sheet; all true while the page image is not known
};

// Lays the grid out (layoutTiles, throws its messages) and switches each sheet:
// the whole area on one sheet prints; otherwise a choice in `byHand` (by
// label) wins, else the sheet prints when `pageImage` shows ink in its region.
// A null `pageImage` means the ink is not known yet: every sheet starts on.
TiledJobLayout layTiledJob(double pageWidth, double pageHeight, const TileOptions& options,
                           const QImage& pageImage, const std::map<QString, bool>& byHand = {});

// A relayout after a change of choices: like layTiledJob, but hand choices
// made on `previous` are dropped (and `handCleared` set) when the new grid
// puts other parts of the page under their labels.
struct TiledRelayout {
    TiledJobLayout laid;
    bool handCleared = false;
};
TiledRelayout relayTiledJob(double pageWidth, double pageHeight, const TileOptions& options,
                            const QImage& pageImage, const std::map<QString, bool>& byHand,
                            const TileLayout& previous);

// Would `next` put different sheets under the same labels than `previous`
// (another grid, orientation, paper or overlap)? Hand choices made on the
// old grid then no longer mean what the customer chose.
bool tileGridChanged(const TileLayout& previous, const TileLayout& next);

// The plan printing the enabled sheets of `layout` for page `pageIndex` of
// `document`: layers applied, corrected by `correction` about each sheet's
// printable corner. Throws when no sheet is enabled.
PrintPlan tiledJobPlan(std::shared_ptr<PlanDocument> document, int pageIndex, const TileLayout& layout,
                       const PrintLayers& layers, ScaleCorrection correction = {});

} // namespace vl
