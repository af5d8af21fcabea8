// Tiles through a real, private CUPS: every sheet the printer received is cut
// to where its region must lie and compared by pixels with that region of the
// source page (rendered on its own), for large pages on Letter and A4 in both
// orientations, and for rotated, cropped, offset and /UserUnit pages. Also:
// the printer's margins as CUPS reports them, annotations on paper, the
// marks staying outside the content window, and the print's activity record
// on the reference server over TLS (a failure to record never fails the print).

#include "core/common/app_exception.h"
#include "core/common/preferences.h"
#include "core/pdf/pdf_compose.h"
#include "core/pdf/print_plan.h"
#include "core/printing/print_jobs.h"
#include "core/printing/tile_layout.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "platform/printing/cups_print_service.h"
#include "support/api_session.h"
#include "support/cups_harness.h"
#include "support/pdf_fixtures.h"
#include "support/reference_server.h"
#include "support/task_runner.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>

using namespace vl;
using namespace vl::test;

Q_DECLARE_METATYPE(vl::test::FixturePage)
Q_DECLARE_METATYPE(vl::TileOrientation)

namespace {

constexpr double kDpi = 36.0;

FixturePage fixturePage(FixtureBox media, int rotate = 0, std::optional<FixtureBox> crop = std::nullopt,
                        double userUnit = 1.0) {
    FixturePage p;
    p.media = media;
    p.rotate = rotate;
    p.crop = crop;
    p.userUnit = userUnit;
    p.seed = 5;
    return p;
}

PageGeometry geometryOf(const QString& path, int index) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    return pageGeometry(QPDFPageDocumentHelper(pdf).getAllPages().at(size_t(index)));
}

// Every page of `pdf` rendered with its CropBox at `dpi`.
QList<QImage> renderAll(const QString& pdf, double dpi, QString* error) {
    QTemporaryDir dir;
    QProcess p;
    p.start("pdftoppm", {"-cropbox", "-r", QString::number(dpi), "-png", pdf, dir.filePath("p")});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        *error = "pdftoppm failed: " + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QList<QImage> images;
    QStringList files = QDir(dir.path()).entryList({"p-*.png"}, QDir::Files, QDir::Name);
    for (const QString& f : files)
        images << QImage(dir.filePath(f)).convertToFormat(QImage::Format_RGB32);
    return images;
}

// A copy of `pdf` whose page i has the CropBox boxes[i] (in its user space)
// and, when not 0, the /Rotate `rotate`.
void writeWithCropBoxes(const QString& pdf, const QList<PdfBox>& boxes, const QString& out, int rotate = 0) {
    QPDF doc;
    doc.processFile(pdf.toLocal8Bit().constData());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    for (size_t i = 0; i < pages.size() && i < size_t(boxes.size()); ++i)
        pages[i].getObjectHandle().replaceKey(
            "/CropBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                            boxes[int(i)].llx, boxes[int(i)].lly, boxes[int(i)].urx, boxes[int(i)].ury)));
    if (rotate != 0)
        for (QPDFPageObjectHelper& page : pages)
            page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
    const std::string name = out.toLocal8Bit().toStdString();
    QPDFWriter w(doc, name.c_str());
    w.write();
}

// The user-space box of a display-space rectangle of a page.
PdfBox userBox(const PageGeometry& g, const PlanRect& r) {
    const Affine back = g.toDisplay().inverted();
    double xs[4], ys[4];
    back.apply(r.x, r.y, xs[0], ys[0]);
    back.apply(r.right(), r.y, xs[1], ys[1]);
    back.apply(r.x, r.bottom(), xs[2], ys[2]);
    back.apply(r.right(), r.bottom(), xs[3], ys[3]);
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4)};
}

// Where sheet s's region lies on its paper, as a CropBox of the sheet (y up).
PdfBox placedBox(const TileLayout& layout, const TileSheet& s) {
    const double w = layout.landscape ? s.region.height : s.region.width;
    const double h = layout.landscape ? s.region.width : s.region.height;
    const double left = layout.landscape ? s.offsetX - w : s.offsetX;
    return {left, layout.paperHeight - s.offsetY - h, left + w, layout.paperHeight - s.offsetY};
}

