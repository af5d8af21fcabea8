#pragma once
// What the projector shows: a page at true scale on the cutting table. The
// chain is page inches -> table inches (the placement: mirror, turn, offset)
// -> projector pixels (the calibration's homography). The projector window and
// `vellmora-pattern project` both call composeProjectionFrame(), so the tool
// writes exactly the frame the window shows.
//
//   ProjectorCalibration cal{{1920, 1080}, corners, {24, 18}};
//   ProjectionRaster raster = renderProjectionRaster(viewCopy, 0, pageInches, region, ppi); // off the UI thread
//   QImage frame = composeProjectionFrame(raster, cal, placement, look);

#include "core/common/length_units.h"
#include "core/projection/homography.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vl {

inline constexpr int kMaxProjectionLineWeight = 6;

struct ProjectorCalibration {
    QSize screen;   // the projector's pixels
    Quad corners;   // projector pixels of the table rectangle's top-left, top-right, bottom-right, bottom-left
    QSizeF surface; // the rectangle's real size, inches

    // Table inches -> projector pixels; none when the corners or the size cannot define one.
    std::optional<Homography> tableToProjector() const;
};

struct ProjectionPlacement {
    QPointF offset;      // inches from the table rectangle's top-left corner to the page's top-left corner
    double rotation = 0; // degrees, clockwise about the page's top-left corner
    bool mirror = false; // left-right, within the page's own box

    // Page inches (origin top-left, y down) -> table inches.
    QTransform pageToTable(const QSizeF& pageInches) const;
};

struct ProjectionLook {
    bool invert = true; // light lines on black
    int lineWeight = 0; // thickens lines by this many projector pixels on each side (0..6)
};

// A rendering of (part of) a page on white, made once and warped for every frame.
struct ProjectionRaster {
    QImage image;
    QRectF region; // the part of the page the image covers, inches
    QSizeF page;   // the whole page, inches
    bool isNull() const { return image.isNull(); }
    double pixelsPerInch() const { return region.width() > 0 ? image.width() / region.width() : 0; }
};

// The part of the page (inches, a bounding rectangle) that falls on the
// projector's screen; empty when none does.
QRectF visiblePageRegion(const ProjectorCalibration& calibration, const ProjectionPlacement& placement,
                         const QSizeF& pageInches);
// Pixels per page inch a rendering needs so that no projector pixel over
// `region` is magnified (capped so the image stays a sane size).
double neededPixelsPerInch(const ProjectorCalibration& calibration, const ProjectionPlacement& placement,
                           const QSizeF& pageInches, const QRectF& region);
// Whether `raster` still serves the placement: it covers what is on screen and
// is sharp enough (not more than 15 % short of the needed resolution).
bool rasterServes(const ProjectionRaster& raster, const ProjectorCalibration& calibration,
                  const ProjectionPlacement& placement);

// The page's size in inches as every print path measures it (CropBox clipped to
// MediaBox, /Rotate, /UserUnit). Throws AppException when unreadable.
QSizeF projectionPageSize(const QString& path, int pageIndex);
// Renders `region` (page inches) of page `pageIndex` of `path` at `ppi` pixels
// per inch (capped) on white. For chosen layers, pass the layers' view copy as
// `path`. File and CPU work: call it off the UI thread. Null image when the
// page cannot be rendered. The engine reads the whole page for any part, but
// draws only the part: on a heavy sheet that is most of the cost.
ProjectionRaster renderProjectionRaster(const QString& path, int pageIndex, const QSizeF& pageInches,
                                        const QRectF& region, double ppi);

// The projector's frame: the raster warped to the table at true scale, lines
// thickened, inverted if asked, black wherever the page is not. `reuse` may
// hand over an earlier frame nobody shows any more: a frame of the same size
// is made in its memory (fresh memory costs a page fault per 4 KB).
QImage composeProjectionFrame(const ProjectionRaster& raster, const ProjectorCalibration& calibration,
                              const ProjectionPlacement& placement, const ProjectionLook& look, QImage reuse = {});

// The calibration check: light lines on black over the table rectangle, one
// every inch (every 2 cm), heavier boxes of 10 in (25 cm) with their diagonals,
// and the rectangle's outline.
QImage composeCheckPattern(const ProjectorCalibration& calibration, LengthUnit unit);

} // namespace vl
