/*
 * Makes projector frames on a worker thread through QtConcurrent and delivers them back on the
 * renderer's own thread through a QFutureWatcher. request keeps only the latest request, and
 * _start takes it, copying the source, the current raster and the spare image into the job. The
 * job draws a check pattern, a black frame when there is no source, or composes from the raster,
 * rendering a new one first when the old one cannot serve. Only the finished handler writes
 * _raster, _frame, _spare, _lastMs and _running, and it starts the next run if a request came in
 * meanwhile.
 */
#include "ui/projector/projection_renderer.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace vl {

namespace {

// Rendered this far around what is on screen, so moves reuse the image.
constexpr double kRasterMarginInches = 6;

struct Outcome {
    QImage frame;
    std::shared_ptr<ProjectionRaster> raster;
    double ms = 0;
};

} // namespace

ProjectionRenderer::ProjectionRenderer(QObject* parent) : QObject(parent) {}

void ProjectionRenderer::setSource(std::shared_ptr<const ProjectionSource> source) {
    _source = std::move(source);
    // A raster made from the previous page must not be reused for the new one, so the next frame
    // renders afresh.
    _raster.reset();
}

void ProjectionRenderer::request(const ProjectionRequest& request) {
    // Overwrites any request still waiting, so while a frame is being made only the newest one
    // survives.
    _pending = request;
    if (!_running) _start();
}

void ProjectionRenderer::_start() {
    if (!_pending) return;
    const ProjectionRequest r = *_pending;
    _pending.reset();
    _running = true;
    auto source = _source;
    auto raster = _raster;
    // Everything the job uses is captured by value, so the worker reads no member of the renderer;
    // the spare image is moved in so its memory can be reused for the new frame.
    auto work = [r, source, raster, spare = std::move(_spare)]() mutable -> Outcome {
        QElapsedTimer t;
        t.start();
        Outcome out;
        out.raster = raster;
        try {
        if (r.checkPattern) {
            out.frame = composeCheckPattern(r.calibration, r.unit);
        } else if (!source) {
            out.frame = QImage(r.calibration.screen, QImage::Format_RGB32);
            out.frame.fill(Qt::black);
        } else {
            // Example: a small move inside the rendered margin is accepted by rasterServes and
            // only recomposes, while a move past it renders the page again.
            if (!raster || !rasterServes(*raster, r.calibration, r.placement))
                out.raster = std::make_shared<ProjectionRaster>(
                    source->renderFor(r.calibration, r.placement, kRasterMarginInches));
            out.frame = composeProjectionFrame(*out.raster, r.calibration, r.placement, r.look, std::move(spare));
        }
        } catch (const std::exception&) {
            // Out of memory for a huge page: the projector stays dark rather than the application failing.
            out.raster.reset();
            out.frame = QImage(r.calibration.screen, QImage::Format_RGB32);
            out.frame.fill(Qt::black);
        }
        out.ms = t.nsecsElapsed() / 1e6;
        return out;
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Outcome out = watcher->result();
        _running = false;
        // A failed job leaves out.raster empty, so the raster from before is kept for later
        // frames.
        if (out.raster) _raster = out.raster;
        QImage before = std::exchange(_frame, out.frame);
        _lastMs = out.ms;
        emit frameReady(_frame);
        // The views hold the new frame now; the one before is free unless someone kept it.
        _spare = std::move(before);
        // Runs the request that arrived while this frame was being made.
        if (_pending) _start();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace vl
