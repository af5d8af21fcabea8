// The scale check through a real, private CUPS: the ruler sheet the printer
// receives measures exactly 6 in and 15 cm (rulers measured by pixels at
// 1200 dpi), on Letter and A4, and lies inside the printable area; with a
// correction of +1.00 % across and -0.50 % down, what every print path sends
// measures exactly that, anchored at the printable area's corner, while the
// activity record keeps the page's inches.

#include "core/printing/calibration_sheet.h"
#include "core/printing/print_jobs.h"
#include "core/printing/tile_layout.h"
#include "core/printing/paper_sizes.h"
#include "core/utils/printer_utils.h"
#include "platform/printing/cups_print_service.h"
#include "support/cups_harness.h"
#include "support/ruler_measure.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vl;
using namespace vl::test;

namespace {

// Rulers are rasterised at this resolution, where one pixel is 1/1200 in, about 0.00083 in. That
// is finer than the 0.0012 in that the 0.02 % tolerance allows on 6 in.
constexpr double kDpi = 1200;
// Inches per centimetre. 15 * kCm is about 5.906 in.
constexpr double kCm = 1 / 2.54;

// The four rulers of one sheet. Starts and lengths are compared in inches throughout.
struct Rulers {
    RulerReading inchAcross, cmAcross, inchDown, cmDown;
};

// Reads the four rulers of a sheet laid out as `layout`, scaled by (sx, sy)
// about `anchor` (inches); fails the test when a ruler cannot be found.
std::optional<Rulers> readRulers(const QString& pdf, const CalibrationLayout& layout, double sx = 1, double sy = 1,
                                 QPointF anchor = {}) {
    // Scales a point about anchor. For example, anchor x 1.5, sx 1.01 and point x 2.5 give 1.5 +
    // 1.01 * 1.0 = 2.51.
    const auto moved = [&](QPointF p) {
        return QPointF(anchor.x() + sx * (p.x() - anchor.x()), anchor.y() + sy * (p.y() - anchor.y()));
    };
    // The probe line sits 0.25 in off each ruler's zero line. Vertical distances scale with sy and
    // horizontal ones with sx, so the horizontal ruler's probe uses sy and the vertical ruler's
    // uses sx.
    const double probeAcross = 0.25 * sy, probeDown = 0.25 * sx;
    Rulers r;
    QString error;
    // The search window runs from 0.15 in before the moved zero mark to 0.15 in past the scaled
    // end. All four lambdas share error, so it holds the last failure's message.
    auto across = [&](QPointF zero, double length, RulerReading* out) {
        const QPointF z = moved(zero);
        const auto reading = measureHorizontalRuler(pdf, z, z.x() - 0.15, z.x() + length * sx + 0.15, probeAcross,
                                                    kDpi, &error);
        if (reading) *out = *reading;
        return reading.has_value();
    };
    // The vertical window starts only 0.1 in before the zero mark but still ends 0.15 in past the
    // scaled end.
    auto down = [&](QPointF zero, double length, RulerReading* out) {
        const QPointF z = moved(zero);
        const auto reading =
            measureVerticalRuler(pdf, z, z.y() - 0.1, z.y() + length * sy + 0.15, probeDown, kDpi, &error);
        if (reading) *out = *reading;
        return reading.has_value();
    };
    // The || short-circuits, so the first ruler that is not found stops the reading and its error
    // is the one reported.
    if (!across(layout.inchRulerAcross, 6, &r.inchAcross) || !across(layout.cmRulerAcross, 15 * kCm, &r.cmAcross) ||
        !down(layout.inchRulerDown, 6, &r.inchDown) || !down(layout.cmRulerDown, 15 * kCm, &r.cmDown)) {
        qWarning("ruler not found: %s", qPrintable(error));
        return std::nullopt;
    }
    return r;
}

// Within 0.02 % of the expected length, and the 0 mark where it belongs (to
// a hundredth of an inch).
bool near(const RulerReading& r, double start, double length, QString* why) {
    // The length is checked relative to the expected length: 0.0002 of 6 in is 0.0012 in, about
    // 1.4 px at 1200 dpi. The start is checked absolutely, within 0.01 in, 12 px.
    const bool ok = std::abs(r.length() / length - 1) <= 0.0002 && std::abs(r.start - start) <= 0.01;
    // why is written only on failure. Otherwise the caller's previous text is left untouched.
    if (!ok)
        *why = QStringLiteral("ruler from %1 measures %2 in, expected %3 in from %4")
                   .arg(r.start, 0, 'f', 4).arg(r.length(), 0, 'f', 5).arg(length, 0, 'f', 5).arg(start, 0, 'f', 4);
    return ok;
}

// The number of ticks of the ruler whose 0 mark is `zero` and which runs
// `length` inches across (or down), read 0.05 in from the baseline where even
// the shortest tick is.
int measureTicks(const QString& pdf, QPointF zero, double length, bool horizontal) {
    QProcess p;
    // The strip sits 0.04 to 0.06 in off the baseline, to the ruler's positive side, and 0.03 in
    // beyond each end. That is why the length gets 0.06 added. The strip is 0.02 in thick.
    const double x = horizontal ? zero.x() - 0.03 : zero.x() + 0.04, y = horizontal ? zero.y() + 0.04 : zero.y() - 0.03;
    const double w = horizontal ? length + 0.06 : 0.02, h = horizontal ? 0.02 : length + 0.06;
    QTemporaryDir dir;
    // pdftoppm crops in pixels at the -r resolution, so inches are converted and rounded. For
    // example, 0.04 in becomes 48 px.
    const auto px = [](double inches) { return QString::number(qRound(inches * kDpi)); };
    p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(kDpi), "-x", px(x), "-y", px(y), "-W", px(w), "-H", px(h),
                                         "-gray", "-png", "-singlefile", pdf, dir.filePath("ticks")});
    // -1 on timeout or failure can never equal an expected count, which is at least 1.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
    // -singlefile makes pdftoppm write ticks.png without a page-number suffix.
    const QImage strip = QImage(dir.filePath("ticks.png")).convertToFormat(QImage::Format_Grayscale8);
    const int along = horizontal ? strip.width() : strip.height();
    int ticks = 0;
    bool inTick = false;
    // For each pixel along the ruler, the darkest value across the strip's thickness is taken. A
    // tick is counted where that value turns dark (below 160) after light. For example, light,
    // dark, dark, light, dark gives 2 ticks.
    for (int i = 0; i < along; ++i) {
        int darkest = 255;
        for (int j = 0; j < (horizontal ? strip.height() : strip.width()); ++j)
            darkest = std::min<int>(darkest, horizontal ? strip.constScanLine(j)[i] : strip.constScanLine(i)[j]);
        const bool dark = darkest < 160;
        if (dark && !inTick) ++ticks;
        inTick = dark;
    }
    // A ruler of L inches with a tick every 1/16 in, including the 0 mark, gives L * 16 + 1 ticks.
    return ticks;
}

} // namespace

