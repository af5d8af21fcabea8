/*
 * Produces what the projector shows for a page placed on a calibrated table. projectionPageSize
 * measures the page with qpdf. visiblePageRegion and neededPixelsPerInch decide which part to
 * render and how finely. renderProjectionRaster renders that part with QPdfDocument, and
 * rasterServes tells whether an existing raster still fits after the placement changes.
 * composeProjectionFrame chains rasterToPage, pageToTable and the calibration's homography into
 * one transform, warps with warpOntoFrame and optionally thickens lines. composeCheckPattern draws
 * the table grid through the same homography.
 */
#include "core/projection/projection_frame.h"

#include "core/common/app_exception.h"
#include "core/pdf/page_geometry.h"
#include "core/projection/frame_warp.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vl {

namespace {

// A rendering larger than this (pixels) is made coarser: a projector needs far
// less, and a whole A0 sheet at full projector sharpness would not fit memory.
constexpr double kMaxRasterPixels = 48e6;
// Floor on the resolution, also returned when there is no homography or region.
constexpr double kMinPixelsPerInch = 8;

// Raster pixel to page inches: scale by inches per pixel, then shift to the region's origin.
// Example: a region from x = 2 in, 2 in wide over 200 px, sends pixel 100 to 2 + 100·0.01 = 3 in.
QTransform rasterToPage(const ProjectionRaster& raster) {
    return QTransform::fromScale(raster.region.width() / raster.image.width(),
                                 raster.region.height() / raster.image.height()) *
           QTransform::fromTranslate(raster.region.x(), raster.region.y());
}

// The table-inch quad of the screen, or none when the screen shows the plane's
// horizon (then no finite region of the table covers it).
std::optional<Quad> screenOnTable(const ProjectorCalibration& calibration, const Homography& h) {
    // The inverse maps projector pixels back to table inches.
    const std::optional<Homography> inv = h.inverted();
    if (!inv) return std::nullopt;
    const QSizeF s = calibration.screen;
    const Quad screen{QPointF(0, 0), QPointF(s.width(), 0), QPointF(s.width(), s.height()), QPointF(0, s.height())};
    // Weights of the inverse share the sign the table's own corners get.
    const double reference = inv->weight(calibration.corners[0]);
    Quad out;
    for (int i = 0; i < 4; ++i) {
        // The negated test also rejects zero and NaN weights, the horizon itself.
        if (!(inv->weight(screen[i]) * reference > 0)) return std::nullopt;
        out[i] = inv->map(screen[i]);
    }
    return out;
}

} // namespace

// Table corners in the same order as corners: top-left, top-right, bottom-right, bottom-left. The
// negated tests reject NaN sizes.
std::optional<Homography> ProjectorCalibration::tableToProjector() const {
    if (!(surface.width() > 0) || !(surface.height() > 0) || screen.isEmpty()) return std::nullopt;
    const Quad table{QPointF(0, 0), QPointF(surface.width(), 0), QPointF(surface.width(), surface.height()),
                     QPointF(0, surface.height())};
    return Homography::fromCorrespondences(table, corners);
}

QTransform ProjectionPlacement::pageToTable(const QSizeF& pageInches) const {
    QTransform t;
    // x becomes width − x, so the mirrored page stays in its own box. Example: width 8 sends x = 0
    // to 8.
    if (mirror) t = QTransform(-1, 0, 0, 1, pageInches.width(), 0);
    // QTransform::rotate turns clockwise on a y-down plane.
    QTransform r;
    r.rotate(rotation);
    // QTransform composes left to right: mirror, then turn about the page origin, then offset.
    return t * r * QTransform::fromTranslate(offset.x(), offset.y());
}

QRectF visiblePageRegion(const ProjectorCalibration& calibration, const ProjectionPlacement& placement,
                         const QSizeF& pageInches) {
    const QRectF page(QPointF(0, 0), pageInches);
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h) return {};
    const std::optional<Quad> onTable = screenOnTable(calibration, *h);
    // The screen reaches past the horizon, so the whole page is treated as visible.
    if (!onTable) return page;
    const QTransform toPage = placement.pageToTable(pageInches).inverted();
    QPolygonF poly;
    for (const QPointF& p : *onTable) poly << toPage.map(p);
    // Bounding box of the screen's quad in page inches, clipped to the page; empty when they miss.
    return poly.boundingRect().intersected(page);
}

