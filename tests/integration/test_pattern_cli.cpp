// The command-line tool as a script runs it: exit codes and messages for bad
// arguments and unreadable input (with nothing written), and output that is
// the same as the application's own paths (compared by pixels).

#include "core/common/console.h"
#include "core/pdf/pdf_compose.h"
#include "support/pdf_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

// Result of one tool run: exitCode stays -1 when the process does not finish within the wait,
// becomes -2 when it ends abnormally, and otherwise holds the tool's own code, so neither sentinel
// can be mistaken for the 0, 1 or 2 the tests expect.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Starts the tool with the given arguments, waits up to two minutes, and only after it has
// finished collects both streams as UTF-8; on a timeout it returns an empty Run with exitCode -1.
Run runTool(const QStringList& args) {
    QProcess p;
    // VL_BIN_DIR from the environment takes precedence over the compiled-in directory, so the same
    // test can run against binaries built elsewhere.
    p.start(qEnvironmentVariable("VL_BIN_DIR", QStringLiteral(VL_BIN_DIR)) + "/vellmora-pattern", args);
    Run r;
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// Runs the tool as a separate process; initTestCase writes every input document once into one
// temporary folder, and each test writes its outputs into that same folder, which leftovers() then
// scans.
class TestPatternCli : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _a0;      // pieces on A0 with empty paper between them
    QString _letters; // twelve Letter pages
    // A plain text file with a .pdf name, for the unreadable-input rows.
    QString _notPdf;
    QString _layered; // five sizes and the cutting lines, each on its own layer
    QString _huge;      // 14,400 units at /UserUnit 1000: 200,000 in square
    QString _wide;      // 10^13 pt wide
    QString _inflating; // 300 MB of content once unpacked
    QString _folder;    // an existing folder

    // Every output lands in the temporary folder, the one leftovers() searches for temporary
    // files.
    QString out(const QString& name) { return _dir.filePath(name); }

    // The tool's temporary files left in the test's folders.
    QStringList leftovers() const {
        // Both the temporary folder and the "--out folder" target are scanned, and hidden files
        // are included, so a temporary file whose name starts with a dot is still found.
        QStringList found;
        for (const QString& dir : {_dir.path(), _folder})
            for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                if (name.endsWith(".vl-new") || name.endsWith(".vl-old")) found << name;
        return found;
    }

private slots:
    // The console sink is silenced because this test also calls the library in-process
    // (writeSinglePagePdf, placeOnPaper and others), and their progress lines would otherwise fill
    // the test log.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        setConsoleSink([](const QString&) {});
        _a0 = _dir.filePath("a0.pdf");
        // An A0 page (2384 x 3370 pt) with one 300 pt mark near each of two opposite corners, so
        // most Letter sheets between them are empty paper and get skipped.
        writeMarksPdf(_a0, 2384, 3370, {QRectF(100, 100, 300, 300), QRectF(2000, 3000, 300, 300)});
        _letters = _dir.filePath("letters.pdf");
        QList<FixturePage> pages;
        // Twelve pages whose rotation cycles 0, 90, 180, 270, so page 2 reports 11 x 8.5 in; each
        // seed differs so a page taken out of order renders differently.
        for (int i = 0; i < 12; ++i) {
            FixturePage p;
            p.seed = i;
            p.rotate = (i % 4) * 90;
            pages << p;
        }
        writeFixturePdf(_letters, pages);
        _notPdf = _dir.filePath("not.pdf");
        QFile f(_notPdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a PDF document\n");
        _huge = _dir.filePath("huge.pdf");
        // 14,400 units times /UserUnit 1000 is 14,400,000 pt, which is 200,000 in at 72 pt per
        // inch.
        writeBarePagePdf(_huge, 14400, 14400, 1000);
        _wide = _dir.filePath("wide.pdf");
        writeBarePagePdf(_wide, 1e13, 792);
        _inflating = _dir.filePath("inflating.pdf");
        // Its content unpacks to 300 MB, past the 256 MB bound the failure rows expect.
        writeInflatingPdf(_inflating, 300LL * 1024 * 1024);
        _folder = _dir.filePath("a-folder");
        QVERIFY(QDir().mkpath(_folder));
        _layered = _dir.filePath("layered.pdf");
        // The layered document comes from the sample-documents tool; the whole test case aborts if
        // that tool does not exit with 0.
        QCOMPARE(QProcess::execute(qEnvironmentVariable("VL_BIN_DIR", QStringLiteral(VL_BIN_DIR)) +
                                       "/vellmora-sample-documents",
                                   {"--fixture", "layered", _layered}),
                 0);
    }

    // Pixels of one size's colour on the first page of `pdf`, rendered by poppler.
    int pixelsOfColour(const QString& pdf, QRgb colour, int page = 1) {
        // One fixed image name is reused for every render, so the old image is removed first; a
        // render that fails cannot then be counted from a previous run.
        const QString prefix = _dir.filePath("render");
        QFile::remove(prefix + ".png");
        const QString n = QString::number(page);
        // Renders only the requested page at 20 dpi; -singlefile makes pdftoppm write prefix.png
        // with no page suffix. If pdftoppm fails, -1 is returned, which fails the "> 5" checks and
        // the "== 0" checks alike.
        if (QProcess::execute("pdftoppm", {"-r", "20", "-f", n, "-l", n, "-png", "-singlefile", pdf, prefix}) != 0)
            return -1;
        const QImage image(prefix + ".png");
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // A pixel counts when each channel is within 29 of the target, which tolerates
                // anti-aliased edges but not another size's colour.
                if (std::abs(qRed(p) - qRed(colour)) < 30 && std::abs(qGreen(p) - qGreen(colour)) < 30 &&
                    std::abs(qBlue(p) - qBlue(colour)) < 30)
                    ++hits;
            }
        return hits;
    }

    // Each row gives arguments with @ placeholders, filled in by the test, plus the expected exit
    // code and a piece of the message: 2 for bad arguments, 1 for input or output that cannot be
    // read or written.
    void failuresExitWithTheirCodeAndWriteNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Every row writes to the same never.pdf, and the test checks after each row that it still
        // does not exist.
        const QString o = out("never.pdf");
        // A valid tiles command; the rows below append one bad option to it.
        const QStringList tiles{"tiles", "@a0", "--page", "1", "--paper", "Letter", "--out", o};
        QTest::newRow("no command") << QStringList{} << 2 << "a command is required";
        QTest::newRow("unknown command") << QStringList{"poster", "@a0"} << 2 << "unknown command poster";
        QTest::newRow("unknown option") << tiles + QStringList{"--zoom", "2"} << 2 << "unknown option --zoom";
        QTest::newRow("missing page") << QStringList{"tiles", "@a0", "--paper", "Letter", "--out", o} << 2
                                      << "--page is required";
        // The A0 document has one page, so the only valid page is 1 and 2 is rejected.
        QTest::newRow("page past the end") << QStringList{"tiles", "@a0", "--page", "2", "--paper", "A4", "--out", o}
                                           << 2 << "--page must be between 1 and 1";
        QTest::newRow("unknown paper") << QStringList{"tiles", "@a0", "--page", "1", "--paper", "B5", "--out", o} << 2
                                       << "unknown paper B5";
        QTest::newRow("overlap above 2 in") << tiles + QStringList{"--overlap", "2.5"} << 2
                                            << "The overlap must be between 0 and 2 inches";
        QTest::newRow("three margins") << tiles + QStringList{"--margins", "0.2,0.2,0.2"} << 2
                                       << "--margins takes 4 numbers";
        QTest::newRow("region off the page") << tiles + QStringList{"--region", "30,40,10,10"} << 2
                                             << "The region must lie within the page";
        QTest::newRow("orientation") << tiles + QStringList{"--orientation", "sideways"} << 2
                                     << "--orientation must be auto, portrait or landscape";
        // A 9 in width on Letter paper, which is 8.5 in wide; only the start of the message is
        // matched because the rest carries the computed bounds.
        QTest::newRow("area wider than the paper")
            << QStringList{"area", "@letters", "--page", "1", "--width", "9", "--height", "5", "--paper", "Letter",
                           "--out", o}
            << 2 << "--width must be between";
        // An empty message matches anything, so these two rows check only the exit code and the
        // "error: " prefix.
        QTest::newRow("pages reversed") << QStringList{"pages", "@letters", "--from", "5", "--to", "2", "--out", o}
                                        << 2 << "";
        QTest::newRow("eleven pages") << QStringList{"pages", "@letters", "--from", "1", "--to", "11", "--out", o}
                                      << 2 << "";
        QTest::newRow("unknown layer") << QStringList{"pages", "@layered", "--from", "1", "--to", "1", "--layers",
                                                      "M,Q", "--out", o}
                                       << 2 << "--layers: no layer named Q";
        QTest::newRow("layers of a document without them")
            << QStringList{"pages", "@letters", "--from", "1", "--to", "1", "--layers", "M", "--out", o} << 2
            << "--layers: the document has no layers";
        // 0.949 lies just under the 0.95 bound; the next row tests 1.051, just over 1.05, on the
        // page command.
        QTest::newRow("scale past 5 %") << QStringList{"pages", "@letters", "--from", "1", "--to", "1", "--scale",
                                                       "0.949,1", "--out", o}
                                        << 2 << "--scale factors must be between 0.95 and 1.05";
        QTest::newRow("scale past 5 % down") << QStringList{"page", "@letters", "--page", "1", "--scale", "1,1.051",
                                                            "--out", o}
                                             << 2 << "--scale factors must be between 0.95 and 1.05";
        // Both the 200,000 in page and the 10^13 pt page fail on the same sheet limit, before any
        // sheet is written.
        const QString tooMany = "This would need more than 2000 sheets of this paper";
        QTest::newRow("200,000 in page") << QStringList{"tiles", "@huge", "--page", "1", "--paper", "Letter", "--out", o}
                                         << 2 << tooMany;
        QTest::newRow("10^13 pt wide page") << QStringList{"tiles", "@wide", "--page", "1", "--paper", "A4", "--out", o}
                                            << 2 << tooMany;
        // The same content bound applies to the page, tiles and pages commands; it exits with 1,
        // not 2, because the arguments themselves are valid.
        const QString unpacks = "This page's content unpacks to more than 256 MB";
        QTest::newRow("content unpacking past the bound, page")
            << QStringList{"page", "@inflating", "--page", "1", "--out", o} << 1 << unpacks;
        QTest::newRow("content unpacking past the bound, tiles")
            << QStringList{"tiles", "@inflating", "--page", "1", "--paper", "4x6", "--out", o}
            << 1 << unpacks;
        QTest::newRow("content unpacking past the bound, pages")
            << QStringList{"pages", "@inflating", "--from", "1", "--to", "1", "--out", o} << 1 << unpacks;
        // --out names an existing folder; the test also checks afterwards that the folder is still
        // there.
        QTest::newRow("out names a folder") << QStringList{"page", "@letters", "--page", "1", "--out", "@folder"} << 1
                                            << "it is a folder";
        QTest::newRow("missing file") << QStringList{"info", "@missing"} << 1 << "Cannot read";
        QTest::newRow("not a PDF") << QStringList{"tiles", "@notpdf", "--page", "1", "--paper", "A4", "--out", o}
                                   << 1 << "is not a readable PDF document";
    }
    // Runs one failure row, then checks that the run wrote nothing: no output file, no leftover
    // temporary files, the folder untouched, and nothing on stdout.
    void failuresExitWithTheirCodeAndWriteNothing() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // replaceInStrings swaps placeholders inside every argument; the placeholder names are
        // distinct, and none is part of another.
        args.replaceInStrings("@a0", _a0);
        args.replaceInStrings("@letters", _letters);
        args.replaceInStrings("@notpdf", _notPdf);
        args.replaceInStrings("@layered", _layered);
        args.replaceInStrings("@missing", _dir.filePath("missing.pdf"));
        args.replaceInStrings("@huge", _huge);
        args.replaceInStrings("@wide", _wide);
        args.replaceInStrings("@inflating", _inflating);
        args.replaceInStrings("@folder", _folder);
        const Run r = runTool(args);
        QCOMPARE(r.exitCode, code);
        // The whole of stderr is printed when the check fails, which shows the actual message.
        QVERIFY2(r.err.startsWith("error: ") && r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(out("never.pdf")));
        QVERIFY(QFileInfo(_folder).isDir());
        QCOMPARE(leftovers(), QStringList());
        QVERIFY(r.out.isEmpty());
    }

    // Checks the layout JSON against the PDF it describes, then shows that --all-sheets gives more
    // sheets and a small region gives one.
    void tilesWriteTheSheetsTheLayoutDescribes() {
        const QString pdf = out("tiles.pdf"), json = out("tiles.json");
        // With --overlap 0.25 and no --margins, so the margins checked below are the tool's
        // default.
        Run r = runTool({"tiles", _a0, "--page", "1", "--paper", "Letter", "--overlap", "0.25", "--out", pdf,
                         "--layout", json});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile f(json);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject layout = QJsonDocument::fromJson(f.readAll()).object();
        // QJsonObject returns its keys sorted, so this checks that these four keys, and only these
        // four, are present.
        QCOMPARE(layout.keys(), (QStringList{"margins_pt", "overlap_in", "paper_pt", "sheets"}));
        // Letter is 8.5 x 11 in, that is 612 x 792 pt.
        QCOMPARE(layout["paper_pt"].toArray(), (QJsonArray{612, 792}));
        QCOMPARE(layout["overlap_in"].toDouble(), 0.25);
        // 18 pt is 0.25 in on each of the four edges.
        QCOMPARE(layout["margins_pt"].toArray(), (QJsonArray{18, 18, 18, 18}));
        const QJsonArray sheets = layout["sheets"].toArray();
        // Only the sheets with the two pieces: the rest of the A0 sheet is empty paper.
        QVERIFY2(sheets.size() >= 2 && sheets.size() <= 6, qPrintable(QString::number(sheets.size())));
        // One PDF page is written for each sheet listed in the layout.
        QCOMPARE(readPageCount(pdf), int(sheets.size()));
        const QJsonObject first = sheets[0].toObject();
        QCOMPARE(first["sheet"].toInt(), 1);
        QCOMPARE(first["label"].toString(), QStringLiteral("A1"));
        QCOMPARE(first["region_in"].toArray()[0].toDouble(), 0.0);
        QCOMPARE(first["offset_pt"].toArray(), (QJsonArray{36, 36}));
        // Every listed sheet covers a region of positive width and height on the source page.
        for (const QJsonValue& v : sheets) {
            const QJsonArray region = v.toObject()["region_in"].toArray();
            QVERIFY(region[2].toDouble() > 0 && region[3].toDouble() > 0);
        }

        // Every sheet on request; a region gives fewer.
        r = runTool({"tiles", _a0, "--page", "1", "--paper", "8.5x11", "--all-sheets", "--out", pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const int all = readPageCount(pdf);
        QVERIFY(all > int(sheets.size()));
        // A 5 x 5 in region fits on one A4 sheet; the tool exits with 0 and still notes this on
        // stderr.
        r = runTool({"tiles", _a0, "--page", "1", "--paper", "A4", "--region", "1,1,5,5", "--out", pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("fits on one sheet"), qPrintable(r.err));
        QCOMPARE(readPageCount(pdf), 1);
    }

    // The tool's area and pages output must match, pixel for pixel, what the library functions
    // produce when called directly on the same input.
    void areaAndPagesAreTheApplicationsOwnOutput() {
        const QString area = out("area.pdf");
        // --page 2 is 1-based; the direct call below uses index 1 for the same page.
        Run r = runTool({"area", _letters, "--page", "2", "--width", "6", "--height", "7.5", "--landscape", "--paper",
                         "Letter", "--out", area});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The single-page print's own three steps.
        const QString work = out("work");
        QDir().mkpath(work);
        writeSinglePagePdf(_letters, 1, work + "/page.pdf");
        // 792 x 612 is Letter turned for landscape, as the area command is given --landscape with
        // --paper Letter.
        const QString paper = placeOnPaper(createCroppedPdf(work + "/page.pdf", true, 6, 7.5, work), 792, 612, true, work);
        QString error;
        // One error string is shared, so a failure message shows whichever render failed last.
        const QImage a = renderPage(area, 1, 36, &error), b = renderPage(paper, 1, 36, &error);
        QVERIFY2(!a.isNull() && !b.isNull(), qPrintable(error));
        QCOMPARE(a.size(), b.size());
        // A threshold of 0 means that no pixel may differ.
        QCOMPARE(mismatchRatio(a, b, 0), 0.0);

        const QString pages = out("pages.pdf");
        // Pages 3 to 8 inclusive, six pages, compared one by one with the library's own selection
        // at 24 dpi.
        r = runTool({"pages", _letters, "--from", "3", "--to", "8", "--out", pages});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString own = generateSelectedPagesPdf(_letters, 3, 8, work);
        QCOMPARE(readPageCount(pages), 6);
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(mismatchRatio(renderPage(pages, i, 24), renderPage(own, i, 24), 0), 0.0);
    }

    // Lists the layers, then checks that each printing command keeps the chosen layers and drops
    // the others, including when empty sheets are detected.
    void layersAreListedAndOnlyTheChosenPrinted() {
        const Run list = runTool({"layers", _layered});
        QCOMPARE(list.exitCode, 0);
        // Empty pieces are skipped, so a trailing newline does not count as a line.
        const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
        // Six layers: the five sizes and the cutting lines.
        QCOMPARE(lines.size(), 6);
        // Each line is index, name and state, each followed by a tab.
        QVERIFY2(lines.contains("1\tM\ton\t"), qPrintable(list.out));
        // A document with no layers produces empty stdout rather than an error.
        QCOMPARE(runTool({"layers", _letters}).out, QString());

        const QRgb xs = qRgb(217, 26, 26), m = qRgb(26, 140, 26);
        // The red size must be visible in the source first, so finding 0 red pixels later means
        // the layer was dropped, not that it was never drawn.
        QVERIFY(pixelsOfColour(_layered, xs) > 5);
        // The same layer choice is passed to pages, tiles and area, so all three paths are
        // checked.
        const QList<QStringList> commands{
            {"pages", _layered, "--from", "1", "--to", "1"},
            {"tiles", _layered, "--page", "1", "--paper", "Letter", "--all-sheets"},
            {"area", _layered, "--page", "1", "--width", "8", "--height", "10", "--paper", "Letter"}};
        for (const QStringList& command : commands) {
            // Each command writes its own file, named after the command.
            const QString o = out(command[0] + "-m.pdf");
            const Run r = runTool(command + QStringList{"--layers", "M,Cutting lines", "--out", o});
            QVERIFY2(r.exitCode == 0, qPrintable(command[0] + ": " + r.err));
            QVERIFY2(pixelsOfColour(o, m) > 5, qPrintable(command[0]));
            QCOMPARE(pixelsOfColour(o, xs), 0);
        }
        // Empty sheets are found with only the chosen layers: on the A0 sheet
        // with no layer chosen only the sheets holding content outside every
        // layer are written, and none of them shows a size.
        const QString all = out("tiles-all.pdf"), none = out("tiles-none.pdf");
        QCOMPARE(runTool({"tiles", _layered, "--page", "3", "--paper", "Letter", "--out", all}).exitCode, 0);
        // An empty --layers value chooses no layer at all, which is not the same as leaving the
        // option out (the run above).
        QCOMPARE(runTool({"tiles", _layered, "--page", "3", "--paper", "Letter", "--layers", "", "--out", none})
                     .exitCode,
                 0);
        const int sheets = readPageCount(none);
        // With no layer chosen, fewer sheets hold content, but at least one does, because some
        // content lies outside every layer.
        QVERIFY2(sheets > 0 && sheets < readPageCount(all), qPrintable(QString::number(sheets)));
        for (int page = 1; page <= sheets; ++page)
            QCOMPARE(pixelsOfColour(none, xs, page), 0);
    }

    // The limits are the numbers the message gives.
    void scaleFactorsFrom095To105AreAccepted() {
        // The bounds are inclusive: 0.95 and 1.05 pass here, while 0.949 and 1.051 fail in the
        // failure rows.
        for (const QString scale : {"0.95,1.05", "0.951,1.049", "1.05,0.95"}) {
            const Run r = runTool({"pages", _letters, "--from", "1", "--to", "1", "--scale", scale, "--out",
                                   out("scaled.pdf")});
            QVERIFY2(r.exitCode == 0, qPrintable(scale + ": " + r.err));
        }
    }

    // One page as it is, the viewer's "Save page as PDF..." file: any size,
    // the chosen layers only.
    void pageIsTheViewersSavedPage() {
        // The page command keeps the A0 size: 2384 / 72 = 33.111 in and 3370 / 72 = 46.806 in.
        const QString a0 = out("page-a0.pdf");
        Run r = runTool({"page", _a0, "--page", "1", "--out", a0});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(runTool({"info", a0}).out, QStringLiteral("page 1: 33.111 x 46.806 in\n"));
        const QString work = out("page-work");
        QDir().mkpath(work);
        // Index 5 is 0-based, the same page as --page 6; the two files must match byte for byte.
        writeSinglePagePdf(_letters, 5, work + "/own.pdf");
        const QString turned = out("page-turned.pdf");
        r = runTool({"page", _letters, "--page", "6", "--out", turned});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile a(turned), b(work + "/own.pdf");
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());

        const QRgb xs = qRgb(217, 26, 26), m = qRgb(26, 140, 26);
        const QString sized = out("page-m.pdf");
        r = runTool({"page", _layered, "--page", "1", "--layers", "M,Cutting lines", "--out", sized});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(pixelsOfColour(sized, m) > 5);
        QCOMPARE(pixelsOfColour(sized, xs), 0);
        // A correction keeps the page's size and scales its drawing.
        const QString scaled = out("page-scaled.pdf");
        // A 1.02 x 0.98 correction leaves the reported page size exactly as it was.
        r = runTool({"page", _a0, "--page", "1", "--scale", "1.02,0.98", "--out", scaled});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(runTool({"info", scaled}).out, QStringLiteral("page 1: 33.111 x 46.806 in\n"));
        QCOMPARE(leftovers(), QStringList());
    }

    // Either every requested file is new or none is, and nothing is left behind.
    void publishingIsAllOrNothing() {
        // Shows that a failure on the second output leaves the first untouched, that success
        // replaces both, and that no temporary files stay behind in either case.
        const QString kept = out("kept.pdf"), json = out("kept.json");
        // Writes the three bytes "old", so an unchanged file can be recognised afterwards.
        auto writeOld = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("old") == 3;
        };
        QVERIFY(writeOld(kept));
        // The list ends with "--layout"; each run appends that option's value.
        const QStringList tiles{"tiles", _a0, "--page", "1", "--paper", "Letter", "--out", kept, "--layout"};
        // The second file would land on a folder: the first stays as it was.
        Run r = runTool(tiles + QStringList{_folder});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("it is a folder"), qPrintable(r.err));
        QFile f(kept);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        f.close();
        QVERIFY(QFileInfo(_folder).isDir());
        QCOMPARE(leftovers(), QStringList());
        // Both replaced when both can be.
        QVERIFY(writeOld(json));
        r = runTool(tiles + QStringList{json});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(readPageCount(kept) > 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The PDF was really replaced: it now starts with the PDF header instead of "old".
        QVERIFY(f.read(4) == "%PDF");
        f.close();
        QFile j(json);
        QVERIFY(j.open(QIODevice::ReadOnly));
        // Checks the file's raw text, so the key written first must be paper_pt, unlike the sorted
        // order that keys() gives when parsing.
        QVERIFY(j.readAll().startsWith("{\"paper_pt\""));
        // The replaced file is readable by other users.
        QVERIFY(QFileInfo(kept).permissions().testFlag(QFileDevice::ReadOther));
        QCOMPARE(leftovers(), QStringList());
    }

    void infoListsEveryPageSize() {
        const Run r = runTool({"info", _a0});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("page 1: 33.111 x 46.806 in\n"));
        const Run l = runTool({"info", _letters});
        // One line per page for the twelve-page document.
        QCOMPARE(l.out.count('\n'), 12);
        // Page 2 carries /Rotate 90, so its shown size is turned to 11 x 8.5.
        QVERIFY(l.out.contains("page 2: 11.000 x 8.500 in\n"));
    }
};

QTEST_MAIN(TestPatternCli)
#include "test_pattern_cli.moc"