// Checks the ruler sheet and scale corrections by measuring, at 1200 dpi, what the private CUPS
// queue receives or what the tool writes.
class TestScaleCheckPrinting : public QObject {
    Q_OBJECT

    CupsHarness _cups;
    // The print service the harness is started for in initTestCase. Every job in this class goes
    // through it.
    CupsPrintService _service;
    QTemporaryDir _dir;

    // Sends `pdf` to Laser_400 on `paper` and returns what the printer received.
    QString printAndReceive(const QString& pdf, const QString& paper) {
        // Returns an empty string when the harness has no matching paper option or no job arrives.
        // Callers check for that with isEmpty.
        const auto option = CupsHarness::paperOption(_service, QStringLiteral("Laser_400"), paper);
        if (!option) return {};
        const auto job = _cups.printAndWait(_service, QStringLiteral("Laser_400"), pdf, {*option});
        return job ? job->document : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QString error;
        QVERIFY2(_cups.startFor(_service, &error), qPrintable(error));
    }
    void cleanupTestCase() {
        // Clears the process-wide PrintService instance before the harness stops.
        PrintService::setInstance(nullptr);
        _cups.stop();
    }

    void sheetIsReceivedAtTrueScale_data() {
        QTest::addColumn<QString>("paper");
        QTest::newRow("Letter") << "Letter";
        QTest::newRow("A4") << "A4";
    }
    void sheetIsReceivedAtTrueScale() {
        QFETCH(QString, paper);
        // Dereferenced without a check; both row names must be in the paper table.
        const PaperSize size = *findPaperSize(paper);
        CalibrationSheet sheet{.printerName = QStringLiteral("Laser_400"), .paperName = paper,
                               .paperWidth = size.width, .paperHeight = size.height, .margins = std::nullopt,
                               .date = QDate(2026, 12, 16)};
        const QString pdf = _dir.filePath(paper + QStringLiteral(".pdf"));
        writeCalibrationSheet(sheet, pdf);
        const QString received = printAndReceive(pdf, paper);
        QVERIFY(!received.isEmpty());
        // The layout comes from the same sheet (margins unknown), so it says where each ruler's 0
        // mark should be on the received page.
        const CalibrationLayout layout = calibrationLayout(sheet);
        const auto rulers = readRulers(received, layout);
        QVERIFY(rulers);
        QString why;
        QVERIFY2(near(rulers->inchAcross, layout.inchRulerAcross.x(), 6, &why), qPrintable(why));
        QVERIFY2(near(rulers->cmAcross, layout.cmRulerAcross.x(), 15 * kCm, &why), qPrintable(why));
        QVERIFY2(near(rulers->inchDown, layout.inchRulerDown.y(), 6, &why), qPrintable(why));
        QVERIFY2(near(rulers->cmDown, layout.cmRulerDown.y(), 15 * kCm, &why), qPrintable(why));
    }