double neededPixelsPerInch(const ProjectorCalibration& calibration, const ProjectionPlacement& placement,
                           const QSizeF& pageInches, const QRectF& region) {
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h || region.isEmpty()) return kMinPixelsPerInch;
    const QTransform toTable = placement.pageToTable(pageInches);
    const std::optional<Quad> onTable = screenOnTable(calibration, *h);
    QPolygonF screen;
    if (onTable) screen = QPolygonF({(*onTable)[0], (*onTable)[1], (*onTable)[2], (*onTable)[3]});
    // Sign of the weight at the table origin, the reference for the table's side of the horizon.
    const double front = h->weight(QPointF(0, 0));
    // The stretch of a homography peaks at the edge of a convex area: sample the
    // region's edges and inside, where the point is on screen.
    double scale = 0;
    // A 7×7 grid of samples, edges included.
    constexpr int n = 6;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const QPointF t = toTable.map(QPointF(region.left() + region.width() * i / n,
                                                  region.top() + region.height() * j / n));
            if (!(h->weight(t) * front > 0)) continue;
            if (onTable && !screen.containsPoint(t, Qt::OddEvenFill)) continue;
            scale = std::max(scale, h->localScale(t));
        }
    // The peak stretch can lie at a screen corner inside the region rather than on a sample, so
    // such corners are tested too.
    if (onTable) {
        const QPolygonF regionOnTable = toTable.map(QPolygonF(region));
        for (const QPointF& t : *onTable)
            if (regionOnTable.containsPoint(t, Qt::OddEvenFill)) scale = std::max(scale, h->localScale(t));
    }
    // scale is projector pixels per table inch; pageToTable only mirrors, turns and moves, so a
    // page inch is a table inch.
    double ppi = std::max(kMinPixelsPerInch, scale);
    const double area = region.width() * region.height();
    // Example: a 36 × 48 in region (1728 sq in) caps ppi at sqrt(48e6 / 1728), about 166.7.
    if (area * ppi * ppi > kMaxRasterPixels) ppi = std::sqrt(kMaxRasterPixels / area);
    return ppi;
}

bool rasterServes(const ProjectionRaster& raster, const ProjectorCalibration& calibration,
                  const ProjectionPlacement& placement) {
    if (raster.isNull()) return false;
    const QRectF seen = visiblePageRegion(calibration, placement, raster.page);
    // Nothing on screen, so any raster will do.
    if (seen.isEmpty()) return true;
    // A small tolerance so float rounding in region does not fail containment.
    const QRectF covered = raster.region.adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    if (!covered.contains(seen)) return false;
    return raster.pixelsPerInch() >= 0.85 * neededPixelsPerInch(calibration, placement, raster.page, seen);
}

QSizeF projectionPageSize(const QString& path, int pageIndex) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Cannot read the document file: %1"), {file.errorString()}});
    const QByteArray bytes = file.readAll();
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        const std::string name = path.toStdString();
        pdf.processMemoryFile(name.c_str(), bytes.constData(), size_t(bytes.size()));
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // pageIndex counts from 0; the message shows it from 1.
        if (pageIndex < 0 || size_t(pageIndex) >= pages.size())
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The document has no page %1"), {QString::number(pageIndex + 1)}});
        const PageGeometry g = pageGeometry(pages[size_t(pageIndex)]);
        // PDF sizes are in points, 72 per inch.
        return {g.widthPoints() / 72.0, g.heightPoints() / 72.0};
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The file is not a readable PDF document (%1)"), {QString::fromUtf8(e.what())}});
    }
}

