// Projector frames at 1920 x 1080:
//   first <in.pdf> <runs>     the first projected frame of page 1: open, render what the projector
//                             shows at the resolution it needs, warp (what the projector mode does on opening)
//   redraw <in.pdf> <runs>    redraws with the page already rendered: moves of 1/8 in, turns, mirror,
//                             line weight 0..6, each a whole frame; the slowest kind is reported too.
//                             Beside each frame, the same raster warped by QPainter's projective
//                             drawImage (the way frames were made before), timed in the same run.
// Each timing line: "<name> ms_per_run=<x> worst_ms=<y>".

#include "core/projection/projection_frame.h"
#include "core/projection/projection_source.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>

using namespace vl;

namespace {

// A keystoned projector over a 24 x 18 in mat.
const ProjectorCalibration kCalibration{
    QSize(1920, 1080), {QPointF(330, 70), QPointF(1590, 110), QPointF(1850, 1040), QPointF(80, 1000)}, QSizeF(24, 18)};

// The peer: QPainter's bilinear projective warp of the raster onto a white frame.
QImage painterWarp(const ProjectionRaster& raster, const ProjectionPlacement& placement, QImage frame) {
    if (frame.size() != kCalibration.screen) frame = QImage(kCalibration.screen, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QTransform toPage = QTransform::fromScale(raster.region.width() / raster.image.width(),
                                                    raster.region.height() / raster.image.height()) *
                              QTransform::fromTranslate(raster.region.x(), raster.region.y());
    painter.setTransform(toPage * placement.pageToTable(raster.page) * kCalibration.tableToProjector()->toTransform());
    painter.drawImage(QPointF(0, 0), raster.image);
    painter.end();
    return frame;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) {
        std::fprintf(stderr, "usage: bench_projection first|redraw IN RUNS\n");
        return 2;
    }
    const QString file = a[2];
    const int runs = std::max(1, a[3].toInt());
    const ProjectionPlacement start{QPointF(1, 1), 0, false};
    if (a[1] == u"first") {
        QElapsedTimer t;
        t.start();
        double worst = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer one;
            one.start();
            const auto source = ProjectionSource::open(file, 0, {});
            const ProjectionRaster raster = source->renderFor(kCalibration, start, 6);
            const QImage frame = composeProjectionFrame(raster, kCalibration, start, ProjectionLook{});
            if (frame.isNull() || raster.isNull()) return 1;
            worst = std::max(worst, one.nsecsElapsed() / 1e6);
        }
        std::printf("first ms_per_run=%.3f worst_ms=%.3f\n", t.nsecsElapsed() / 1e6 / runs, worst);
        return 0;
    }
    if (a[1] == u"redraw") {
        const auto source = ProjectionSource::open(file, 0, {});
        const ProjectionRaster raster = source->renderFor(kCalibration, start, 6);
        if (raster.isNull()) return 1;
        struct Kind {
            const char* name;
            double totalMs = 0, worstMs = 0;
            int frames = 0;
        };
        Kind kinds[] = {{"move"}, {"turn"}, {"mirror"}, {"line_weight"}};
        Kind peer{"painter_warp"};
        // Both keep reusing their frame's memory, as the projector mode does.
        QImage frame, peerFrame;
        for (int i = 0; i < runs; ++i)
            for (int k = 0; k < 4; ++k)
                for (int step = 0; step < 7; ++step) {
                    ProjectionPlacement p = start;
                    ProjectionLook look;
                    if (k == 0) p.offset += QPointF(step * 0.125, step * 0.125);
                    if (k == 1) p.rotation = step * 3.0;
                    if (k == 2) p.mirror = step % 2;
                    if (k == 3) look.lineWeight = step;
                    // Ours and the peer alternate which goes first.
                    auto timePeer = [&] {
                        QElapsedTimer other;
                        other.start();
                        peerFrame = painterWarp(raster, p, std::move(peerFrame));
                        if (peerFrame.isNull()) return false;
                        const double ms = other.nsecsElapsed() / 1e6;
                        peer.totalMs += ms, peer.worstMs = std::max(peer.worstMs, ms), ++peer.frames;
                        return true;
                    };
                    if (step % 2 && !timePeer()) return 1;
                    QElapsedTimer one;
                    one.start();
                    frame = composeProjectionFrame(raster, kCalibration, p, look, std::move(frame));
                    const double ms = one.nsecsElapsed() / 1e6;
                    if (frame.isNull()) return 1;
                    if (step % 2 == 0 && !timePeer()) return 1;
                    kinds[k].totalMs += ms;
                    kinds[k].worstMs = std::max(kinds[k].worstMs, ms);
                    ++kinds[k].frames;
                }
        double total = 0, worst = 0;
        int frames = 0;
        for (const Kind& k : kinds) {
            std::printf("redraw_%s ms_per_run=%.3f worst_ms=%.3f\n", k.name, k.totalMs / k.frames, k.worstMs);
            total += k.totalMs, frames += k.frames, worst = std::max(worst, k.worstMs);
        }
        std::printf("redraw_peer_%s ms_per_run=%.3f worst_ms=%.3f\n", peer.name, peer.totalMs / peer.frames, peer.worstMs);
        std::printf("redraw ms_per_run=%.3f worst_ms=%.3f\n", total / frames, worst);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_projection first|redraw IN RUNS\n");
    return 2;
}
