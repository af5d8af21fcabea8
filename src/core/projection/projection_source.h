#pragma once
// The page a projector shows, ready to render: with chosen layers it renders
// from the layers' view copy (writeLayerViewCopy), so the projector shows what
// print would. Opening and rendering are file and CPU work: off the UI thread.

#include "core/pdf/print_layers.h"
#include "core/projection/projection_frame.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vl {

class ProjectionSource {
public:
    // Throws AppException when the file, the page or the layers cannot be read.
    static std::shared_ptr<const ProjectionSource> open(const QString& path, int pageIndex, const PrintLayers& layers);

    int pageIndex() const { return _pageIndex; }
    QSizeF pageInches() const { return _page; }
    // Renders what the placement puts on screen, and `marginInches` around it
    // (so moves reuse the image), as sharp as the projector needs there. Null
    // when nothing of the page is on screen.
    ProjectionRaster renderFor(const ProjectorCalibration& calibration, const ProjectionPlacement& placement,
                               double marginInches = 0) const;

    // The whole page with its longer side `longSidePixels` long, for the
    // operator's map. Null when the page cannot be rendered.
    QImage renderPicture(int longSidePixels) const;

private:
    ProjectionSource() = default;
    QString _renderPath;
    int _pageIndex = 0;
    QSizeF _page;
    std::unique_ptr<QTemporaryDir> _work;
};

} // namespace vl
