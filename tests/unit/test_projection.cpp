// The projector's picture without a window: the homography from four corners,
// the page at true scale through it, and what inverted colours, line weight,
// chosen layers and the check pattern do to the frame.

#include "core/pdf/pdf_layers.h"
#include "core/pdf/print_layers.h"
#include "core/projection/homography.h"
#include "core/projection/projection_frame.h"
#include "core/projection/projection_source.h"
#include "core/projection/table_geometry.h"
#include "support/layered_fixtures.h"
#include "support/test_pdf_builder.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vl;

namespace {

const QSize kScreen(1920, 1080);
const QSizeF kSurface(24, 18);

Quad quad(std::initializer_list<double> v) {
    const std::vector<double> a(v);
    return {QPointF(a[0], a[1]), QPointF(a[2], a[3]), QPointF(a[4], a[5]), QPointF(a[6], a[7])};
}

Quad rotatedQuad(double degrees) {
    const QPointF c(960, 540);
    const Quad base = quad({260, 100, 1660, 100, 1660, 1000, 260, 1000});
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(degrees);
    t.translate(-c.x(), -c.y());
    Quad out;
    for (int i = 0; i < 4; ++i) out[size_t(i)] = t.map(base[size_t(i)]);
    return out;
}

// The corner sets every test runs through: straight, keystoned, turned, and the
// two ways a projector may be mounted (mirrored from behind, upside down).
QList<std::pair<QByteArray, Quad>> cornerSets() {
    return {
        {"square", quad({240, 60, 1680, 60, 1680, 1020, 240, 1020})},
        {"keystoned", quad({330, 70, 1590, 110, 1850, 1040, 80, 1000})},
        {"rotated", rotatedQuad(7)},
        {"mirrored", quad({1680, 60, 240, 60, 240, 1020, 1680, 1020})},
        {"upside down", quad({1700, 1030, 200, 1000, 420, 40, 1560, 90})},
    };
}

// An independent reference: Qt's own unit-square composition.
QTransform reference(const QSizeF& surface, const Quad& corners) {
    QTransform t;
    const QPolygonF from({QPointF(0, 0), QPointF(surface.width(), 0), QPointF(surface.width(), surface.height()),
                          QPointF(0, surface.height())});
    const QPolygonF to({corners[0], corners[1], corners[2], corners[3]});
    if (!QTransform::quadToQuad(from, to, t)) qFatal("reference solve failed");
    return t;
}

// Page inches -> table inches written out by hand: mirror within the page,
// turn clockwise about its top-left corner, then offset.
QPointF placeByHand(QPointF p, const QSizeF& page, QPointF offset, double degrees, bool mirror) {
    if (mirror) p.setX(page.width() - p.x());
    const double a = degrees * M_PI / 180;
    return {offset.x() + p.x() * std::cos(a) - p.y() * std::sin(a), offset.y() + p.x() * std::sin(a) + p.y() * std::cos(a)};
}

// A 12 x 10 in page with small black squares centred on known inch positions.
const QSizeF kMarkPage(12, 10);
const QList<QPointF> kMarks = {{1, 1}, {11, 1}, {11, 9}, {1, 9}, {6, 5}, {3, 7.5}, {8.5, 2.5}};

QString writeMarkPage(const QString& dir, int rotate = 0) {
    test::TestPdfBuilder b(1, kMarkPage.width() * 72, kMarkPage.height() * 72);
    if (rotate) b.setRotation(0, rotate);
    std::string content = "0 0 0 rg\n";
    const double half = 0.08 * 72;
    for (const QPointF& m : kMarks) {
        const double x = m.x() * 72, y = (kMarkPage.height() - m.y()) * 72;
        content += std::to_string(x - half) + " " + std::to_string(y - half) + " " + std::to_string(2 * half) + " " +
                   std::to_string(2 * half) + " re f\n";
    }
    b.page(0).replaceKey("/Contents", QPDFObjectHandle::newStream(&b.pdf(), content));
    return b.write(dir + QStringLiteral("/marks%1.pdf").arg(rotate));
}

// Centroid (pixel centres) of dark pixels within `radius` of `around`.
std::optional<QPointF> darkCentroid(const QImage& image, QPointF around, int radius) {
    double sx = 0, sy = 0, n = 0;
    for (int y = int(around.y()) - radius; y <= int(around.y()) + radius; ++y)
        for (int x = int(around.x()) - radius; x <= int(around.x()) + radius; ++x) {
            if (!image.rect().contains(x, y)) continue;
            const double ink = 255 - qGray(image.pixel(x, y));
            if (ink < 128) continue;
            sx += ink * (x + 0.5), sy += ink * (y + 0.5), n += ink;
        }
    if (n == 0) return std::nullopt;
    return QPointF(sx / n, sy / n);
}

// Length of the run of pixels around `x` in row `y` for which `inRun` holds.
template <typename F> int runWidth(const QImage& image, int x, int y, F inRun) {
    if (!inRun(image.pixel(x, y))) return 0;
    int l = x, r = x;
    while (l > 0 && inRun(image.pixel(l - 1, y))) --l;
    while (r + 1 < image.width() && inRun(image.pixel(r + 1, y))) ++r;
    return r - l + 1;
}

bool dark(QRgb c) { return qGray(c) < 128; }
bool light(QRgb c) { return qGray(c) >= 128; }

} // namespace

