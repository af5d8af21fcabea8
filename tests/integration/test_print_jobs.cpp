// The two print actions as the screens run them: real composition into a
// documents folder, a small recording print service in place of the system's,
// and a recording activity logger. (The real print system is exercised in
// test_cups_printing.)

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/pdf/pdf_compose.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/print_jobs.h"
#include "support/pdf_fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

// Replaces the system print service with one that records its calls. readWindowsCapabilities hands
// back whatever `capabilities` holds. printPdf either throws `failPrintWith` or appends one Job,
// so each test can check what was queried, what was printed and with which paper IDs.
struct RecordingPrintService : PrintService {
    // Left unset, the lookup yields nullopt, which the rows "printer not queryable" and "no paper
    // match" use to force the printer-default path.
    std::optional<PrinterCapabilities> capabilities;
    // Empty means printPdf succeeds; any other text is thrown as an AppException with that
    // message.
    QString failPrintWith;
    struct Job {
        QString printer, file;
        int copies = 0;
        // Holds the windowsPaperSizeId of each PrintOption passed, so it stays empty when the
        // action sends no paper option.
        QList<int> paperIds;
    };
    QList<Job> jobs;
    // Every printer name passed to readWindowsCapabilities, in call order, including calls that
    // return nullopt.
    QStringList queried;

    QList<Printer> listPrinters() override { return {}; }
    QCoro::Task<std::optional<PrinterCapabilities>> readWindowsCapabilities(QString printerName) override {
        queried << printerName;
        co_return capabilities;
    }
    QCoro::Task<> printPdf(QString printerName, QString pdfPath, int copies,
                           QList<PrintOption> options) override {
        // The throw comes before the job is appended, so a refused print leaves `jobs` empty;
        // selectedPagesPrint asserts exactly that.
        if (!failPrintWith.isEmpty()) throw AppException(failPrintWith);
        Job job{printerName, pdfPath, copies, {}};
        for (const PrintOption& o : options)
            job.paperIds << o.windowsPaperSizeId;
        jobs << job;
        co_return;
    }
};

// One activity-logger call. The details are kept as their encoded bytes so a test can compare the
// JSON text, key order included, against a literal.
struct Record {
    QString action, documentId;
    QByteArray details;
};

// Three papers as ID, name, width and height in millimetres: A4 is ID 9, Letter ID 1 and Legal ID
// 5. SuperB is absent, which the "paper not offered" row relies on.
const PrinterCapabilities kOffice{
    {{9, "A4", 210, 297}, {1, "Letter", 215.9, 279.4}, {5, "Legal", 215.9, 355.6}}};

} // namespace

