/*
 * Opens one PDF page for projection and renders parts of it on demand. open records the page index
 * and its size in inches; with layers chosen, it writes a layer view copy into a temporary folder
 * the source owns and renders from that copy instead of the original. renderFor asks the
 * projection frame which part of the page is on screen and how dense its pixels must be, widens
 * that region by a margin and rasterizes only it. renderPicture rasterizes the whole page scaled
 * to a requested long side.
 */
#include "core/projection/projection_source.h"

#include "core/common/app_exception.h"

#include <QDir>
#include <QPdfDocument>

namespace vl {

std::shared_ptr<const ProjectionSource> ProjectionSource::open(const QString& path, int pageIndex,
                                                              const PrintLayers& layers) {
    // The constructor is private, so std::make_shared cannot reach it and the pointer is built
    // from new.
    std::shared_ptr<ProjectionSource> source(new ProjectionSource);
    source->_pageIndex = pageIndex;
    source->_page = projectionPageSize(path, pageIndex);
    source->_renderPath = path;
    if (layers.hasLayers()) {
        // QtPdf has no layer interface; it honours the copy's default configuration.
        source->_work = std::make_unique<QTemporaryDir>();
        if (!source->_work->isValid())
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Cannot make a temporary folder: %1"), {source->_work->errorString()}});
        // From here _renderPath points into _work, which the source owns, so the copy stays on
        // disk as long as the source and every render that uses it.
        source->_renderPath = QDir(source->_work->path()).filePath(QStringLiteral("view.pdf"));
        writeLayerViewCopy(path, layers.choice, source->_renderPath);
    }
    return source;
}

ProjectionRaster ProjectionSource::renderFor(const ProjectorCalibration& calibration,
                                             const ProjectionPlacement& placement, double marginInches) const {
    const QRectF seen = visiblePageRegion(calibration, placement, _page);
    // Nothing on screen yields a raster with a null image and an empty region, carrying only the
    // page size.
    if (seen.isEmpty()) return ProjectionRaster{{}, {}, _page};
    const double ppi = neededPixelsPerInch(calibration, placement, _page, seen);
    const QRectF region = seen.adjusted(-marginInches, -marginInches, marginInches, marginInches);
    return renderProjectionRaster(_renderPath, _pageIndex, _page, region, ppi);
}

QImage ProjectionSource::renderPicture(int longSidePixels) const {
    const double longSide = std::max(_page.width(), _page.height());
    // The negated comparison also rejects a NaN size. For an 8.5 x 11 inch page and 1100 pixels,
    // the scale is 1100 / 11 = 100 pixels per inch.
    if (!(longSide > 0) || longSidePixels <= 0) return {};
    return renderProjectionRaster(_renderPath, _pageIndex, _page, QRectF(QPointF(0, 0), _page), longSidePixels / longSide)
        .image;
}

} // namespace vl