class TestProjection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void homographyLandsCornersExactly_data() {
        QTest::addColumn<Quad>("corners");
        for (const auto& [name, corners] : cornerSets()) QTest::newRow(name.constData()) << corners;
    }
    void homographyLandsCornersExactly() {
        QFETCH(Quad, corners);
        const ProjectorCalibration cal{kScreen, corners, kSurface};
        const std::optional<Homography> h = cal.tableToProjector();
        QVERIFY(h);
        const Quad table = {QPointF(0, 0), QPointF(24, 0), QPointF(24, 18), QPointF(0, 18)};
        for (int i = 0; i < 4; ++i) {
            const QPointF p = h->map(table[size_t(i)]);
            QVERIFY2(std::abs(p.x() - corners[size_t(i)].x()) < 1e-9 && std::abs(p.y() - corners[size_t(i)].y()) < 1e-9,
                     qPrintable(QStringLiteral("corner %1 at %2,%3").arg(i).arg(p.x()).arg(p.y())));
        }
        // Points inside agree with an independent solve; the QTransform the
        // painter uses gives the same pixels.
        const QTransform ref = reference(kSurface, corners);
        const QTransform painterMap = h->toTransform();
        for (double x = 0.5; x < 24; x += 1.7)
            for (double y = 0.3; y < 18; y += 1.3) {
                const QPointF ours = h->map({x, y}), theirs = ref.map(QPointF(x, y)), painted = painterMap.map(QPointF(x, y));
                QVERIFY2(QLineF(ours, theirs).length() < 0.01, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
                QVERIFY(QLineF(ours, painted).length() < 0.01);
            }
        // And back again.
        const std::optional<Homography> inv = h->inverted();
        QVERIFY(inv);
        const QPointF back = inv->map(h->map({13.25, 4.5}));
        QVERIFY(QLineF(back, QPointF(13.25, 4.5)).length() < 1e-9);
    }

    void homographyRefusesDegenerateCorners_data() {
        QTest::addColumn<Quad>("corners");
        QTest::newRow("three on a line") << quad({100, 100, 500, 100, 900, 100, 100, 800});
        QTest::newRow("crossed (order wrong)") << quad({100, 100, 900, 800, 900, 100, 100, 800});
        QTest::newRow("not convex") << quad({100, 100, 900, 100, 300, 300, 100, 800});
        QTest::newRow("two the same") << quad({100, 100, 100, 100, 900, 800, 100, 800});
        QTest::newRow("not a number") << quad({NAN, 100, 900, 100, 900, 800, 100, 800});
    }
    void homographyRefusesDegenerateCorners() {
        QFETCH(Quad, corners);
        QVERIFY(!ProjectorCalibration({kScreen, corners, kSurface}).tableToProjector());
    }

    void marksLandAtTrueScale_data() {
        QTest::addColumn<Quad>("corners");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("mirror");
        for (const auto& [name, corners] : cornerSets()) {
            QTest::newRow((name + " straight").constData()) << corners << QPointF(1, 1) << 0.0 << false;
            QTest::newRow((name + " moved, turned 90").constData()) << corners << QPointF(21.5, 2) << 90.0 << false;
            QTest::newRow((name + " free angle").constData()) << corners << QPointF(4, 3.5) << 17.5 << false;
            QTest::newRow((name + " mirrored, turned -30").constData()) << corners << QPointF(2, 8.5) << -30.0 << true;
        }
    }
    void marksLandAtTrueScale() {
        QFETCH(Quad, corners);
        QFETCH(QPointF, offset);
        QFETCH(double, rotation);
        QFETCH(bool, mirror);
        if (_marks.isEmpty()) _marks = writeMarkPage(_dir.path());
        const ProjectorCalibration cal{kScreen, corners, kSurface};
        const ProjectionPlacement placement{offset, rotation, mirror};
        const auto source = ProjectionSource::open(_marks, 0, {});
        QCOMPARE(source->pageInches(), kMarkPage);
        const ProjectionRaster raster = source->renderFor(cal, placement);
        QVERIFY(!raster.isNull());
        const QImage frame = composeProjectionFrame(raster, cal, placement, ProjectionLook{false, 0});
        QCOMPARE(frame.size(), kScreen);
        const QTransform ref = reference(kSurface, corners);
        for (const QPointF& m : kMarks) {
            const QPointF expected = ref.map(placeByHand(m, kMarkPage, offset, rotation, mirror));
            const std::optional<QPointF> seen = darkCentroid(frame, expected, 14);
            QVERIFY2(seen, qPrintable(QStringLiteral("mark %1,%2 not found").arg(m.x()).arg(m.y())));
            QVERIFY2(QLineF(*seen, expected).length() <= 1.0,
                     qPrintable(QStringLiteral("mark %1,%2 at %3,%4, expected %5,%6")
                                    .arg(m.x()).arg(m.y()).arg(seen->x()).arg(seen->y()).arg(expected.x()).arg(expected.y())));
        }
    }

    // A page with /Rotate is placed as it is shown: its marks land where the
    // turned page puts them.
    void turnedPageLandsTrue_data() {
        QTest::addColumn<int>("rotate");
        QTest::newRow("90") << 90;
        QTest::newRow("180") << 180;
        QTest::newRow("270") << 270;
    }
    void turnedPageLandsTrue() {
        QFETCH(int, rotate);
        const QString path = writeMarkPage(_dir.path(), rotate);
        const ProjectorCalibration cal{kScreen, cornerSets()[1].second, kSurface};
        const ProjectionPlacement placement{QPointF(2, 1.5), 8, false};
        const auto source = ProjectionSource::open(path, 0, {});
        const QSizeF shown = rotate == 180 ? kMarkPage : kMarkPage.transposed();
        QCOMPARE(source->pageInches(), shown);
        const QImage frame = composeProjectionFrame(source->renderFor(cal, placement), cal, placement, ProjectionLook{false, 0});
        const QTransform ref = reference(kSurface, cal.corners);
        const double w = kMarkPage.width(), h = kMarkPage.height();
        for (const QPointF& m : kMarks) {
            // Where the clockwise turn shows an unturned point, from the shown top-left corner.
            const QPointF onShown = rotate == 90    ? QPointF(h - m.y(), m.x())
                                    : rotate == 180 ? QPointF(w - m.x(), h - m.y())
                                                    : QPointF(m.y(), w - m.x());
            const QPointF expected = ref.map(placeByHand(onShown, shown, placement.offset, placement.rotation, false));
            const std::optional<QPointF> seen = darkCentroid(frame, expected, 14);
            QVERIFY2(seen && QLineF(*seen, expected).length() <= 1.0,
                     qPrintable(QStringLiteral("mark %1,%2").arg(m.x()).arg(m.y())));
        }
    }

    // A page moved so that only part of it is under the projector renders only
    // that part, and still lands true; a page moved off the table shows nothing.
    void partlyAndWhollyOffScreen() {
        if (_marks.isEmpty()) _marks = writeMarkPage(_dir.path());
        const ProjectorCalibration cal{kScreen, cornerSets()[1].second, kSurface};
        const auto source = ProjectionSource::open(_marks, 0, {});
        const ProjectionPlacement partly{QPointF(-9, -7), 0, false};
        const ProjectionRaster raster = source->renderFor(cal, partly);
        QVERIFY(!raster.isNull());
        // Only what is on screen is drawn: the page's top-left part lies past the screen's corner.
        QVERIFY(raster.region.left() > 1 && raster.region.top() > 1);
        const QImage frame = composeProjectionFrame(raster, cal, partly, ProjectionLook{false, 0});
        const QTransform ref = reference(kSurface, cal.corners);
        const QPointF expected = ref.map(placeByHand({11, 9}, kMarkPage, partly.offset, 0, false));
        const std::optional<QPointF> seen = darkCentroid(frame, expected, 14);
        QVERIFY(seen);
        QVERIFY(QLineF(*seen, expected).length() <= 1.0);

        const ProjectionPlacement away{QPointF(500, 500), 0, false};
        const ProjectionRaster none = source->renderFor(cal, away);
        QVERIFY(none.isNull());
        const QImage black = composeProjectionFrame(none, cal, away, ProjectionLook{});
        QCOMPARE(black.size(), kScreen);
        QCOMPARE(black.pixel(960, 540), qRgb(0, 0, 0));
    }

    // Ink on black when inverted; paper white and the surround black when not.
    void invertedColours_data() {
        QTest::addColumn<bool>("invert");
        QTest::addColumn<QRgb>("ink");
        QTest::addColumn<QRgb>("paper");
        QTest::newRow("inverted") << true << qRgb(255, 255, 255) << qRgb(0, 0, 0);
        QTest::newRow("as printed") << false << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    }
    void invertedColours() {
        QFETCH(bool, invert);
        QFETCH(QRgb, ink);
        QFETCH(QRgb, paper);
        const ProjectionRaster raster = lineRaster();
        const ProjectorCalibration cal = pixelCalibration();
        const QImage frame = composeProjectionFrame(raster, cal, {}, ProjectionLook{invert, 0});
        QCOMPARE(frame.pixel(10 + 100, 50), ink);   // the line
        QCOMPARE(frame.pixel(10 + 40, 50), paper);  // paper beside it
        QCOMPARE(frame.pixel(250, 150), qRgb(0, 0, 0)); // beyond the page: never lit
        QCOMPARE(frame.pixel(5, 5), qRgb(0, 0, 0));
    }

    // A 1 px line becomes 1 + 2 x weight px; the page's edge does not grow into the surround.
    void lineWeightThickens_data() {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("invert");
        for (int w = 0; w <= kMaxProjectionLineWeight; ++w) {
            QTest::newRow(qPrintable(QStringLiteral("%1 px inverted").arg(w))) << w << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 px as printed").arg(w))) << w << false;
        }
        QTest::newRow("past the limit") << 40 << true;
    }
    void lineWeightThickens() {
        QFETCH(int, weight);
        QFETCH(bool, invert);
        const ProjectionRaster raster = lineRaster();
        const ProjectorCalibration cal = pixelCalibration();
        const QImage frame = composeProjectionFrame(raster, cal, {}, ProjectionLook{invert, weight});
        const int expected = 1 + 2 * std::min(weight, kMaxProjectionLineWeight);
        QCOMPARE(runWidth(frame, 10 + 100, 50, invert ? light : dark), expected);
        // The horizontal line thickens downwards and upwards the same.
        int column = 0;
        for (int y = 10; y < 110; ++y) column += (invert ? light : dark)(frame.pixel(10 + 150, y)) ? 1 : 0;
        QCOMPARE(column, expected);
        // The paper keeps its edge: one pixel outside it is black, one inside is paper.
        QCOMPARE(frame.pixel(9, 50), qRgb(0, 0, 0));
        QCOMPARE(qGray(frame.pixel(10 + 40, 50)), invert ? 0 : 255);
    }

    // Only the chosen layers reach the frame, through the same view copy as print's preview.
    void chosenLayersOnly_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("shownCells");
        QTest::addColumn<QList<int>>("hiddenCells");
        QTest::newRow("A and C") << QStringList{"A", "C"} << QList<int>{0, 2} << QList<int>{1};
        QTest::newRow("B only") << QStringList{"B"} << QList<int>{1} << QList<int>{0, 2};
        QTest::newRow("none") << QStringList{} << QList<int>{} << QList<int>{0, 1, 2};
    }
    void chosenLayersOnly() {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, shownCells);
        QFETCH(QList<int>, hiddenCells);
        const QString path = layeredFixture("ordered");
        const DocumentLayers layers = readLayersFromFile(path);
        QStringList unknown;
        const PrintLayers chosen{layers, layers.choiceFromNames(names, &unknown)};
        QVERIFY(unknown.isEmpty());
        // A Letter page filling most of the screen.
        const ProjectorCalibration cal{kScreen, quad({400, 30, 1234, 30, 1234, 1050, 400, 1050}),
                                       QSizeF(8.5, 11)};
        const auto source = ProjectionSource::open(path, 0, chosen);
        const ProjectionRaster raster = source->renderFor(cal, {});
        const QImage frame = composeProjectionFrame(raster, cal, {}, ProjectionLook{true, 0});
        const QTransform ref = reference(QSizeF(8.5, 11), cal.corners);
        for (int cell : shownCells)
            QVERIFY2(qGray(frame.pixel(ref.map(test::layerCellCentre(cell) / 72).toPoint())) > 60,
                     qPrintable(QStringLiteral("cell %1 missing").arg(cell)));
        for (int cell : hiddenCells)
            QVERIFY2(qGray(frame.pixel(ref.map(test::layerCellCentre(cell) / 72).toPoint())) < 10,
                     qPrintable(QStringLiteral("cell %1 shown").arg(cell)));
    }

    // "Go to" a bookmark: its point lands under the middle of what the
    // projector lights, whatever the calibration, turn and mirror; the turn and
    // mirror stay as they were.
    void goToPlacesThePointUnderTheProjector_data() {
        QTest::addColumn<Quad>("corners");
        QTest::addColumn<QPointF>("pagePoint");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("mirror");
        for (const auto& [name, corners] : cornerSets()) {
            QTest::newRow((name + " straight").constData()) << corners << QPointF(3, 4) << 0.0 << false;
            QTest::newRow((name + " turned 90, far corner").constData()) << corners << QPointF(11.5, 9.5) << 90.0 << false;
            QTest::newRow((name + " mirrored, free angle").constData()) << corners << QPointF(0.5, 7) << -37.5 << true;
        }
    }
    void goToPlacesThePointUnderTheProjector() {
        QFETCH(Quad, corners);
        QFETCH(QPointF, pagePoint);
        QFETCH(double, rotation);
        QFETCH(bool, mirror);
        const ProjectorCalibration cal{kScreen, corners, kSurface};
        const ProjectionPlacement before{QPointF(-30, 44), rotation, mirror};
        const ProjectionPlacement after = placedAt(before, kMarkPage, pagePoint, projectedAreaCentre(cal));
        QCOMPARE(after.rotation, rotation);
        QCOMPARE(after.mirror, mirror);
        // Through an independent solve, the point is at the screen's centre.
        const QPointF lit = reference(kSurface, corners).map(placeByHand(pagePoint, kMarkPage, after.offset, rotation, mirror));
        QVERIFY2(QLineF(lit, QPointF(960, 540)).length() < 1e-6,
                 qPrintable(QStringLiteral("lit at %1,%2").arg(lit.x()).arg(lit.y())));
    }

    // The projected area's centre in table inches, and the table's own centre
    // when the screen's centre lies past the plane's horizon.
    void projectedAreaCentreOnTheTable_data() {
        QTest::addColumn<Quad>("corners");
        QTest::addColumn<QPointF>("centre");
        // 60 px to the inch across and 53.3 down from 240,60: the screen's centre is 12 in across, 9 in down.
        QTest::newRow("square") << quad({240, 60, 1680, 60, 1680, 1020, 240, 1020}) << QPointF(12, 9);
        // The same rectangle lower down: 4.5 in down its 18.
        QTest::newRow("square, lower") << quad({240, 300, 1680, 300, 1680, 1260, 240, 1260}) << QPointF(12, 4.5);
        // The table's far edge nearly at the horizon, which runs at y ~ 573: the screen's centre is beyond it.
        QTest::newRow("centre past the horizon") << quad({900, 600, 1020, 600, 1900, 1000, 20, 1000}) << QPointF(12, 9);
    }
    void projectedAreaCentreOnTheTable() {
        QFETCH(Quad, corners);
        QFETCH(QPointF, centre);
        const QPointF seen = projectedAreaCentre({kScreen, corners, kSurface});
        QVERIFY2(QLineF(seen, centre).length() < 1e-9, qPrintable(QStringLiteral("%1,%2").arg(seen.x()).arg(seen.y())));
    }

    // The measure tool: two projector pixels give the distance between the
    // table points they light, in whatever unit it is shown.
    void measuresOnTheTable_data() {
        QTest::addColumn<Quad>("corners");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        for (const auto& [name, corners] : cornerSets()) {
            QTest::newRow((name + " across the table").constData()) << corners << QPointF(2, 3) << QPointF(20, 15);
            QTest::newRow((name + " one inch").constData()) << corners << QPointF(12.5, 17) << QPointF(12.5, 16);
            QTest::newRow((name + " 25 cm").constData()) << corners << QPointF(1, 1) << QPointF(1 + 25 / 2.54, 1);
        }
    }
    void measuresOnTheTable() {
        QFETCH(Quad, corners);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        const ProjectorCalibration cal{kScreen, corners, kSurface};
        const QTransform ref = reference(kSurface, corners);
        const std::optional<double> inches = tableDistance(cal, ref.map(from), ref.map(to));
        QVERIFY(inches);
        QVERIFY2(std::abs(*inches - QLineF(from, to).length()) < 1e-6, qPrintable(QString::number(*inches)));
        // Beyond the horizon there is no table to measure on.
        const ProjectorCalibration steep{kScreen, quad({900, 600, 1020, 600, 1900, 1000, 20, 1000}), kSurface};
        QVERIFY(!tableDistance(steep, QPointF(960, 100), ref.map(to)));
    }

    // The check pattern: lines on every inch (every 2 cm), none between them, boxes' diagonals.
    void checkPatternLinesAtTheirPlaces_data() {
        QTest::addColumn<Quad>("corners");
        QTest::addColumn<bool>("centimetres");
        for (const auto& [name, corners] : cornerSets()) {
            QTest::newRow((name + " inches").constData()) << corners << false;
            QTest::newRow((name + " cm").constData()) << corners << true;
        }
    }
    void checkPatternLinesAtTheirPlaces() {
        QFETCH(Quad, corners);
        QFETCH(bool, centimetres);
        const ProjectorCalibration cal{kScreen, corners, kSurface};
        const QImage frame = composeCheckPattern(cal, centimetres ? LengthUnit::Centimetres : LengthUnit::Inches);
        const QTransform ref = reference(kSurface, corners);
        const double step = centimetres ? 2 / 2.54 : 1.0, box = centimetres ? 25 / 2.54 : 10.0;
        auto brightNear = [&](QPointF table) {
            const QPointF p = ref.map(table);
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) best = std::max(best, qGray(frame.pixel(int(p.x()) + dx, int(p.y()) + dy)));
            return best;
        };
        for (int i = 1; i * step < 24; ++i) QVERIFY2(brightNear({i * step, 0.37 * step + 3 * step}) > 80, qPrintable(QString::number(i)));
        for (int j = 1; j * step < 18; ++j) QVERIFY(brightNear({5.37 * step, j * step}) > 80);
        QVERIFY(brightNear({box / 2, box / 2}) > 200); // on the first box's diagonal
        QVERIFY(brightNear({box, box / 3}) > 200);     // on its right side
        // Between lines and away from the diagonals: dark.
        const QPointF between(6.5 * step, 2.5 * step + 0.0);
        QCOMPARE(qGray(frame.pixel(ref.map(QPointF(between.x(), between.y() + 0.05)).toPoint())), 0);
        const QPoint beyond = ref.map(QPointF(24.6, 9.5)).toPoint(); // just past the table's edge
        QVERIFY(frame.rect().contains(beyond));
        QCOMPARE(qGray(frame.pixel(beyond)), 0);
    }

private:
    // 2 x 1 in at 100 px/in: a one-pixel vertical line at x = 100 and a horizontal one at y = 80.
    static ProjectionRaster lineRaster() {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < 100; ++y) image.setPixel(100, y, qRgb(0, 0, 0));
        for (int x = 120; x < 200; ++x) image.setPixel(x, 80, qRgb(0, 0, 0));
        return ProjectionRaster{image, QRectF(0, 0, 2, 1), QSizeF(2, 1)};
    }
    // One raster pixel to one projector pixel, the page at 10,10.
    static ProjectorCalibration pixelCalibration() {
        return {QSize(300, 200), quad({10, 10, 210, 10, 210, 110, 10, 110}), QSizeF(2, 1)};
    }
    QString layeredFixture(const QString& name) {
        if (_layered.isEmpty()) _layered = test::writeLayeredFixtures(_dir.filePath("layered"));
        for (const test::LayeredFixture& f : _layered)
            if (f.name == name) return f.path;
        qFatal("no fixture");
    }

    QTemporaryDir _dir;
    QString _marks;
    QList<test::LayeredFixture> _layered;
};

QTEST_MAIN(TestProjection)
#include "test_projection.moc"