int pageCountOf(const QString& pdf) {
    QPDF doc;
    doc.processFile(pdf.toLocal8Bit().constData());
    return int(QPDFPageDocumentHelper(doc).getAllPages().size());
}

// A page with one square annotation (print flag, its own appearance) and no content of its own.
void writeAnnotatedPdf(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle ap = QPDFObjectHandle::newStream(&pdf, "0 0 1 rg 0 0 144 144 re f\n");
    ap.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    ap.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    ap.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 144 144]"));
    QPDFObjectHandle annot = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Square /Rect [72 576 216 720] /F 4 /C [0 0 1] >>"));
    QPDFObjectHandle apDict = QPDFObjectHandle::newDictionary();
    apDict.replaceKey("/N", ap);
    annot.replaceKey("/AP", apDict);
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 g 300 300 10 10 re f\n"));
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({annot}));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    const std::string name = path.toLocal8Bit().toStdString();
    QPDFWriter w(pdf, name.c_str());
    w.write();
}

// Share of pixels in the display-space rectangle (points) of `image` (at dpi) that are strongly blue.
double blueShare(const QImage& image, QRectF pt, double dpi) {
    const QRect px = QRectF(pt.x() * dpi / 72, pt.y() * dpi / 72, pt.width() * dpi / 72,
                            pt.height() * dpi / 72)
                         .toAlignedRect()
                         .adjusted(2, 2, -2, -2);
    int blue = 0, all = 0;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x, ++all) {
            const QRgb c = image.pixel(x, y);
            if (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60) ++blue;
        }
    return all ? double(blue) / all : 0.0;
}

} // namespace

class TestTiledPrinting : public QObject {
    Q_OBJECT

    CupsHarness _cups;
    CupsPrintService _service;
    ReferenceServer _server;
    std::unique_ptr<test::ApiSession> _api;
    QTemporaryDir _dir;
    int _serial = 0;

    QString path(const QString& stem) { return _dir.filePath(stem + QString::number(++_serial) + ".pdf"); }

    // Sends `pdf` to the laser queue on the paper `windowsId`; the received file.
    QString sendAndReceive(const QString& pdf, int windowsId) {
        const auto received = _cups.printAndWait(_service, "Laser_400", pdf, {PrintOption{windowsId}});
        return received ? received->document : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QString error;
        QVERIFY2(_cups.startFor(_service, &error), qPrintable(error));
        // Signed in on the reference server, so the print's record goes out as the application sends it.
        QVERIFY2(_server.start(), qPrintable(_server.errorText()));
        _api = std::make_unique<test::ApiSession>(_server);
        QCOMPARE(_api->signIn(QStringLiteral("tiles-device")).status, 200);
    }
    void cleanupTestCase() {
        _api.reset();
        PrintService::setInstance(nullptr);
        _cups.stop();
    }

    void printerReportsItsMargins() {
        // The emulated printer's media database gives 6.35 mm on every side.
        const auto letter = QCoro::waitFor(_service.readPrintableMargins("Laser_400", 215.9, 279.4));
        QVERIFY(letter.has_value());
        for (double v : {letter->left, letter->top, letter->right, letter->bottom})
            QVERIFY2(std::fabs(v - 18.0) < 0.01, qPrintable(QString::number(v)));
        QVERIFY(!QCoro::waitFor(_service.readPrintableMargins("No_Such_Printer", 215.9, 279.4)).has_value());
    }