class TestPrintJobs : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Every console line, filled by the sink that initTestCase installs and emptied before each
    // test.
    QStringList _lines;
    QList<Record> _records;
    // When non-empty, the logger throws this text instead of recording; init() resets it.
    QString _failRecordWith;
    QString _letterPage, _landscapePage;

    // The returned lambda captures `this`, so the test object must outlive every print task that
    // is given this logger.
    ActivityLogger logger() {
        return [this](QString action, QString documentId, JsonFields details) -> QCoro::Task<> {
            return record(action, documentId, details);
        };
    }
    QCoro::Task<> record(QString action, QString documentId, JsonFields details) {
        // Throwing before the append means a failed log call leaves `_records` unchanged.
        if (!_failRecordWith.isEmpty()) throw AppException(_failRecordWith);
        _records << Record{action, documentId, details.encode()};
        co_return;
    }
    // The static counter gives each call a new folder (docs1, docs2, …), so no test sees files
    // composed by an earlier one; mkpath creates it.
    QString docs() {
        static int n = 0;
        const QString d = _dir.filePath(QStringLiteral("docs%1").arg(++n));
        QDir().mkpath(d);
        return d;
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        _letterPage = _dir.filePath("letter.pdf");
        _landscapePage = _dir.filePath("landscape.pdf");
        writeFixturePdf(_letterPage, {FixturePage{}});
        FixturePage wide;
        // 792 x 612 points is 11 x 8.5 inches, a landscape Letter page; the default FixturePage
        // serves as the portrait one.
        wide.media = {0, 0, 792, 612};
        writeFixturePdf(_landscapePage, {wide});
        // Output captured here lets each test check the exact order and count of console lines.
        setConsoleSink([this](const QString& l) { _lines << l; });
    }
    // Clears the sink so later console output no longer reaches this object's list.
    void cleanupTestCase() { setConsoleSink({}); }
    void init() {
        _lines.clear();
        _records.clear();
        _failRecordWith.clear();
    }

    void singlePagePrint_data() {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("withCapabilities");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QList<int>>("paperIds");
        QTest::addColumn<QString>("paperLine");
        QTest::addColumn<QString>("sizeLine");
        QTest::addColumn<QByteArray>("details");
        QTest::newRow("portrait 8x6 on Letter")
            << false << true << "Letter" << QList<int>{1} << "Windows paper size ID: 1 for Letter"
            << "PDF to print: 8.5 x 11.0 inches"
            << QByteArray("{\"printer\":\"Laser "
                          "400\",\"paper_size\":\"Letter\",\"width\":8.0,\"height\":6.0,\"landscape\":false,"
                          "\"copies\":2}");
        // The job's paper width and height are swapped for landscape, yet the expected size line
        // is still 8.5 x 11.0 and the paper ID is still 1.
        QTest::newRow("landscape 10x7.5 on Letter looks up the portrait size")
            << true << true << "Letter" << QList<int>{1} << "Windows paper size ID: 1 for Letter"
            << "PDF to print: 8.5 x 11.0 inches"
            << QByteArray("{\"printer\":\"Laser "
                          "400\",\"paper_size\":\"Letter\",\"width\":10.0,\"height\":7.5,\"landscape\":true,"
                          "\"copies\":2}");
        // Only a prefix of the size line is checked, because the width's printed form is not a
        // round figure.
        QTest::newRow("A4") << false << true << "A4" << QList<int>{9} << "Windows paper size ID: 9 for A4"
                            << "PDF to print: 8.27" // 595.44 / 72 in binary: 8.270000000000001
                            << QByteArray("{\"printer\":\"Laser "
                                          "400\",\"paper_size\":\"A4\",\"width\":8.0,\"height\":6.0,"
                                          "\"landscape\":false,\"copies\":2}");
        // No capabilities means no paper ID is found, so printPdf gets no paper option, yet the
        // details still name Letter.
        QTest::newRow("printer not queryable: default paper")
            << false << false << "Letter" << QList<int>{}
            << "Windows paper size not found for Letter, using printer default"
            << "PDF to print: 8.5 x 11.0 inches"
            << QByteArray("{\"printer\":\"Laser "
                          "400\",\"paper_size\":\"Letter\",\"width\":8.0,\"height\":6.0,\"landscape\":false,"
                          "\"copies\":2}");
        // The 13 x 19 inch size comes from findPaperSize, while kOffice has no SuperB entry, so
        // the printer default is used.
        QTest::newRow("paper not offered: default paper")
            << false << true << "SuperB" << QList<int>{}
            << "Windows paper size not found for SuperB, using printer default"
            << "PDF to print: 13.0 x 19.0 inches"
            << QByteArray("{\"printer\":\"Laser "
                          "400\",\"paper_size\":\"SuperB\",\"width\":8.0,\"height\":6.0,\"landscape\":false,"
                          "\"copies\":2}");
    }
    void singlePagePrint() {
        QFETCH(bool, landscape);
        QFETCH(bool, withCapabilities);
        QFETCH(QString, paper);
        QFETCH(QList<int>, paperIds);
        QFETCH(QString, paperLine);
        QFETCH(QString, sizeLine);
        QFETCH(QByteArray, details);

        RecordingPrintService service;
        if (withCapabilities) service.capabilities = kOffice;
        // Dereferenced without a check; every row's paper name (Letter, A4, SuperB) must resolve.
        const PaperSize size = *findPaperSize(paper);
        SinglePagePrint job;
        job.pdfFile = landscape ? _landscapePage : _letterPage;
        job.documentId = "doc-7";
        job.printerName = "Laser 400";
        job.paperSize = paper;
        job.isLandscape = landscape;
        // Landscape swaps the sheet's sides: Letter becomes 11 x 8.5 inches.
        job.paperWidth = landscape ? size.height : size.width;
        job.paperHeight = landscape ? size.width : size.height;
        // These selection sizes are what the expected details report as width and height.
        job.selectionWidth = landscape ? 10.0 : 8.0;
        job.selectionHeight = landscape ? 7.5 : 6.0;
        job.copies = 2;
        job.documentsDir = docs();
        // waitFor drives the coroutine to completion before the checks run.
        const PrintResult result = QCoro::waitFor(printSinglePage(job, logger(), &service));

        QCOMPARE(result.message, QStringLiteral("Print job sent!"));
        QVERIFY(result.sent);
        // Exactly one capabilities lookup per job, whether or not it returns anything.
        QCOMPARE(service.queried, QStringList{"Laser 400"});
        QCOMPARE(service.jobs.size(), 1);
        QCOMPARE(service.jobs[0].printer, QStringLiteral("Laser 400"));
        // The composed paper PDF is what gets printed, not the cropped one.
        QCOMPARE(service.jobs[0].file, result.paperFile);
        QCOMPARE(service.jobs[0].copies, 2);
        QCOMPARE(service.jobs[0].paperIds, paperIds);
        QCOMPARE(QFileInfo(result.paperFile).absolutePath(), QFileInfo(job.documentsDir).absoluteFilePath());
        QVERIFY(QFileInfo::exists(result.croppedFile)); // both files stay
        QCOMPARE(_records.size(), 1);
        QCOMPARE(_records[0].action, QStringLiteral("PRINT_SINGLE"));
        QCOMPARE(_records[0].documentId, QStringLiteral("doc-7"));
        QCOMPARE(_records[0].details, details);

        // The console tells the story in order.
        const QStringList expectedStarts{"Starting real print",
                                         "CROPPED PDF: ",
                                         "Cropped PDF path: " + result.croppedFile,
                                         "placeOnPaper: ",
                                         "Placed cropped PDF",
                                         "Paper PDF path: " + result.paperFile,
                                         sizeLine,
                                         paperLine};
        // An exact count rules out extra lines. Each line is matched only by prefix because
        // several carry paths or measurements.
        QCOMPARE(_lines.size(), expectedStarts.size());
        for (int i = 0; i < expectedStarts.size(); ++i)
            QVERIFY2(_lines[i].startsWith(expectedStarts[i]), qPrintable(_lines[i]));
    }

    // "missing" points the job at a file that does not exist, so the cropping step fails. "good"
    // uses the fixture, and the failure comes from the service instead.
    void singlePageFailures_data() {
        QTest::addColumn<QString>("source"); // "missing" or "good"
        QTest::addColumn<QString>("printFailure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stackStep");
        QTest::newRow("page file unreadable") << "missing"
                                              << ""
                                              << "Error during printing: Exception: Cannot read "
                                              << "StackTrace: at createCroppedPdf";
        QTest::newRow("print refused")
            << "good"
            << "The printer or class does not exist."
            << "Error during printing: Exception: The printer or class does not exist."
            << "StackTrace: at printPdf";
    }
    void singlePageFailures() {
        QFETCH(QString, source);
        QFETCH(QString, printFailure);
        QFETCH(QString, message);
        QFETCH(QString, stackStep);
        RecordingPrintService service;
        service.capabilities = kOffice;
        service.failPrintWith = printFailure;
        SinglePagePrint job;
        job.pdfFile = source == "missing" ? _dir.filePath("gone.pdf") : _letterPage;
        job.printerName = "Laser 400";
        job.paperSize = "Letter";
        job.documentsDir = docs();
        const PrintResult result = QCoro::waitFor(printSinglePage(job, logger(), &service));
        QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
        QVERIFY(!result.sent);
        QVERIFY(_records.isEmpty()); // nothing printed, nothing recorded
        // The console line repeats the user message after the 23-character prefix "Error during
        // printing: ", but with the prefix in capitals.
        QVERIFY(_lines.contains("ERROR during printing: " +
                                result.message.mid(int(strlen("Error during printing: ")))));
        // The final console line names the step that threw: createCroppedPdf for the unreadable
        // file, printPdf for the refusal.
        QCOMPARE(_lines.last(), stackStep);
    }

    // The logger throws only after printPdf has succeeded, so the result still reports the job as
    // sent. The logging error appears only as the last console line.
    void failedRecordStillReportsTheJobSent() {
        RecordingPrintService service;
        service.capabilities = kOffice;
        _failRecordWith = "Error logging action: 500";
        SinglePagePrint job;
        job.pdfFile = _letterPage;
        job.printerName = "Laser 400";
        job.paperSize = "Letter";
        job.documentsDir = docs();
        const PrintResult result = QCoro::waitFor(printSinglePage(job, logger(), &service));
        QCOMPARE(result.message, QStringLiteral("Print job sent!"));
        QCOMPARE(service.jobs.size(), 1);
        QCOMPARE(_lines.last(), QStringLiteral("Errore nel logAction: Exception: Error logging action: 500"));
    }

    void selectedPagesPrint_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("withCapabilities");
        QTest::addColumn<QString>("printFailure");
        QTest::addColumn<QList<int>>("paperIds");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("A4") << "A4" << true << "" << QList<int>{9} << "Windows paper size ID: 9 for A4"
                            << "Print job sent!";
        // "Folio" is not in kOffice, yet the expected line reports Letter's ID 1 under the name
        // Folio.
        QTest::newRow("unknown paper name falls back to Letter")
            << "Folio" << true << "" << QList<int>{1} << "Windows paper size ID: 1 for Folio"
            << "Print job sent!";
        QTest::newRow("no paper match") << "A4" << false << "" << QList<int>{}
                                        << "Windows paper size not found for A4, using printer default"
                                        << "Print job sent!";
        // The print throws, so the user message and the console line are the same error text.
        QTest::newRow("print failure") << "A4" << true << "Printer on fire" << QList<int>{}
                                       << "Error during printing: Exception: Printer on fire"
                                       << "Error during printing: Exception: Printer on fire";
    }
    void selectedPagesPrint() {
        QFETCH(QString, paper);
        QFETCH(bool, withCapabilities);
        QFETCH(QString, printFailure);
        QFETCH(QList<int>, paperIds);
        QFETCH(QString, line);
        QFETCH(QString, message);
        RecordingPrintService service;
        if (withCapabilities) service.capabilities = kOffice;
        service.failPrintWith = printFailure;
        // Positional fields: source file, document ID "unknown", printer "Office 2", the paper,
        // then pages 7 and 16, which reappear as from_page and to_page in the details.
        MultiplePagesPrint job{_letterPage, "unknown", "Office 2", paper, 7, 16, {}, 0.0, 0.0};
        const PrintResult result = QCoro::waitFor(printSelectedPages(job, logger(), &service));
        QCOMPARE(result.message, message);
        QVERIFY(_lines.contains(line));
        // On failure nothing reaches the service or the logger, so the remaining checks are
        // skipped.
        if (!printFailure.isEmpty()) {
            QVERIFY(service.jobs.isEmpty());
            QVERIFY(_records.isEmpty());
            return;
        }
        QCOMPARE(service.jobs.size(), 1);
        // Selected pages go out as a single copy of the source file itself, with no composed paper
        // PDF.
        QCOMPARE(service.jobs[0].copies, 1);
        QCOMPARE(service.jobs[0].file, _letterPage);
        QCOMPARE(service.jobs[0].paperIds, paperIds);
        QCOMPARE(_records.size(), 1);
        QCOMPARE(_records[0].action, QStringLiteral("PRINT_MULTIPLE"));
        QCOMPARE(_records[0].documentId, QStringLiteral("unknown"));
        QCOMPARE(_records[0].details, QByteArray("{\"printer\":\"Office 2\",\"paper_size\":\"") +
                                          paper.toUtf8() + "\",\"from_page\":7,\"to_page\":16}");
    }
};

// The GUI-less main suffices because no widgets are created; waitFor runs each coroutine.
QTEST_GUILESS_MAIN(TestPrintJobs)
#include "test_print_jobs.moc"