ProjectionRaster renderProjectionRaster(const QString& path, int pageIndex, const QSizeF& pageInches,
                                        const QRectF& region, double ppi) {
    ProjectionRaster out;
    out.page = pageInches;
    const QRectF wanted = region.intersected(QRectF(QPointF(0, 0), pageInches));
    if (!(ppi > 0) || wanted.isEmpty()) return out;
    // Keeps the wanted area under kMaxRasterPixels.
    ppi = std::min(ppi, std::sqrt(kMaxRasterPixels / (wanted.width() * wanted.height())));
    QPdfDocument doc;
    // A failed load or an out-of-range page gives a null raster.
    if (doc.load(path) != QPdfDocument::Error::None || pageIndex < 0 || pageIndex >= doc.pageCount()) return out;
    // The whole page's size at this resolution, and the part wanted in those pixels.
    const QSize whole(std::max(1, int(std::lround(pageInches.width() * ppi))),
                      std::max(1, int(std::lround(pageInches.height() * ppi))));
    // Actual pixels per inch after rounding, which may differ slightly from ppi. Example: 8.5 in
    // at 100 ppi gives 850 px and sx = 100.
    const double sx = whole.width() / pageInches.width(), sy = whole.height() / pageInches.height();
    // Floor on the left and top, ceil on the right and bottom, so the clip covers all of wanted;
    // QRect's right and bottom are inclusive, hence the −1.
    const QRect clip = QRect(QPoint(int(std::floor(wanted.left() * sx)), int(std::floor(wanted.top() * sy))),
                             QPoint(int(std::ceil(wanted.right() * sx)) - 1, int(std::ceil(wanted.bottom() * sy)) - 1))
                           .intersected(QRect(QPoint(0, 0), whole));
    if (clip.isEmpty()) return out;
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    options.setScaledSize(whole);
    // The engine scales a clip by (clip width - 1) / image width: a clip one
    // pixel wider and taller than the image gives exactly the scale asked for.
    options.setScaledClipRect(QRect(clip.topLeft(), clip.size() + QSize(1, 1)));
    const QImage page = doc.render(pageIndex, clip.size(), options);
    doc.close();
    if (page.isNull()) return out;
    // The renderer leaves paper transparent; paper is white.
    out.image = QImage(clip.size(), QImage::Format_RGB32);
    out.image.fill(Qt::white);
    QPainter painter(&out.image);
    painter.drawImage(0, 0, page);
    painter.end();
    // Recomputed from the integer clip, so it can be slightly larger than wanted; rasterToPage
    // relies on this exact region.
    out.region = QRectF(clip.x() / sx, clip.y() / sy, clip.width() / sx, clip.height() / sy);
    return out;
}

