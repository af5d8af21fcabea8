// The projector mode as the operator meets it: the real operator's view and
// projector window at 1920 x 1080 (VL_PROJECTOR_AREA sets the projector's
// size when the display has one screen), calibrated on a keystoned quad.
//   bench_projector_window <in.pdf> <runs> [--layers NAME,...] [--shots DIR]
// Times every redraw from the operator's action to the projector's new frame
// (moves of 1/8 in, turns, line weight 0..6; the frame made off the UI thread),
// and how long the UI thread itself was held. With --shots, leaves pictures of
// the operator's view and the projector (calibrating; placed: moved, turned,
// inverted) in DIR, each window grabbed, and the whole display when there is one.
// Each timing line: "<name> ms_per_run=<x> worst_ms=<y>".

#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/pdf/pdf_layers.h"
#include "platform/qsettings_preferences.h"
#include "ui/projector/projector_mode_page.h"
#include "ui/projector/projector_views.h"
#include "ui/projector/projector_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vl;

namespace {

const Quad kQuad{QPointF(330, 70), QPointF(1590, 110), QPointF(1850, 1040), QPointF(80, 1000)};

struct Kind {
    const char* name;
    double totalMs = 0, worstMs = 0, uiMs = 0;
    int frames = 0;
};

// Runs `act` and waits for the projector's next frame: the time to it, and the
// time `act` held the UI thread.
bool timeFrame(ProjectorModePage& page, const std::function<void()>& act, Kind& kind) {
    QSignalSpy shown(&page, &ProjectorModePage::frameShown);
    QElapsedTimer t;
    t.start();
    act();
    const double ui = t.nsecsElapsed() / 1e6;
    if (!QTest::qWaitFor([&] { return shown.count() > 0 && !page.renderer()->isBusy(); }, 60000)) return false;
    const double ms = t.nsecsElapsed() / 1e6;
    kind.totalMs += ms, kind.worstMs = std::max(kind.worstMs, ms), kind.uiMs = std::max(kind.uiMs, ui);
    ++kind.frames;
    return true;
}

void shoot(ProjectorModePage& page, const QString& dir, const QString& name) {
    QTest::qWait(400);
    page.window()->grab().save(dir + "/projector-" + name + "-operator.png");
    page.projectorWindow()->grab().save(dir + "/projector-" + name + "-projector.png");
    if (QGuiApplication::platformName() == u"xcb")
        QProcess::execute(QStringLiteral("import"), {"-window", "root", dir + "/projector-" + name + "-display.png"});
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VL_PROJECTOR_AREA")) qputenv("VL_PROJECTOR_AREA", "0,0,1920,1080");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) {
        std::fprintf(stderr, "usage: bench_projector_window IN RUNS [--layers NAME,...] [--shots DIR]\n");
        return 2;
    }
    const int runs = std::max(1, a[2].toInt());
    const int layersAt = int(a.indexOf("--layers")), shotsAt = int(a.indexOf("--shots"));
    const QString shots = shotsAt > 0 && shotsAt + 1 < a.size() ? a[shotsAt + 1] : QString();
    setConsoleSink([](const QString&) {});
    // Settings of its own: never the user's.
    QTemporaryDir settings;
    QSettingsPreferences prefs(settings.filePath("prefs.ini"));
    Preferences::setInstance(&prefs);
    ProjectorModePage::setActivityLogger({});

    PrintLayers layers;
    if (layersAt > 0 && layersAt + 1 < a.size()) {
        layers.layers = readLayersFromFile(a[1]);
        QStringList unknown;
        layers.choice = layers.layers.choiceFromNames(a[layersAt + 1].split(','), &unknown);
    }
    ProjectorModePage page(QVariantMap{{"path", a[1]}, {"page", 1}, {"layers", QVariant::fromValue(layers)}});
    QSignalSpy bookmarks(&page, &ProjectorModePage::bookmarksReady), picture(&page, &ProjectorModePage::pictureReady);
    page.setWindowTitle(QStringLiteral("Projector mode"));
    page.setGeometry(0, 0, 1600, 1000);
    page.show();
    auto settled = [&] { return QTest::qWaitFor([&] { return page.isSourceReady() && !page.renderer()->isBusy(); }, 60000); };
    if (!settled()) return 1;
    page.setCalibrating(true);
    for (int i = 0; i < 4; ++i) page.moveCorner(i, kQuad[size_t(i)]);
    page.setSurface(QSizeF(24, 18));
    page.selectCorner(1);
    if (!settled()) return 1;
    if (!shots.isEmpty()) shoot(page, shots, "calibrating");
    page.setCalibrating(false);
    const ProjectionPlacement start{QPointF(4, 2), 15, false};
    page.setPlacement(start);
    page.setLook(ProjectionLook{true, 1});
    if (!settled()) return 1;
    if (!shots.isEmpty()) {
        // The first bookmark's piece under the projector, moved a little left; a 10 in measure across the table.
        if (!QTest::qWaitFor([&] { return bookmarks.count() > 0 && picture.count() > 0; }, 60000)) return 1;
        page.goTo(0);
        page.movePage(QPointF(-2, 0));
        if (!settled()) return 1;
        page.setMeasuring(true);
        ProjectorPreview* preview = page.preview();
        const std::optional<Homography> h = page.calibration().tableToProjector();
        const QPoint from = preview->toView().map(h->map(QPointF(7, 16))).toPoint();
        const QPoint to = preview->toView().map(h->map(QPointF(17, 16))).toPoint();
        QTest::mousePress(preview, Qt::LeftButton, {}, from);
        QTest::mouseMove(preview, to);
        QTest::mouseRelease(preview, Qt::LeftButton, {}, to);
        shoot(page, shots, "placed");
        page.setMeasuring(false);
        page.setPlacement(start);
        if (!settled()) return 1;
    }

    Kind kinds[] = {{"move"}, {"turn"}, {"line_weight"}};
    for (int r = 0; r < runs; ++r)
        for (int step = 0; step < 7; ++step) {
            if (!timeFrame(page, [&] { page.movePage(QPointF(0.125, step % 2 ? 0.125 : -0.125)); }, kinds[0])) return 1;
            if (!timeFrame(page, [&] { page.turn(step % 2 ? 3 : -3); }, kinds[1])) return 1;
            if (!timeFrame(page, [&] { page.setLook(ProjectionLook{true, (step + r) % 7}); }, kinds[2])) return 1;
        }
    double total = 0, worst = 0, ui = 0;
    int frames = 0;
    for (const Kind& k : kinds) {
        std::printf("window_%s ms_per_run=%.3f worst_ms=%.3f ui_thread_worst_ms=%.3f\n", k.name, k.totalMs / k.frames,
                    k.worstMs, k.uiMs);
        total += k.totalMs, frames += k.frames, worst = std::max(worst, k.worstMs), ui = std::max(ui, k.uiMs);
    }
    std::printf("window ms_per_run=%.3f worst_ms=%.3f ui_thread_worst_ms=%.3f\n", total / frames, worst, ui);
    return 0;
}