    // The sheet itself is the document printed: its rulers show the scale of
    // what each path sends.
    void correctionReachesEveryPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("shift"); // the area moved inside the margins, inches
        // shift 0.0 leaves the area at the paper corner. The 0.25 row moves it inside a
        // quarter-inch margin.
        QTest::newRow("area of one page") << "area" << 0.0;
        QTest::newRow("area kept inside the printable area") << "area" << 0.25;
        QTest::newRow("run of pages") << "pages" << 0.0;
        QTest::newRow("tiles") << "tiles" << 0.0;
    }
    void correctionReachesEveryPath() {
        QFETCH(QString, path);
        QFETCH(double, shift);
        const CalibrationSheet sheet{.printerName = QStringLiteral("Laser_400"), .paperName = QStringLiteral("Letter"),
                                     .paperWidth = 8.5, .paperHeight = 11.0, .margins = std::nullopt,
                                     .date = QDate(2026, 12, 16)};
        const QString source = _dir.filePath(QStringLiteral("source.pdf"));
        writeCalibrationSheet(sheet, source);
        // 1.01 across and 0.995 down, that is +1.00 % and -0.50 %.
        const PrinterScale scale{1.01, 0.995};
        // The job's printable corner, far from the paper's own: a correction about
        // the wrong fixed point moves the rulers' 0 marks by more than the tolerance.
        const QPointF anchor(1.5, 2.0);
        JsonFields recorded;
        // Keeps the details of the last activity record, so each path can check what it logged.
        ActivityLogger logger = [&recorded](QString, QString, JsonFields details) -> QCoro::Task<> {
            recorded = details;
            co_return;
        };
        PrintResult result;
        CalibrationLayout layout = calibrationLayout(sheet);
        if (path == QLatin1String("tiles")) {
            // The horizontal 6 in ruler as the region to tile: one sheet, placed in its window.
            const QPointF zero = layout.inchRulerAcross;
            TileOptions options;
            // PlanRect is in points (72 per inch). The region starts 0.3 in before the ruler's
            // zero and 0.2 in above it, and spans 6.6 in (6 in plus 0.3 each side) by 0.8 in. For
            // example, zero x 1.0 gives region x (0.7 * 72) = 50.4.
            options.region = PlanRect{(zero.x() - 0.3) * 72, (zero.y() - 0.2) * 72, 6.6 * 72, 0.8 * 72};
            TiledPrint job;
            job.sourceFile = source;
            job.page = 1;
            job.documentId = QStringLiteral("doc-1");
            job.printerName = QStringLiteral("Laser_400");
            job.paperSize = QStringLiteral("Letter");
            // 612 by 792 points is the 8.5 by 11 in Letter page.
            job.layout = layoutTiles(612, 792, options);
            // The expected position below assumes exactly one sheet.
            QCOMPARE(job.layout.sheets.size(), size_t(1));
            job.documentsDir = _dir.path();
            job.scale = scale;
            result = QCoro::waitFor(printTiles(job, logger, &_service));
            QVERIFY2(result.sent, qPrintable(result.message));
            const auto received = _cups.nextJob();
            QVERIFY(received);
            const TileSheet& tile = job.layout.sheets[0];
            // Where the 0 mark lands on the printed sheet: the tile's offset plus the zero's
            // distance from the region origin, with both converted from points to inches.
            const QPointF onSheet(tile.offsetX / 72 + (zero.x() - tile.region.x / 72),
                                  tile.offsetY / 72 + (zero.y() - tile.region.y / 72));
            // For tiles the fixed point is the tile layout's own top-left margin, not the anchor
            // used by the other paths.
            const QPointF a(job.layout.margins.left / 72, job.layout.margins.top / 72);
            const QPointF expected(a.x() + scale.across * (onSheet.x() - a.x()), a.y() + scale.down * (onSheet.y() - a.y()));
            QString error;
            const auto ruler = measureHorizontalRuler(received->document, expected, expected.x() - 0.15,
                                                      expected.x() + 6 * scale.across + 0.15, 0.25 * scale.down, kDpi,
                                                      &error);
            QVERIFY2(ruler, qPrintable(error));
            QString why;
            QVERIFY2(near(*ruler, expected.x(), 6 * scale.across, &why), qPrintable(why));
            // The record counts sheets, here 1.
            QCOMPARE(recorded.value(QStringLiteral("sheets")).toInt(), 1);
            // Tiles are fully checked above, so the shared ruler checks below are skipped.
            return;
        }
        if (path == QLatin1String("area")) {
            SinglePagePrint job;
            job.pdfFile = source;
            job.documentId = QStringLiteral("doc-1");
            job.printerName = QStringLiteral("Laser_400");
            job.paperSize = QStringLiteral("Letter");
            // The area shrinks by shift so that, once moved by shift, it still ends at the paper
            // edge. For example, 8.5 - 0.25 = 8.25 wide, from 0.25 to 8.5.
            job.selectionWidth = 8.5 - shift;
            job.selectionHeight = 11.0 - shift;
            job.documentsDir = _dir.path();
            job.scale = scale;
            job.shiftX = job.shiftY = shift;
            job.printableLeft = anchor.x();
            job.printableTop = anchor.y();
            result = QCoro::waitFor(printSinglePage(job, logger, &_service));
            // The record keeps the unscaled selection width, 8.25 for the 0.25 row, not 8.25 *
            // 1.01.
            QCOMPARE(recorded.value(QStringLiteral("width")).toDouble(), 8.5 - shift);
        } else {
            MultiplePagesPrint job;
            job.selectedPagesFile = source;
            job.documentId = QStringLiteral("doc-1");
            job.printerName = QStringLiteral("Laser_400");
            job.paperSize = QStringLiteral("Letter");
            job.scale = scale;
            job.printableLeft = anchor.x();
            job.printableTop = anchor.y();
            result = QCoro::waitFor(printSelectedPages(job, logger, &_service));
            QCOMPARE(recorded.value(QStringLiteral("from_page")).toInt(), 1);
        }
        // Shared by the area and pages paths.
        QVERIFY2(result.sent, qPrintable(result.message));
        const auto job = _cups.nextJob();
        QVERIFY(job);
        // The page moved by `shift`, then scaled about the printable corner.
        for (QPointF* p : {&layout.inchRulerAcross, &layout.cmRulerAcross, &layout.inchRulerDown, &layout.cmRulerDown})
            *p += QPointF(shift, shift);
        const auto rulers = readRulers(job->document, layout, scale.across, scale.down, anchor);
        QVERIFY(rulers);
        // Scales v about a. For example, v 1.75, a 1.5 and s 1.01 give 1.5 + 1.01 * 0.25 = 1.7525.
        const auto at = [&](double v, double a, double s) { return a + s * (v - a); };
        QString why;
        QVERIFY2(near(rulers->inchAcross, at(layout.inchRulerAcross.x(), anchor.x(), scale.across), 6 * scale.across, &why),
                 qPrintable(why));
        QVERIFY2(near(rulers->cmAcross, at(layout.cmRulerAcross.x(), anchor.x(), scale.across), 15 * kCm * scale.across, &why),
                 qPrintable(why));
        QVERIFY2(near(rulers->inchDown, at(layout.inchRulerDown.y(), anchor.y(), scale.down), 6 * scale.down, &why),
                 qPrintable(why));
        QVERIFY2(near(rulers->cmDown, at(layout.cmRulerDown.y(), anchor.y(), scale.down), 15 * kCm * scale.down, &why),
                 qPrintable(why));
    }

    // The command-line tool: the sheet, and --scale on a print subcommand.
    void commandLine() {
        // The tool path is taken only from the VL_BIN_DIR environment variable.
        const QString tool = qEnvironmentVariable("VL_BIN_DIR") + QStringLiteral("/vellmora-pattern");
        // Returns -1 when the tool ends abnormally. The result of waitForFinished is not checked.
        const auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(tool, args);
            p.waitForFinished(120000);
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        const QString sheetPdf = _dir.filePath(QStringLiteral("cli-sheet.pdf"));
        QCOMPARE(run({QStringLiteral("calibration"), QStringLiteral("--paper"), QStringLiteral("A4"),
                      QStringLiteral("--margins"), QStringLiteral("0.2,0.3,0.2,0.2"), QStringLiteral("--out"), sheetPdf}),
                 0);
        // Built from the same paper and margins as the command, so its layout gives the positions
        // where the tool should have placed the rulers.
        CalibrationSheet sheet{.printerName = QString(), .paperName = QStringLiteral("A4"), .paperWidth = 8.27,
                               .paperHeight = 11.69, .margins = PaperMargins{0.2, 0.3, 0.2, 0.2}, .date = {}};
        CalibrationLayout layout = calibrationLayout(sheet);
        auto rulers = readRulers(sheetPdf, layout);
        QVERIFY(rulers);
        QString why;
        QVERIFY2(near(rulers->inchAcross, layout.inchRulerAcross.x(), 6, &why), qPrintable(why));
        QVERIFY2(near(rulers->cmDown, layout.cmRulerDown.y(), 15 * kCm, &why), qPrintable(why));

        // The sheet as a page, printed as an area with a correction: scaled about the corner.
        const QString scaled = _dir.filePath(QStringLiteral("cli-area.pdf"));
        QCOMPARE(run({QStringLiteral("area"), sheetPdf, QStringLiteral("--page"), QStringLiteral("1"),
                      QStringLiteral("--width"), QStringLiteral("8.27"), QStringLiteral("--height"),
                      QStringLiteral("11.69"), QStringLiteral("--paper"), QStringLiteral("A4"), QStringLiteral("--scale"),
                      QStringLiteral("1.01,0.995"), QStringLiteral("--out"), scaled}),
                 0);
        // No anchor is passed, so scaling is about (0, 0), the paper corner. The expected starts
        // are therefore simply 1.01 * x and 0.995 * y.
        rulers = readRulers(scaled, layout, 1.01, 0.995);
        QVERIFY(rulers);
        QVERIFY2(near(rulers->inchAcross, 1.01 * layout.inchRulerAcross.x(), 6 * 1.01, &why), qPrintable(why));
        QVERIFY2(near(rulers->inchDown, 0.995 * layout.inchRulerDown.y(), 6 * 0.995, &why), qPrintable(why));

        // Refused: a factor past 5 %, margins leaving no room. Nothing is written.
        const QString refused = _dir.filePath(QStringLiteral("cli-refused.pdf"));
        // A factor of 1.2 is 20 %, beyond the 5 % limit, so the tool must refuse with exit code 2.
        QCOMPARE(run({QStringLiteral("pages"), sheetPdf, QStringLiteral("--from"), QStringLiteral("1"),
                      QStringLiteral("--to"), QStringLiteral("1"), QStringLiteral("--scale"), QStringLiteral("1.2,1"),
                      QStringLiteral("--out"), refused}),
                 2);
        // Two 3 in margins on Letter leave too little room for the sheet, so it is refused the
        // same way.
        QCOMPARE(run({QStringLiteral("calibration"), QStringLiteral("--paper"), QStringLiteral("Letter"),
                      QStringLiteral("--margins"), QStringLiteral("3,0,3,0"), QStringLiteral("--out"), refused}),
                 2);
        // Both refusals name the same output file, so one check covers them.
        QVERIFY(!QFile::exists(refused));
    }

    // Every paper of the table, with the printer's margins unknown and at
    // 0.75 in on each side: the sheet fits, its rulers are as long as the
    // paper allows (at least 7 in across and 9.5 in down on A4 and Letter
    // with the usual quarter inch), marked every 1/16 in and every millimetre,
    // and measure what the layout says.
    void sheetFitsEveryPaper_data() {
        // Each paper appears twice: with margins unknown (0) and with 0.75 in margins.
        QTest::addColumn<QString>("paper");
        QTest::addColumn<double>("margin"); // inches each side; 0: not known
        for (const PaperSize& p : paperSizes())
            for (double margin : {0.0, 0.75})
                QTest::addRow("%s, margins %.2f", qPrintable(p.name), margin) << p.name << margin;
    }
    void sheetFitsEveryPaper() {
        QFETCH(QString, paper);
        QFETCH(double, margin);
        const PaperSize size = *findPaperSize(paper);
        CalibrationSheet sheet{.printerName = QStringLiteral("Laser_400"), .paperName = paper,
                               .paperWidth = size.width, .paperHeight = size.height, .margins = std::nullopt,
                               .date = QDate(2026, 12, 16)};
        // A margin of 0 stands for unknown, so sheet.margins stays nullopt.
        if (margin > 0) sheet.margins = PaperMargins{margin, margin, margin, margin};
        // When margins are unknown the test assumes the usual quarter inch.
        const double m = margin > 0 ? margin : 0.25;
        const CalibrationLayout layout = calibrationLayout(sheet);
        // The whole layout must lie within this printable rectangle.
        const QRectF printable(m, m, size.width - 2 * m, size.height - 2 * m);
        QVERIFY(printable.contains(layout.extent));
        // The longest half-inch (whole-centimetre) lengths that fit beside the rulers' bands.
        QVERIFY(layout.inchAcross > size.width - 2 * m - 0.5 - 0.5);
        // For Letter with a 0.25 in margin this needs more than 11 - 0.5 - 1.5 = 9.0 in.
        QVERIFY(layout.inchDown > size.height - 2 * m - 0.5 - 0.5 - 0.5);
        // The 15 cm length is required only when margins are unknown. 0.75 in margins may leave
        // less room.
        QVERIFY(layout.cmAcross >= 15 || margin > 0);
        if ((paper == "A4" || paper == "Letter") && margin == 0) {
            QVERIFY(layout.inchAcross >= 7);
            QVERIFY(layout.inchDown >= 9.5);
        }
        const QString pdf = _dir.filePath(QStringLiteral("every-%1-%2.pdf").arg(paper).arg(margin));
        writeCalibrationSheet(sheet, pdf);
        QString error;
        const QPointF a = layout.inchRulerAcross, d = layout.inchRulerDown;
        // A tighter search window (±0.05 in) than readRulers uses, since the sheet is read
        // straight from the written PDF.
        const auto across = measureHorizontalRuler(pdf, a, a.x() - 0.05, a.x() + layout.inchAcross + 0.05, 0.25, kDpi, &error);
        QVERIFY2(across, qPrintable(error));
        const auto down = measureVerticalRuler(pdf, d, d.y() - 0.05, d.y() + layout.inchDown + 0.05, 0.25, kDpi, &error);
        QVERIFY2(down, qPrintable(error));
        QString why;
        QVERIFY2(near(*across, a.x(), layout.inchAcross, &why), qPrintable(why));
        QVERIFY2(near(*down, d.y(), layout.inchDown, &why), qPrintable(why));
        // Every tick, read close to the baseline: one each 1/16 in, one each millimetre.
        const auto fine = measureTicks(pdf, a, layout.inchAcross, true);
        QCOMPARE(fine, int(std::lround(layout.inchAcross * 16)) + 1);
        const auto fineDown = measureTicks(pdf, d, layout.inchDown, false);
        QCOMPARE(fineDown, int(std::lround(layout.inchDown * 16)) + 1);
        // cmAcross is in centimetres, so it is converted with kCm for the strip length. A 15 cm
        // ruler gives 151 millimetre ticks.
        const auto mm = measureTicks(pdf, layout.cmRulerAcross, layout.cmAcross * kCm, true);
        QCOMPARE(mm, int(std::lround(layout.cmAcross * 10)) + 1);
    }

    void sheetKeepsInsideThePrintableArea() {
        CalibrationSheet sheet{.printerName = QStringLiteral("Laser_400"), .paperName = QStringLiteral("Letter"),
                               .paperWidth = 8.5, .paperHeight = 11.0,
                               .margins = PaperMargins{0.5, 0.75, 0.25, 0.25}, .date = QDate(2026, 12, 16)};
        const CalibrationLayout layout = calibrationLayout(sheet);
        // The origin sits 0.25 in further in than the first two margin values, 0.5 and 0.75.
        QCOMPARE(layout.origin, QPointF(0.75, 1.0));
        const QString pdf = _dir.filePath(QStringLiteral("margins.pdf"));
        writeCalibrationSheet(sheet, pdf);
        const auto rulers = readRulers(pdf, layout);
        QVERIFY(rulers);
        QString why;
        QVERIFY2(near(rulers->inchAcross, layout.inchRulerAcross.x(), 6, &why), qPrintable(why));
        QVERIFY2(near(rulers->inchDown, layout.inchRulerDown.y(), 6, &why), qPrintable(why));
        // Margins that leave no room: refused, nothing written.
        sheet.margins = PaperMargins{2.0, 0.25, 2.0, 0.25};
        const QString refused = _dir.filePath(QStringLiteral("refused.pdf"));
        // Any exception derived from std::exception counts as the refusal. The output file must
        // not be created.
        QVERIFY_THROWS_EXCEPTION(std::exception, writeCalibrationSheet(sheet, refused));
        QVERIFY(!QFile::exists(refused));
    }
};

QTEST_GUILESS_MAIN(TestScaleCheckPrinting)
#include "test_scale_check_printing.moc"