QImage composeProjectionFrame(const ProjectionRaster& raster, const ProjectorCalibration& calibration,
                              const ProjectionPlacement& placement, const ProjectionLook& look, QImage reuse) {
    // isDetached means no other QImage shares this data, so drawing here alters no frame held
    // elsewhere.
    const bool reusable = reuse.size() == calibration.screen && reuse.format() == QImage::Format_RGB32 && reuse.isDetached();
    QImage frame = reusable ? std::move(reuse) : QImage(calibration.screen, QImage::Format_RGB32);
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h || raster.isNull() || raster.image.format() != QImage::Format_RGB32) {
        frame.fill(Qt::black);
        return frame;
    }
    // The table's side of the horizon gets a positive homogeneous weight.
    QTransform tableToFrame = h->toTransform();
    // Negating every entry gives the same map but flips the weight's sign. m33 is the weight of
    // the table origin, and warpOntoFrame treats positive weight as the visible side.
    if (tableToFrame.m33() < 0)
        tableToFrame = QTransform(-tableToFrame.m11(), -tableToFrame.m12(), -tableToFrame.m13(), -tableToFrame.m21(),
                                  -tableToFrame.m22(), -tableToFrame.m23(), -tableToFrame.dx(), -tableToFrame.dy(),
                                  -tableToFrame.m33());
    // Raster pixel to page, to table, to frame, in row-vector order.
    const QTransform rasterToFrame = rasterToPage(raster) * placement.pageToTable(raster.page) * tableToFrame;

    // Lines are thickened as light on black, so the black surround never
    // creeps into the paper; the page's own edge is then restored.
    const int weight = std::clamp(look.lineWeight, 0, kMaxProjectionLineWeight);
    // Thickening is a max filter, so lines must be light first: the warp inverts whenever a weight
    // is set, turning paper black.
    const bool lightOnBlack = look.invert || weight > 0;
    const std::vector<FrameSpan> spans = warpOntoFrame(raster.image, rasterToFrame, frame, lightOnBlack);
    // Bounding box of the rows and columns that show the page.
    int top = frame.height(), bottom = -1, left = frame.width(), right = -1;
    for (int y = 0; y < frame.height(); ++y) {
        const FrameSpan s = spans[size_t(y)];
        if (s.begin >= s.end) continue;
        top = std::min(top, y), bottom = y;
        left = std::min(left, s.begin), right = std::max(right, s.end - 1);
    }
    // No page pixels or no thickening: the warp has already applied any inversion.
    if (bottom < 0 || weight == 0) return frame;
    // Widened by weight on each side, the reach of the max filter.
    thickenLight(frame, weight, QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-weight, -weight, weight, weight));
    // blackenOutside restores the page's edge on every row the filter could touch.
    for (int y = std::max(0, top - weight); y <= std::min(frame.height() - 1, bottom + weight); ++y) {
        const FrameSpan s = spans[size_t(y)];
        blackenOutside(frame, y, s);
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        // Without invert, a second inversion inside the span turns light lines back into dark
        // lines on white; alpha is forced opaque.
        if (!look.invert)
            for (int x = s.begin; x < s.end; ++x) line[x] = ~line[x] | 0xFF000000u;
    }
    return frame;
}

QImage composeCheckPattern(const ProjectorCalibration& calibration, LengthUnit unit) {
    QImage frame(calibration.screen, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h) return frame;
    const double w = calibration.surface.width(), ht = calibration.surface.height();
    // Steps in inches: 2 cm, and boxes of 25 cm.
    const double step = unit == LengthUnit::Centimetres ? 2 / kCentimetresPerInch : 1.0;
    const double box = unit == LengthUnit::Centimetres ? 25 / kCentimetresPerInch : 10.0;
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    auto line = [&](QPointF a, QPointF b, const QPen& pen) {
        p.setPen(pen);
        // A homography maps straight lines to straight lines, so mapping the two ends is enough.
        p.drawLine(h->map(a), h->map(b));
    };
    const QPen fine(QColor(190, 190, 190), 1.5);
    const QPen heavy(QColor(255, 255, 255), 2);
    // Counted steps, so rounding never drops or doubles a line.
    const int nx = int(std::floor(w / step + 1e-9)), ny = int(std::floor(ht / step + 1e-9));
    // Starts at 1 because the outline draws the edge at 0.
    for (int i = 1; i <= nx; ++i) line({i * step, 0}, {i * step, ht}, fine);
    for (int j = 1; j <= ny; ++j) line({0, j * step}, {w, j * step}, fine);
    const int bx = int(std::floor(w / box + 1e-9)), by = int(std::floor(ht / box + 1e-9));
    // Only whole boxes are drawn; a partial box at the far edges is left out.
    for (int i = 0; i < bx; ++i)
        for (int j = 0; j < by; ++j) {
            const QPointF a(i * box, j * box), b((i + 1) * box, (j + 1) * box);
            line(a, {b.x(), a.y()}, heavy);
            line({b.x(), a.y()}, b, heavy);
            line(b, {a.x(), b.y()}, heavy);
            line({a.x(), b.y()}, a, heavy);
            line(a, b, heavy);
            line({b.x(), a.y()}, {a.x(), b.y()}, heavy);
        }
    const QPen outline(QColor(255, 255, 255), 3);
    line({0, 0}, {w, 0}, outline);
    line({w, 0}, {w, ht}, outline);
    line({w, ht}, {0, ht}, outline);
    line({0, ht}, {0, 0}, outline);
    p.end();
    return frame;
}

} // namespace vl
