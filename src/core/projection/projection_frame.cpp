#include "core/projection/projection_frame.h"

#include "core/common/app_exception.h"
#include "core/pdf/page_geometry.h"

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
constexpr double kMinPixelsPerInch = 8;

QTransform rasterToPage(const ProjectionRaster& raster) {
    return QTransform::fromScale(raster.region.width() / raster.image.width(),
                                 raster.region.height() / raster.image.height()) *
           QTransform::fromTranslate(raster.region.x(), raster.region.y());
}

// The table-inch quad of the screen, or none when the screen shows the plane's
// horizon (then no finite region of the table covers it).
std::optional<Quad> screenOnTable(const ProjectorCalibration& calibration, const Homography& h) {
    const std::optional<Homography> inv = h.inverted();
    if (!inv) return std::nullopt;
    const QSizeF s = calibration.screen;
    const Quad screen{QPointF(0, 0), QPointF(s.width(), 0), QPointF(s.width(), s.height()), QPointF(0, s.height())};
    // Weights of the inverse share the sign the table's own corners get.
    const double reference = inv->weight(calibration.corners[0]);
    Quad out;
    for (int i = 0; i < 4; ++i) {
        if (!(inv->weight(screen[i]) * reference > 0)) return std::nullopt;
        out[i] = inv->map(screen[i]);
    }
    return out;
}

// Sliding minimum over `n` = 2·radius+1 elements of `count` elements spaced
// `stride` bytes apart, for every byte lane: log-doubling windows, so the cost
// does not grow with the radius. `buf` holds the data padded with `radius`
// white elements at both ends.
void slidingMin(std::vector<uint8_t>& buf, size_t stride, int count, int radius) {
    const int n = 2 * radius + 1;
    const int padded = count + 2 * radius;
    int span = 1;
    while (span * 2 <= n) {
        const size_t limit = size_t(padded - span) * stride, shift = size_t(span) * stride;
        uint8_t* d = buf.data();
        for (size_t j = 0; j < limit; ++j) d[j] = std::min(d[j], d[j + shift]);
        span *= 2;
    }
    // min over [i, i+n) = min(B[i], B[i+n-span]); written to the front of buf.
    const size_t limit = size_t(count) * stride, shift = size_t(n - span) * stride;
    uint8_t* d = buf.data();
    for (size_t j = 0; j < limit; ++j) d[j] = std::min(d[j], d[j + shift]);
}

} // namespace

std::optional<Homography> ProjectorCalibration::tableToProjector() const {
    if (!(surface.width() > 0) || !(surface.height() > 0) || screen.isEmpty()) return std::nullopt;
    const Quad table{QPointF(0, 0), QPointF(surface.width(), 0), QPointF(surface.width(), surface.height()),
                     QPointF(0, surface.height())};
    return Homography::fromCorrespondences(table, corners);
}

QTransform ProjectionPlacement::pageToTable(const QSizeF& pageInches) const {
    QTransform t;
    if (mirror) t = QTransform(-1, 0, 0, 1, pageInches.width(), 0);
    // QTransform::rotate turns clockwise on a y-down plane.
    QTransform r;
    r.rotate(rotation);
    return t * r * QTransform::fromTranslate(offset.x(), offset.y());
}

QRectF visiblePageRegion(const ProjectorCalibration& calibration, const ProjectionPlacement& placement,
                         const QSizeF& pageInches) {
    const QRectF page(QPointF(0, 0), pageInches);
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h) return {};
    const std::optional<Quad> onTable = screenOnTable(calibration, *h);
    if (!onTable) return page;
    const QTransform toPage = placement.pageToTable(pageInches).inverted();
    QPolygonF poly;
    for (const QPointF& p : *onTable) poly << toPage.map(p);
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
    const double front = h->weight(QPointF(0, 0));
    // The stretch of a homography peaks at the edge of a convex area: sample the
    // region's edges and inside, where the point is on screen.
    double scale = 0;
    constexpr int n = 6;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const QPointF t = toTable.map(QPointF(region.left() + region.width() * i / n,
                                                  region.top() + region.height() * j / n));
            if (!(h->weight(t) * front > 0)) continue;
            if (onTable && !screen.containsPoint(t, Qt::OddEvenFill)) continue;
            scale = std::max(scale, h->localScale(t));
        }
    if (onTable) {
        const QPolygonF regionOnTable = toTable.map(QPolygonF(region));
        for (const QPointF& t : *onTable)
            if (regionOnTable.containsPoint(t, Qt::OddEvenFill)) scale = std::max(scale, h->localScale(t));
    }
    double ppi = std::max(kMinPixelsPerInch, scale);
    const double area = region.width() * region.height();
    if (area * ppi * ppi > kMaxRasterPixels) ppi = std::sqrt(kMaxRasterPixels / area);
    return ppi;
}

