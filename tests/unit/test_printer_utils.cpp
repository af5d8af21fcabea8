// Printer naming rules, printer order and the Windows paper lookup.

#include "core/printing/paper_sizes.h"
#include "core/utils/printer_utils.h"

#include <QTest>

using namespace vl;

namespace {
// Builds one Printer per name, in the given order, so each test can describe a system printer list
// as plain strings.
QList<Printer> printers(const QStringList& names) {
    QList<Printer> list;
    for (const QString& n : names)
        list.append(Printer{n});
    return list;
}
// Reads the names back in list order, so a QCOMPARE against a QStringList checks both membership
// and order.
QStringList names(const QList<Printer>& list) {
    QStringList out;
    for (const Printer& p : list)
        out << p.name;
    return out;
}
// The name is "p" followed by the id. The sizes are millimetres, as the rows below show: Letter's
// 8.5 x 11 in is 215.9 x 279.4 mm.
WindowsPaperSize paper(int id, double w, double h) {
    return {id, QStringLiteral("p%1").arg(id), w, h};
}
} // namespace

// Lets QTest::addColumn and QFETCH carry an optional capabilities value, including the empty one.
Q_DECLARE_METATYPE(std::optional<vl::PrinterCapabilities>)

class TestPrinterUtils : public QObject {
    Q_OBJECT

private slots:
    // Per the rows, "pdf" counts in any case and inside a word. "Document Writer" alone makes a
    // PDF writer, while "xps" alone only makes a software printer. An empty name is neither.
    void namesMarkSoftwareAndPdfPrinters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("physical") << "Laser 400" << false << false;
        QTest::newRow("PDF in capitals") << "Microsoft Print to PDF" << true << true;
        QTest::newRow("pdf inside a word") << "MyPdfWriter" << true << true;
        QTest::newRow("XPS document writer") << "Microsoft XPS Document Writer" << true << true;
        QTest::newRow("OneNote") << "Send To OneNote 2016" << true << false;
        QTest::newRow("Fax") << "Fax" << true << false;
        QTest::newRow("virtual") << "Virtual Printer" << true << false;
        QTest::newRow("document writer alone") << "Acme Document Writer" << true << true;
        QTest::newRow("xps lower case") << "xps-out" << true << false;
        QTest::newRow("empty name") << "" << false << false;
    }
    void namesMarkSoftwareAndPdfPrinters() {
        QFETCH(QString, name);
        QFETCH(bool, software);
        QFETCH(bool, pdf);
        // Both predicates are checked on the same name, so a row pins the pair of verdicts
        // together.
        QCOMPARE(PrinterUtils::isSoftwarePrinter(Printer{name}), software);
        QCOMPARE(PrinterUtils::isPDFPrinter(Printer{name}), pdf);
    }

    // The rows expect a stable split. In "mixed", Fax and Print to PDF are software and move
    // behind Laser 400 and Office 2, and each group keeps the order the system listed.
    void printersArePhysicalFirstInTheSystemOrder_data() {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("mixed") << QStringList{"Fax", "Laser 400", "Print to PDF", "Office 2"}
                               << QStringList{"Laser 400", "Office 2", "Fax", "Print to PDF"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
        QTest::newRow("only software keeps its order")
            << QStringList{"Print to PDF", "Fax", "OneNote"} << QStringList{"Print to PDF", "Fax", "OneNote"};
        QTest::newRow("only physical keeps its order")
            << QStringList{"Zeta", "Alpha", "Mid"} << QStringList{"Zeta", "Alpha", "Mid"};
        QTest::newRow("software first in the list")
            << QStringList{"Virtual A", "Virtual B", "Real C", "Real D"}
            << QStringList{"Real C", "Real D", "Virtual A", "Virtual B"};
    }
    void printersArePhysicalFirstInTheSystemOrder() {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, ordered);
        QCOMPARE(names(PrinterUtils::orderPrinters(printers(listed))), ordered);
    }

    // What a print screen offers: the system's list in the physical-first
    // order, PDF writers left out by the screens that compose paper-sized
    // sheets and kept by the one that sends the pages as they are.
    void offeredPrintersFollowOneRule_data() {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("pdfWritersOffered");
        QTest::addColumn<QStringList>("offered");
        // Under LeftOut, Print to PDF and Acme Document Writer drop out and Fax stays. Under
        // Offered, all five remain, physical first, then software in listed order.
        const QStringList mixed{"Microsoft Print to PDF", "Fax", "Laser 400", "Acme Document Writer", "Office 2"};
        QTest::newRow("left out") << mixed << false << QStringList{"Laser 400", "Office 2", "Fax"};
        QTest::newRow("offered, after the physical ones")
            << mixed << true << QStringList{"Laser 400", "Office 2", "Microsoft Print to PDF", "Fax",
                                            "Acme Document Writer"};
        QTest::newRow("only PDF writers, left out") << QStringList{"Save as PDF", "Print to PDF"} << false
                                                     << QStringList{};
        QTest::newRow("only PDF writers, offered")
            << QStringList{"Save as PDF", "Print to PDF"} << true << QStringList{"Save as PDF", "Print to PDF"};
        QTest::newRow("none") << QStringList{} << false << QStringList{};
        QTest::newRow("a fax is not a PDF writer") << QStringList{"Fax", "OneNote"} << false
                                                   << QStringList{"Fax", "OneNote"};
    }
    void offeredPrintersFollowOneRule() {
        QFETCH(QStringList, listed);
        QFETCH(bool, pdfWritersOffered);
        QFETCH(QStringList, offered);
        // Maps the row's flag onto the two-valued rule that offeredPrinters takes.
        const PdfWriters rule = pdfWritersOffered ? PdfWriters::Offered : PdfWriters::LeftOut;
        QCOMPARE(names(PrinterUtils::offeredPrinters(printers(listed), rule)), offered);
    }

    void paperLookupMatchesWithinFiveMillimetres_data() {
        QTest::addColumn<std::optional<PrinterCapabilities>>("capabilities");
        QTest::addColumn<double>("widthInches");
        QTest::addColumn<double>("heightInches");
        // An empty optional from the lookup is compared as -1 via value_or, so no real id may be
        // -1.
        QTest::addColumn<int>("expected"); // -1: none
        // A4 as id 9, Letter as 1 and Legal as 5. The A4 row's 8.27 x 11.69 in comes to about
        // 210.06 x 296.93 mm, inside tolerance of 210 x 297.
        const PrinterCapabilities office{
            {paper(9, 210, 297), paper(1, 215.9, 279.4), paper(5, 215.9, 355.6)}};
        QTest::newRow("Letter") << std::optional(office) << 8.5 << 11.0 << 1;
        QTest::newRow("A4 of the paper table") << std::optional(office) << 8.27 << 11.69 << 9;
        QTest::newRow("Legal") << std::optional(office) << 8.5 << 14.0 << 5;
        // Width is compared with width: 11 in is 279.4 mm against Letter's 215.9, so a landscape
        // request finds nothing.
        QTest::newRow("turned Letter never matches") << std::optional(office) << 11.0 << 8.5 << -1;
        // 4.9 mm off still matches, while exactly 5.0 mm in either dimension does not, so the
        // limit is exclusive.
        QTest::newRow("4.9 mm wider matches")
            << std::optional(PrinterCapabilities{{paper(70, 215.9 + 4.9, 279.4)}}) << 8.5 << 11.0 << 70;
        QTest::newRow("5 mm wider does not")
            << std::optional(PrinterCapabilities{{paper(70, 215.9 + 5.0, 279.4)}}) << 8.5 << 11.0 << -1;
        QTest::newRow("5 mm taller does not")
            << std::optional(PrinterCapabilities{{paper(70, 215.9, 279.4 + 5.0)}}) << 8.5 << 11.0 << -1;
        QTest::newRow("4.9 mm narrower matches")
            << std::optional(PrinterCapabilities{{paper(71, 215.9 - 4.9, 279.4)}}) << 8.5 << 11.0 << 71;
        // The first entry within tolerance wins in table order, even though id 1 is the exact
        // match and 42 is 0.1 mm off.
        QTest::newRow("first of two close entries wins")
            << std::optional(PrinterCapabilities{{paper(42, 216, 280), paper(1, 215.9, 279.4)}}) << 8.5
            << 11.0 << 42;
        // A missing capabilities value and one with no paper sizes both give no id.
        QTest::newRow("no capabilities") << std::optional<PrinterCapabilities>() << 8.5 << 11.0 << -1;
        QTest::newRow("no paper sizes") << std::optional(PrinterCapabilities{}) << 8.5 << 11.0 << -1;
    }
    void paperLookupMatchesWithinFiveMillimetres() {
        QFETCH(std::optional<PrinterCapabilities>, capabilities);
        QFETCH(double, widthInches);
        QFETCH(double, heightInches);
        QFETCH(int, expected);
        const std::optional<int> id =
            PrinterUtils::findWindowsPaperId(capabilities, widthInches, heightInches);
        QCOMPARE(id.value_or(-1), expected);
    }

    // Besides the fixed drop-down order, this checks that findPaperSize is case-sensitive:
    // "letter" is not found.
    void paperTableIsInDropDownOrder() {
        QStringList order;
        for (const PaperSize& p : paperSizes())
            order << p.name;
        QCOMPARE(order, (QStringList{"A4", "Letter", "Legal", "Tabloid", "SuperB"}));
        QCOMPARE(findPaperSize("A4")->width, 8.27);
        QCOMPARE(findPaperSize("SuperB")->height, 19.0);
        QVERIFY(!findPaperSize("letter"));
    }

    // Clearing the global print service is not undone here, so any later test that needs printers
    // must install one again.
    void noPrintServiceIsAnError() {
        PrintService::setInstance(nullptr);
        QVERIFY_THROWS_EXCEPTION(std::exception, PrinterUtils::getPrinters());
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPrinterUtils)
#include "test_printer_utils.moc"
