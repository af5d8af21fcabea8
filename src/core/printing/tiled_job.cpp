#include "core/printing/tiled_job.h"

#include <cmath>

namespace vl {

TiledJobLayout layTiledJob(double pageWidth, double pageHeight, const TileOptions& options,
                           const QImage& pageImage, const std::map<QString, bool>& byHand) {
    TiledJobLayout out;
    out.layout = layoutTiles(pageWidth, pageHeight, options);
    out.ink = sheetsWithInk(pageImage, pageWidth, pageHeight, out.layout);
    for (size_t i = 0; i < out.layout.sheets.size(); ++i) {
        TileSheet& s = out.layout.sheets[i];
        // One sheet is printed as it is; otherwise empty sheets start off.
        const bool byInk = out.layout.fitsOneSheet() || out.ink[i];
        auto hand = byHand.find(s.label);
        s.enabled = hand != byHand.end() ? hand->second : byInk;
    }
    return out;
}

TiledRelayout relayTiledJob(double pageWidth, double pageHeight, const TileOptions& options,
                            const QImage& pageImage, const std::map<QString, bool>& byHand,
                            const TileLayout& previous) {
    TiledRelayout out{layTiledJob(pageWidth, pageHeight, options, pageImage, byHand)};
    // Sheets switched by hand on another grid (another printer's margins,
    // paper, orientation or overlap) would now name other parts of the page:
    // they go back to their starting state.
    if (!byHand.empty() && tileGridChanged(previous, out.laid.layout)) {
        out.laid = layTiledJob(pageWidth, pageHeight, options, pageImage);
        out.handCleared = true;
    }
    return out;
}

bool tileGridChanged(const TileLayout& previous, const TileLayout& next) {
    if (previous.sheets.size() != next.sheets.size() || previous.landscape != next.landscape ||
        previous.paperWidth != next.paperWidth || previous.paperHeight != next.paperHeight)
        return true;
    // Margins move the window, and with it what each sheet shows: a rounding
    // hair is not a new grid.
    constexpr double kSame = 1e-6;
    for (size_t i = 0; i < previous.sheets.size(); ++i) {
        const PlanRect& a = previous.sheets[i].region;
        const PlanRect& b = next.sheets[i].region;
        if (previous.sheets[i].label != next.sheets[i].label || std::abs(a.x - b.x) > kSame ||
            std::abs(a.y - b.y) > kSame || std::abs(a.width - b.width) > kSame ||
            std::abs(a.height - b.height) > kSame)
            return true;
    }
    return false;
}

PrintPlan tiledJobPlan(std::shared_ptr<PlanDocument> document, int pageIndex, const TileLayout& layout,
                       const PrintLayers& layers, ScaleCorrection correction) {
    PrintPlan plan = tilesPlan(document, pageIndex, layout);
    layers.applyTo(plan, document);
    plan.correction = correction;
    return plan;
}

} // namespace vl