    void receivedSheetsShowTheirRegionsAtTrueSize_data() {
        QTest::addColumn<FixturePage>("source");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<TileOrientation>("orientation");
        QTest::addColumn<bool>("landscape");
        const FixturePage a0 = fixturePage({0, 0, 2384, 3370});
        QTest::newRow("A0 on Letter, portrait") << a0 << "Letter" << TileOrientation::Portrait << false;
        QTest::newRow("A0 on Letter, landscape") << a0 << "Letter" << TileOrientation::Landscape << true;
        QTest::newRow("A0 on A4, portrait") << a0 << "A4" << TileOrientation::Portrait << false;
        QTest::newRow("A0 on A4, landscape") << a0 << "A4" << TileOrientation::Landscape << true;
        QTest::newRow("rotated 90, CropBox offset, MediaBox origin off zero")
            << fixturePage({-300, 150, 1400, 1350}, 90, FixtureBox{-250, 190, 1330, 1300}) << "Letter"
            << TileOrientation::Auto << true;
        QTest::newRow("rotated 270, /UserUnit 2")
            << fixturePage({0, 0, 700, 900}, 270, std::nullopt, 2.0) << "A4" << TileOrientation::Auto << false;
    }
    void receivedSheetsShowTheirRegionsAtTrueSize() {
        QFETCH(FixturePage, source);
        QFETCH(QString, paper);
        QFETCH(TileOrientation, orientation);
        QFETCH(bool, landscape);
        const QString src = path("source");
        writeFixturePdf(src, {source});
        const PageGeometry g = geometryOf(src, 0);

        const bool a4 = paper == "A4";
        const auto margins = QCoro::waitFor(
            _service.readPrintableMargins("Laser_400", a4 ? 210.0 : 215.9, a4 ? 297.0 : 279.4));
        QVERIFY(margins.has_value());
        TileOptions options;
        options.paperWidth = a4 ? 595.28 : 612;
        options.paperHeight = a4 ? 841.89 : 792;
        options.orientation = orientation;
        options.margins = *margins;
        const TileLayout layout = layoutTiles(g.widthPoints(), g.heightPoints(), options);
        QCOMPARE(layout.landscape, landscape);
        QVERIFY(layout.sheets.size() > 1);

        PrintPlan plan = tilesPlan(PlanDocument::open(src), 0, layout);
        const QString tiles = path("tiles");
        composePrintPlan(plan, tiles);
        const QString received = sendAndReceive(tiles, a4 ? 9 : 1);
        QVERIFY(!received.isEmpty());
        QCOMPARE(pageCountOf(received), int(layout.sheets.size()));

        // Each received sheet cut to where its region must be, against the
        // source page cut to the region (poppler ignores /UserUnit: rendered u times finer).
        QList<PdfBox> placed, regions;
        for (const TileSheet& s : layout.sheets) {
            placed << placedBox(layout, s);
            regions << userBox(g, s.region);
        }
        const QString receivedCut = path("received_cut"), referenceMany = path("reference_many"),
                      referenceCut = path("reference_cut");
        // A region placed a quarter turn clockwise is turned back for the
        // comparison, so both images start at the region's top-left corner.
        writeWithCropBoxes(received, placed, receivedCut, layout.landscape ? 270 : 0);
        writeFixturePdf(referenceMany, QList<FixturePage>(layout.sheets.size(), source));
        writeWithCropBoxes(referenceMany, regions, referenceCut);
        QString error;
        const QList<QImage> got = renderAll(receivedCut, kDpi, &error);
        QVERIFY2(!got.isEmpty(), qPrintable(error));
        const QList<QImage> want = renderAll(referenceCut, kDpi * g.userUnit, &error);
        QVERIFY2(want.size() == got.size(), qPrintable(error));
        for (qsizetype i = 0; i < got.size(); ++i) {
            // The outermost pixels are left out: where a region's edge falls
            // inside a pixel the renderer rounds a turned page's crop box
            // differently from an upright one. A shift of the content shows at
            // every cell boundary inside.
            QVERIFY2(std::abs(got[i].width() - want[i].width()) <= 1 &&
                         std::abs(got[i].height() - want[i].height()) <= 1,
                     qPrintable(QStringLiteral("sheet %1: %2 x %3 pixels, region %4 x %5")
                                    .arg(i + 1).arg(got[i].width()).arg(got[i].height())
                                    .arg(want[i].width()).arg(want[i].height())));
            const QRect inner(1, 1, std::min(got[i].width(), want[i].width()) - 2,
                              std::min(got[i].height(), want[i].height()) - 2);
            const double mismatch = mismatchRatio(got[i].copy(inner), want[i].copy(inner));
            QVERIFY2(mismatch < 0.01, qPrintable(QStringLiteral("sheet %1 (%2) differs: %3")
                                                      .arg(i + 1)
                                                      .arg(layout.sheets[size_t(i)].label)
                                                      .arg(mismatch)));
        }
    }

