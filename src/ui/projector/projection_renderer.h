#pragma once
// Makes the projector's frames off the UI thread. The page is rendered once at
// the resolution the projector needs and reused for every move, turn and line
// weight; only when the page leaves the rendered part (or needs more sharpness)
// is it rendered again. Requests made while a frame is being made collapse
// into the latest one.

#include "core/common/length_units.h"
#include "core/projection/projection_frame.h"
#include "core/projection/projection_source.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <memory>

namespace vl {

struct ProjectionRequest {
    ProjectorCalibration calibration;
    ProjectionPlacement placement;
    ProjectionLook look;
    bool checkPattern = false;
    LengthUnit unit = LengthUnit::Inches;
};

class ProjectionRenderer : public QObject {
    Q_OBJECT
public:
    explicit ProjectionRenderer(QObject* parent = nullptr);

    // The page to show; null until opened (frames are then black).
    void setSource(std::shared_ptr<const ProjectionSource> source);
    void request(const ProjectionRequest& request);
    bool isBusy() const { return _running; }
    const QImage& frame() const { return _frame; }
    // Milliseconds the last frame took to make (render included when it rendered).
    double lastFrameMs() const { return _lastMs; }

Q_SIGNALS:
    void frameReady(const QImage& frame);

private:
    void _start();

    std::shared_ptr<const ProjectionSource> _source;
    std::shared_ptr<ProjectionRaster> _raster;
    std::optional<ProjectionRequest> _pending;
    bool _running = false;
    QImage _frame;
    QImage _spare; // the frame before, no longer shown: the next frame is made in its memory
    double _lastMs = 0;
};

} // namespace vl