bool rasterServes(const ProjectionRaster& raster, const ProjectorCalibration& calibration,
                  const ProjectionPlacement& placement) {
    if (raster.isNull()) return false;
    const QRectF seen = visiblePageRegion(calibration, placement, raster.page);
    if (seen.isEmpty()) return true;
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
        if (pageIndex < 0 || size_t(pageIndex) >= pages.size())
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The document has no page %1"), {QString::number(pageIndex + 1)}});
        const PageGeometry g = pageGeometry(pages[size_t(pageIndex)]);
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
    ppi = std::min(ppi, std::sqrt(kMaxRasterPixels / (wanted.width() * wanted.height())));
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || pageIndex < 0 || pageIndex >= doc.pageCount()) return out;
    // The whole page's size at this resolution, and the part wanted in those pixels.
    const QSize whole(std::max(1, int(std::lround(pageInches.width() * ppi))),
                      std::max(1, int(std::lround(pageInches.height() * ppi))));
    const double sx = whole.width() / pageInches.width(), sy = whole.height() / pageInches.height();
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
    out.region = QRectF(clip.x() / sx, clip.y() / sy, clip.width() / sx, clip.height() / sy);
    return out;
}

void thickenInk(QImage& image, int radius, const QRect& area) {
    if (radius <= 0 || image.isNull()) return;
    Q_ASSERT(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty()) return;
    const int w = r.width(), h = r.height();
    std::vector<uint8_t> buf;
    // Along each row.
    buf.assign(size_t(w + 2 * radius) * 4, 0xFF);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uint8_t* row = image.scanLine(y) + size_t(r.left()) * 4;
        std::fill(buf.begin(), buf.end(), 0xFF);
        std::copy(row, row + size_t(w) * 4, buf.begin() + size_t(radius) * 4);
        slidingMin(buf, 4, w, radius);
        std::copy(buf.begin(), buf.begin() + size_t(w) * 4, row);
    }
    // Down each column, whole rows at a time.
    const size_t rowBytes = size_t(w) * 4;
    buf.assign(size_t(h + 2 * radius) * rowBytes, 0xFF);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.constScanLine(r.top() + y) + size_t(r.left()) * 4;
        std::copy(row, row + rowBytes, buf.begin() + size_t(y + radius) * rowBytes);
    }
    slidingMin(buf, rowBytes, h, radius);
    for (int y = 0; y < h; ++y)
        std::copy(buf.begin() + size_t(y) * rowBytes, buf.begin() + size_t(y + 1) * rowBytes,
                  image.scanLine(r.top() + y) + size_t(r.left()) * 4);
}

QImage composeProjectionFrame(const ProjectionRaster& raster, const ProjectorCalibration& calibration,
                              const ProjectionPlacement& placement, const ProjectionLook& look) {
    QImage frame(calibration.screen, QImage::Format_RGB32);
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h || raster.isNull()) {
        frame.fill(Qt::black);
        return frame;
    }
    const QTransform pageToFrame = placement.pageToTable(raster.page) * h->toTransform();

    // The page's paper: the raster's region (what can be on screen), clipped at
    // the plane's horizon by QPainterPath's perspective mapping.
    QPainterPath paper;
    paper.addRect(raster.region);
    const QPainterPath paperOnFrame = pageToFrame.map(paper);
    const QRect bounds = paperOnFrame.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(frame.rect());
    if (bounds.isEmpty()) {
        frame.fill(Qt::black);
        return frame;
    }

    // Drawn on white throughout, so thickening never pulls the black surround
    // into the paper; the surround is made black at the end.
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setClipRect(bounds);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(rasterToPage(raster) * pageToFrame);
    painter.drawImage(QPointF(0, 0), raster.image);
    painter.end();

    const int weight = std::clamp(look.lineWeight, 0, kMaxProjectionLineWeight);
    const QRect work = bounds.adjusted(-weight, -weight, weight, weight).intersected(frame.rect());
    if (weight > 0) thickenInk(frame, weight, work);
    if (look.invert) {
        for (int y = work.top(); y <= work.bottom(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = work.left(); x <= work.right(); ++x) line[x] = ~line[x] | 0xFF000000u;
        }
    }
    QPainterPath outside;
    outside.addRect(QRectF(frame.rect()));
    outside = outside.subtracted(paperOnFrame);
    QPainter surround(&frame);
    surround.fillPath(outside, Qt::black);
    surround.end();
    return frame;
}

QImage composeCheckPattern(const ProjectorCalibration& calibration, LengthUnit unit) {
    QImage frame(calibration.screen, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h) return frame;
    const double w = calibration.surface.width(), ht = calibration.surface.height();
    const double step = unit == LengthUnit::Centimetres ? 2 / kCentimetresPerInch : 1.0;
    const double box = unit == LengthUnit::Centimetres ? 25 / kCentimetresPerInch : 10.0;
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    auto line = [&](QPointF a, QPointF b, const QPen& pen) {
        p.setPen(pen);
        p.drawLine(h->map(a), h->map(b));
    };
    const QPen fine(QColor(190, 190, 190), 1.5);
    const QPen heavy(QColor(255, 255, 255), 2);
    // Counted steps, so rounding never drops or doubles a line.
    const int nx = int(std::floor(w / step + 1e-9)), ny = int(std::floor(ht / step + 1e-9));
    for (int i = 1; i <= nx; ++i) line({i * step, 0}, {i * step, ht}, fine);
    for (int j = 1; j <= ny; ++j) line({0, j * step}, {w, j * step}, fine);
    const int bx = int(std::floor(w / box + 1e-9)), by = int(std::floor(ht / box + 1e-9));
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