    void marksStayOutsideTheWindow_data() {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait") << false;
        QTest::newRow("landscape") << true;
    }
    void marksStayOutsideTheWindow() {
        // A page inked all over: inside each window only pattern (black), and the
        // alignment ticks of neighbours fall on the same page line.
        QFETCH(bool, landscape);
        const QString src = path("black");
        writeMarksPdf(src, 1500, 1700, {QRectF(0, 0, 1500, 1700)});
        TileOptions options;
        options.orientation = landscape ? TileOrientation::Landscape : TileOrientation::Portrait;
        const TileLayout layout = layoutTiles(1500, 1700, options);
        QVERIFY(layout.columns >= 2 && layout.rows >= 2);
        PrintPlan plan = tilesPlan(PlanDocument::open(src), 0, layout);
        const QString out = path("tiles_black");
        composePrintPlan(plan, out);
        QString error;
        const QList<QImage> sheets = renderAll(out, 72, &error);
        QCOMPARE(sheets.size(), qsizetype(layout.sheets.size()));
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            const TileSheet& s = layout.sheets[size_t(i)];
            const double w = landscape ? s.region.height : s.region.width;
            const double h = landscape ? s.region.width : s.region.height;
            const QRect content = QRectF(landscape ? s.offsetX - w : s.offsetX, s.offsetY, w, h)
                                      .toAlignedRect()
                                      .adjusted(1, 1, -1, -1);
            int notBlack = 0;
            for (int y = content.top(); y <= content.bottom(); ++y)
                for (int x = content.left(); x <= content.right(); ++x)
                    if (qGray(sheets[i].pixel(x, y)) > 40) ++notBlack;
            QVERIFY2(notBlack == 0, qPrintable(QStringLiteral("%1 pixels not pattern in %2").arg(notBlack).arg(s.label)));
            // Nothing of the pattern outside the window: the band round it is paper and marks only.
            const QRect window = QRectF(layout.window.x, layout.window.y, layout.window.width,
                                        layout.window.height).toAlignedRect();
            int darkOutside = 0, inkOutside = 0;
            for (int y = 0; y < sheets[i].height(); ++y)
                for (int x = 0; x < sheets[i].width(); ++x) {
                    if (window.adjusted(-1, -1, 1, 1).contains(x, y)) continue;
                    const int grey = qGray(sheets[i].pixel(x, y));
                    if (grey < 250) ++inkOutside;
                    if (grey < 40) ++darkOutside;
                }
            QVERIFY2(inkOutside > 0, "no marks on the sheet");
            QVERIFY2(darkOutside < 3000, qPrintable(QStringLiteral("%1 dark pixels outside the window of %2")
                                                         .arg(darkOutside).arg(s.label)));
        }
        // Ticks: A1's ticks for its right neighbour and A2's for its left one
        // lie on the same page lines.
        auto tickLines = [&](int index) {
            const TileSheet& s = layout.sheets[size_t(index)];
            const QImage& img = sheets[index];
            QList<double> pageLines;
            // The band above (portrait) or left of (landscape) the window.
            if (!landscape) {
                const int y = int(layout.window.y) - 6;
                for (int x = int(layout.window.x) - 2; x < int(layout.window.right()) + 3; ++x)
                    if (qGray(img.pixel(x, y)) < 128) pageLines << s.region.x + (x + 0.5 - s.offsetX);
            } else {
                const int x = int(layout.window.x) - 6;
                for (int y = int(layout.window.y) - 2; y < int(layout.window.bottom()) + 3; ++y)
                    if (qGray(img.pixel(x, y)) < 128) pageLines << s.region.x + (y + 0.5 - s.offsetY);
            }
            return pageLines;
        };
        const QList<double> left = tickLines(0), right = tickLines(1);
        QVERIFY2(!left.isEmpty() && !right.isEmpty(), "no alignment ticks found");
        int met = 0;
        for (double a : left)
            for (double b : right)
                if (std::fabs(a - b) <= 1.0) ++met;
        QVERIFY2(met >= 2, qPrintable(QStringLiteral("ticks do not meet: %1 / %2")
                                          .arg(left.size()).arg(right.size())));
    }

    void annotationsArePrinted() {
        // A square annotation drawn by the viewer reaches the paper on both print paths.
        const QString src = path("annotated");
        writeAnnotatedPdf(src);
        const QRectF square(72, 72, 144, 144); // display space of the page
        const QString docs = _dir.filePath("docs");
        QDir().mkpath(docs);
        SinglePagePrint job;
        job.pdfFile = src;
        job.printerName = "Laser_400";
        job.paperSize = "Letter";
        job.documentsDir = docs;
        ActivityLogger none = [](QString, QString, JsonFields) -> QCoro::Task<> {
            return []() -> QCoro::Task<> { co_return; }();
        };
        const PrintResult result = QCoro::waitFor(printSinglePage(job, none));
        QCOMPARE(result.message, QStringLiteral("Print job sent!"));
        const auto single = _cups.nextJob();
        QVERIFY(single);
        QString error;
        const QImage sheet = renderPage(single->document, 1, 72, &error);
        QVERIFY2(!sheet.isNull(), qPrintable(error));
        QVERIFY2(blueShare(sheet, square, 72) > 0.95, "the annotation is missing on the single-page sheet");

        const QString selected = generateSelectedPagesPdf(src, 1, 1, docs);
        const QString received = sendAndReceive(selected, 1);
        const QImage page = renderPage(received, 1, 72, &error);
        QVERIFY2(!page.isNull(), qPrintable(error));
        QVERIFY2(blueShare(page, square, 72) > 0.95, "the annotation is missing on the selected pages");
    }

    void printIsRecordedAndARecordingFailureNeverFailsIt_data() {
        QTest::addColumn<QString>("fault"); // on the server's activity endpoint
        QTest::newRow("recorded") << QString();
        QTest::newRow("server error") << "500";
        QTest::newRow("record refused") << "400";
        QTest::newRow("connection dropped") << "drop";
    }
    void printIsRecordedAndARecordingFailureNeverFailsIt() {
        QFETCH(QString, fault);
        // Page 2 of the document, landscape on A4 with a 0.75 in overlap and
        // one sheet switched off: the record tells the printed sheets.
        const QString src = path("recorded");
        writeFixturePdf(src, {fixturePage({0, 0, 612, 792}), fixturePage({0, 0, 1300, 1500})});
        TileOptions options;
        options.paperWidth = 595.28;
        options.paperHeight = 841.89;
        options.orientation = TileOrientation::Landscape;
        options.overlap = 0.75 * 72;
        TiledPrint job;
        job.sourceFile = src;
        job.page = 2;
        job.documentId = QStringLiteral("109");
        job.printerName = QStringLiteral("Laser_400");
        job.paperSize = QStringLiteral("A4");
        job.layout = layoutTiles(1300, 1500, options);
        QVERIFY(job.layout.sheets.size() > 2);
        job.layout.sheets[1].enabled = false;
        const int printed = int(job.layout.sheets.size()) - 1;
        const QString docs = _dir.filePath(QStringLiteral("docs-") + QString::number(++_serial));
        QVERIFY(QDir().mkpath(docs));
        job.documentsDir = docs;

        _server.clearFaults();
        if (fault == QLatin1String("drop"))
            _server.drop(QStringLiteral("logs")); // every resend too
        else if (!fault.isEmpty())
            _server.failWith(QStringLiteral("logs"), fault.toInt());
        const qsizetype recordsBefore = _server.activityLines().size();
        const PrintResult result = QCoro::waitFor(printTiles(job, defaultActivityLogger(), &_service));
        _server.clearFaults();

        QVERIFY(result.sent);
        QCOMPARE(result.message, QStringLiteral("Print job sent!"));
        const auto received = _cups.nextJob();
        QVERIFY(received);
        QCOMPARE(pageCountOf(received->document), printed);
        // The working file is gone whatever became of the record.
        QCOMPARE(QDir(docs).entryList(QDir::Files | QDir::Hidden), QStringList());

        if (!fault.isEmpty()) {
            QCOMPARE(_server.activityLines().size(), recordsBefore);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(_server.activityLines().size(), recordsBefore + 1, 20000);
        const QString line = _server.activityLines().last();
        QVERIFY2(line.startsWith(QLatin1String(R"({"action":"PRINT_TILED","document_id":"109",)")), qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral(R"("details":{"printer":"Laser_400","paper_size":"A4","page":2,)"
                                              R"("sheets":%1,"overlap":0.75,"landscape":true}})")
                                   .arg(printed)),
                 qPrintable(line));
    }
};

QTEST_MAIN(TestTiledPrinting)
#include "test_tiled_printing.moc"
