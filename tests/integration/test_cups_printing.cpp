// Printing through a real, private CUPS (cupsd + ippeveprinter started by this
// test): printers, papers with their Windows ids, and what the printer really
// receives — vector PDF, copies, media, and marks at their true size.

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/pdf/pdf_compose.h"
#include "core/printing/print_jobs.h"
#include "core/utils/printer_utils.h"
#include "platform/printing/cups_print_service.h"
#include "platform/printing/qprinter_print_service.h"
#include "support/cups_harness.h"
#include "support/pdf_fixtures.h"

#include "support/failure_of.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>

using namespace vl;
using namespace vl::test;

namespace {

// Two marks 6 in apart across and 8 in down on a Letter page (display points).
const QList<QRectF> kMarks{QRectF(72, 72, 36, 36), QRectF(504, 72, 36, 36), QRectF(72, 648, 36, 36)};

// Gives the first page of `path` a /Rotate or a /CropBox (llx lly urx ury), in place.
void reshapePage(const QString& path, int rotate, const QList<double>& cropBox = {}) {
    QPDF pdf;
    const QByteArray file = path.toLocal8Bit();
    pdf.processFile(file.constData());
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle();
    if (rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
    if (!cropBox.isEmpty()) {
        QPDFObjectHandle box = QPDFObjectHandle::newArray();
        for (double v : cropBox)
            box.appendItem(QPDFObjectHandle::newReal(v, 2));
        page.replaceKey("/CropBox", box);
    }
    const QByteArray out = file + ".tmp";
    QPDFWriter writer(pdf, out.constData());
    writer.write();
    QFile::remove(path);
    QFile::rename(QString::fromLocal8Bit(out), path);
}

// Every expected point has a found point within 1.5 points, and nothing else was found.
QString compareCentres(QList<QPointF> found, const QList<QPointF>& expected) {
    QStringList problems;
    for (const QPointF& e : expected) {
        qsizetype best = -1;
        for (qsizetype i = 0; i < found.size(); ++i)
            if (QLineF(found[i], e).length() < 1.5) best = i;
        if (best < 0) problems << QStringLiteral("no mark at (%1, %2)").arg(e.x()).arg(e.y());
        else found.removeAt(best);
    }
    for (const QPointF& f : found)
        problems << QStringLiteral("unexpected mark at (%1, %2)").arg(f.x()).arg(f.y());
    return problems.join(QStringLiteral("; "));
}

} // namespace

class TestCupsPrinting : public QObject {
    Q_OBJECT

    CupsHarness _cups;
    CupsPrintService _service;
    QTemporaryDir _dir;
    QString _marks;

    // Where the first mark is and how far the two others are from it in the
    // document the printer received, in points (rendered at 72 dpi).
    void checkMarksAtTrueSize(const QString& received, double expectedPageW, double expectedPageH,
                              QPointF firstMark) {
        const PageInfo info = readPageInfo(received);
        QVERIFY2(
            std::fabs(info.width * 72 - expectedPageW) < 1.5 &&
                std::fabs(info.height * 72 - expectedPageH) < 1.5,
            qPrintable(QStringLiteral("received page %1 x %2").arg(info.width * 72).arg(info.height * 72)));
        QString error;
        const QImage image = renderPage(received, 1, 72, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        const QList<QPointF> c = markCentres(image);
        QCOMPARE(c.size(), 3);
        const double across = c[1].x() - c[0].x(), down = c[2].y() - c[0].y();
        QVERIFY2(std::fabs(across - 432) < 1.5 && std::fabs(down - 576) < 1.5,
                 qPrintable(QStringLiteral("marks %1 and %2 points apart").arg(across).arg(down)));
        QVERIFY2(QLineF(c[0], firstMark).length() < 1.5,
                 qPrintable(QStringLiteral("first mark at (%1, %2), expected (%3, %4)")
                                .arg(c[0].x())
                                .arg(c[0].y())
                                .arg(firstMark.x())
                                .arg(firstMark.y())));
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QString error;
        QVERIFY2(_cups.startFor(_service, &error), qPrintable(error));
        _marks = _dir.filePath("marks.pdf");
        writeMarksPdf(_marks, 612, 792, kMarks);
    }
    void cleanupTestCase() {
        PrintService::setInstance(nullptr);
        _cups.stop();
    }

    void printersAreListedPhysicalFirst() {
        QStringList names;
        for (const Printer& p : PrinterUtils::getPrinters())
            names << p.name;
        QCOMPARE(names, (QStringList{"Laser_400", "Zeta_Plotter", "Fax_Office", "Print_to_PDF"}));
    }

    void papersCarryWindowsIds() {
        const std::optional<PrinterCapabilities> caps =
            QCoro::waitFor(_service.readWindowsCapabilities("Laser_400"));
        QVERIFY(caps.has_value());
        QMap<int, QSizeF> sizes;
        for (const WindowsPaperSize& p : caps->paperSizes)
            if (!sizes.contains(p.id)) sizes.insert(p.id, QSizeF(p.widthMm, p.heightMm));
        QVERIFY(sizes.contains(1) && sizes.contains(9));
        QCOMPARE(sizes[1], QSizeF(215.9, 279.4));
        QCOMPARE(sizes[9], QSizeF(210, 297));
        QCOMPARE(PrinterUtils::findWindowsPaperId(caps, 8.5, 11.0).value_or(-1), 1);
        QCOMPARE(PrinterUtils::findWindowsPaperId(caps, 8.27, 11.69).value_or(-1), 9);
        QVERIFY(!QCoro::waitFor(_service.readWindowsCapabilities("No_Such_Printer")).has_value());
    }

    void singlePagePrintReachesThePrinterAtTrueScale() {
        SinglePagePrint job;
        job.pdfFile = _marks;
        job.documentId = "doc-1";
        job.printerName = "Laser_400";
        job.paperSize = "Letter";
        job.selectionWidth = 8.5;
        job.selectionHeight = 11.0;
        job.copies = 2;
        job.documentsDir = _dir.filePath("docs");
        QList<QByteArray> records;
        ActivityLogger logger = [&records](QString, QString, JsonFields details) -> QCoro::Task<> {
            records << details.encode();
            return []() -> QCoro::Task<> { co_return; }();
        };
        const PrintResult result = QCoro::waitFor(printSinglePage(job, logger));
        QCOMPARE(result.message, QStringLiteral("Print job sent!"));
        const auto received = _cups.nextJob();
        QVERIFY(received);
        QCOMPARE(received->attributes.value("IPP_COPIES"), QStringLiteral("2"));
        QVERIFY2(received->attributes.value("IPP_MEDIA_COL").contains("x-dimension=21590 y-dimension=27940"),
                 qPrintable(received->attributes.value("IPP_MEDIA_COL")));
        QCOMPARE(received->attributes.value("CONTENT_TYPE"), QStringLiteral("application/pdf"));
        checkMarksAtTrueSize(received->document, 612, 792, QPointF(90, 90));
        QCOMPARE(records.size(), 1);
    }

    void letterSheetOnA4MediaArrivesUnscaled() {
        // The paper file of a Letter sheet, sent on A4: centred as it is, not shrunk to fit.
        const QString cropped = createCroppedPdf(_marks, false, 8.5, 11.0, _dir.path());
        const QString paper = placeOnPaper(cropped, 612, 792, false, _dir.path());
        const auto received = _cups.printAndWait(_service, "Laser_400", paper, {PrintOption{9}});
        QVERIFY(received);
        QVERIFY2(received->attributes.value("IPP_MEDIA_COL").contains("x-dimension=21000 y-dimension=29700"),
                 qPrintable(received->attributes.value("IPP_MEDIA_COL")));
        // Centred: 8.36 pt of the Letter width lost on either side, 24.95 pt of A4 above and below.
        checkMarksAtTrueSize(received->document, 595.28, 841.89, QPointF(90 - 8.36, 90 + 24.945));
    }

    void rawQueueGetsTheFileAsItIs() {
        const auto received = _cups.printAndWait(_service, "Zeta_Plotter", _marks);
        QVERIFY(received);
        QFile a(_marks), b(received->document);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }

    void failuresCarryTheSystemsText_data() {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing printer") << "No_Such_Printer"
                                         << "marks"
                                         << "Exception: The printer or class does not exist.";
        QTest::newRow("missing file") << "Laser_400"
                                      << "gone"
                                      << "Exception: File not found: ";
    }
    void failuresCarryTheSystemsText() {
        QFETCH(QString, printer);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const QString path = file == "marks" ? _marks : _dir.filePath("gone.pdf");
        const QString failure = failureOf([&] { _service.submit(printer, path, 1, {}); });
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
        // Through the print action the same text reaches the user.
        SinglePagePrint job;
        job.pdfFile = _marks;
        job.printerName = printer;
        job.paperSize = "Letter";
        job.documentsDir = _dir.path();
        if (file == "marks") {
            QStringList lines;
            const ConsoleSink previous = setConsoleSink([&lines](const QString& l) { lines << l; });
            const PrintResult result = QCoro::waitFor(printSinglePage(job, {}));
            setConsoleSink(previous);
            QCOMPARE(result.message, "Error during printing: " + expected);
            QVERIFY(!result.sent);
        }
    }

    void qprinterPathPrintsAtTrueScale() {
        QPrinterPrintService qprinter;
        QStringList names;
        for (const Printer& p : qprinter.listPrinters())
            names << p.name;
        QVERIFY2(names.contains("Laser_400"), qPrintable(names.join(',')));
        const auto caps = QCoro::waitFor(qprinter.readWindowsCapabilities("Laser_400"));
        QCOMPARE(PrinterUtils::findWindowsPaperId(caps, 8.5, 11.0).value_or(-1), 1);
        QCoro::waitFor(qprinter.printPdf("Laser_400", _marks, 1, {PrintOption{1}}));
        const auto received = _cups.nextJob();
        QVERIFY(received);
        checkMarksAtTrueSize(received->document, 612, 792, QPointF(90, 90));
        const QString failure =
            failureOf([&] { QPrinterPrintService::print("No_Such_Printer", _marks, 1, {}); });
        QVERIFY2(failure.startsWith("Exception: The printer No_Such_Printer does not exist"),
                 qPrintable(failure));
    }

    // Pages that do not match the paper, through QPrinter and Qt's CUPS backend:
    // turned a quarter turn clockwise when their orientation differs from the
    // paper's, centred, never scaled. Positions are the mark centres on the
    // received sheet, in points from its top-left corner.
    void qprinterPathTurnsAndCentresPages_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("paperId");
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<QList<QPointF>>("expected");
        // An 11 x 8.5 in page, marks centred at (90, 90), (702, 90), (90, 522):
        // turned onto Letter, (x, y) lands at (612 - y, x).
        QTest::newRow("landscape page on Letter")
            << "landscape" << 1 << QSizeF(612, 792) << QList<QPointF>{{522, 90}, {522, 702}, {90, 90}};
        // A Letter page with /Rotate 90 is shown as 11 x 8.5 in and turned back:
        // its unrotated content ends up upside down, (x, y) at (612 - x, 792 - y).
        QTest::newRow("page with /Rotate 90 on Letter")
            << "rotated" << 1 << QSizeF(612, 792) << QList<QPointF>{{522, 702}, {90, 702}, {522, 126}};
        // A 400 x 500 pt crop box at (100, 142) from the media's top-left corner,
        // centred on Letter at (106, 146); the mark outside the crop box is not printed.
        QTest::newRow("crop box with an offset on Letter")
            << "cropped" << 1 << QSizeF(612, 792) << QList<QPointF>{{196, 194}, {436, 194}, {196, 604}};
        // A Letter page on A4: centred, the width overhanging equally on both sides.
        QTest::newRow("Letter page on A4") << "letter" << 9 << QSizeF(595.28, 841.89)
                                           << QList<QPointF>{{81.64, 114.95}, {513.64, 114.95}, {81.64, 690.95}};
    }
    void qprinterPathTurnsAndCentresPages() {
        QFETCH(QString, shape);
        QFETCH(int, paperId);
        QFETCH(QSizeF, paper);
        QFETCH(QList<QPointF>, expected);
        const QString source = _dir.filePath(shape + ".pdf");
        if (shape == "landscape") {
            writeMarksPdf(source, 792, 612,
                          {QRectF(72, 72, 36, 36), QRectF(684, 72, 36, 36), QRectF(72, 504, 36, 36)});
        } else if (shape == "rotated") {
            writeMarksPdf(source, 612, 792, kMarks);
            reshapePage(source, 90);
        } else if (shape == "cropped") {
            writeMarksPdf(source, 612, 792,
                          {QRectF(172, 172, 36, 36), QRectF(412, 172, 36, 36), QRectF(172, 582, 36, 36),
                           QRectF(30, 30, 36, 36)});
            reshapePage(source, 0, {100, 150, 500, 650});
        } else {
            writeMarksPdf(source, 612, 792, kMarks);
        }
        QCoro::waitFor(QPrinterPrintService().printPdf("Laser_400", source, 1, {PrintOption{paperId}}));
        const auto received = _cups.nextJob();
        QVERIFY(received);
        const PageInfo info = readPageInfo(received->document);
        QVERIFY2(std::fabs(info.width * 72 - paper.width()) < 1.5 && std::fabs(info.height * 72 - paper.height()) < 1.5,
                 qPrintable(QStringLiteral("received sheet %1 x %2").arg(info.width * 72).arg(info.height * 72)));
        QString error;
        const QImage image = renderPage(received->document, 1, 72, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        const QString problems = compareCentres(markCentres(image), expected);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The application may quit while a job is being handed over: the work on
    // the thread pool must not depend on the service object still being there.
    void serviceMayGoWhileAJobIsHandedOver() {
        auto service = std::make_unique<CupsPrintService>();
        QVERIFY(QCoro::waitFor(service->readWindowsCapabilities("Laser_400")).has_value());
        QCoro::Task<> job = service->printPdf("Laser_400", _marks, 1, {PrintOption{9}});
        service.reset();
        QCoro::waitFor(std::move(job));
        const auto received = _cups.nextJob();
        QVERIFY(received);
        QVERIFY2(received->attributes.value("IPP_MEDIA_COL").contains("x-dimension=21000 y-dimension=29700"),
                 qPrintable(received->attributes.value("IPP_MEDIA_COL")));
    }
};

QTEST_MAIN(TestCupsPrinting)
#include "test_cups_printing.moc"
