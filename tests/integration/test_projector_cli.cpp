// `vellmora-pattern project` writes exactly the frame the projector window's
// composition makes, refuses bad arguments with exit code 2 and unreadable
// input with 1, and writes nothing then.

#include "core/common/console.h"
#include "core/pdf/pdf_layers.h"
#include "core/pdf/print_layers.h"
#include "core/projection/projection_frame.h"
#include "core/projection/projection_source.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;

namespace {

// Outcome of one tool run: exitCode stays -1 when the process does not finish in time and becomes
// -2 when it ends abnormally, so neither value can match the 0, 1 or 2 that rows expect. err holds
// stderr so failing checks can print the tool's own message.
struct Run {
    int exitCode = -1;
    QString err;
};

// Resolves a program in the binary directory, taking the VL_BIN_DIR environment variable first and
// falling back to the VL_BIN_DIR value compiled into the test. This lets the same test run against
// a different build directory.
QString bin(const QString& name) { return qEnvironmentVariable("VL_BIN_DIR", QStringLiteral(VL_BIN_DIR)) + "/" + name; }

// Waits up to 120000 ms (two minutes). On timeout it returns the default Run, with exitCode -1 and
// empty err, without reading stderr.
Run runTool(const QStringList& args) {
    QProcess p;
    p.start(bin("vellmora-pattern"), args);
    Run r;
    if (!p.waitForFinished(120000)) return r;
    // exitCode() only means something after a normal exit, so a crash is mapped to -2 instead.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The same four corners as kQuad, in x,y pairs of projector pixels, for --corners. The two must
// stay in step or the tool and the in-process calibration disagree. Swapping the last two pairs
// gives the crossed shape that refusesWithoutWriting expects to be refused.
const QString kCorners = QStringLiteral("330,70,1590,110,1850,1040,80,1000");
const Quad kQuad{QPointF(330, 70), QPointF(1590, 110), QPointF(1850, 1040), QPointF(80, 1000)};

// Fraction of pixels that differ at all, with no per-channel tolerance. Both images are converted
// to RGB32 first, so a PNG read back in another format is not counted as different. A size
// mismatch counts as 1, total difference. At 1920x1080 there are 2,073,600 pixels, so a share of
// 0.005 is about 10,368 pixels.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) differ += p[col] != q[col] ? 1 : 0;
    }
    return double(differ) / (double(x.width()) * x.height());
}

} // namespace

// Runs the real command-line tool and checks its output against the in-process projection and
// check-grid composition, or against its refusal behaviour.
class TestProjectorCli : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Path of the layered fixture PDF made once in initTestCase and shared by every row of every
    // test.
    QString _layered;

private slots:
    // The fixture is generated by vellmora-sample-documents. QProcess::execute returns that
    // program's exit code, or a negative value if it cannot start or crashes, so anything but 0
    // stops the whole test case.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // Routes console messages to a lambda that discards them, so in-process calls leave
        // nothing in the test log.
        setConsoleSink([](const QString&) {});
        _layered = _dir.filePath("layered.pdf");
        QCOMPARE(QProcess::execute(bin("vellmora-sample-documents"), {"--fixture", "layered", _layered}), 0);
    }

    // Each row pairs the tool's options with the same settings as in-process values. offsetInches
    // is always in inches, even when the options use --units cm.
    void frameEqualsTheWindowsComposition_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QPointF>("offsetInches");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QStringList>("layers");
        QTest::newRow("as placed") << QStringList{} << QPointF() << 0.0 << false << false << 0 << QStringList{};
        QTest::newRow("moved, turned, inverted, thicker")
            << QStringList{"--offset", "3,1.5", "--rotate", "12.5", "--invert", "--line-weight", "2"} << QPointF(3, 1.5)
            << 12.5 << false << true << 2 << QStringList{};
        QTest::newRow("mirrored, turned back") << QStringList{"--offset", "14,2", "--rotate", "90", "--mirror"}
                                               << QPointF(14, 2) << 90.0 << true << false << 0 << QStringList{};
        // 5.08,2.54 cm divided by 2.54 gives 2,1 in. The test also passes the surface as
        // 60.96,45.72 cm, which is 24x18 in, so the expected calibration stays QSizeF(24, 18).
        QTest::newRow("centimetres") << QStringList{"--units", "cm", "--offset", "5.08,2.54"} << QPointF(2, 1) << 0.0
                                     << false << false << 0 << QStringList{};
        // Only the named layers are rendered. The same names go through choiceFromNames on the
        // in-process side.
        QTest::newRow("one size") << QStringList{"--layers", "M,Cutting lines", "--invert"} << QPointF() << 0.0 << false
                                  << true << 0 << QStringList{"M", "Cutting lines"};
    }
    void frameEqualsTheWindowsComposition() {
        QFETCH(QStringList, options);
        QFETCH(QPointF, offsetInches);
        QFETCH(double, rotation);
        QFETCH(bool, mirror);
        QFETCH(bool, invert);
        QFETCH(int, weight);
        QFETCH(QStringList, layers);
        // Only the centimetres row has "cm" as a whole element of its options.
        const bool cm = options.contains("cm");
        const QString png = _dir.filePath("frame.png");
        // Removes the previous row's frame so a tool that exits 0 without writing fails here.
        // QImage of a missing file is null, and its size check fails.
        QFile::remove(png);
        // The row's options come after the fixed arguments. The test expects --page 1 to be the
        // page opened in-process with index 0.
        const Run r = runTool(QStringList{"project", _layered, "--page", "1", "--screen", "1920x1080", "--corners",
                                          kCorners, "--surface", cm ? "60.96,45.72" : "24,18", "--out", png} +
                              options);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QImage tool(png);
        QCOMPARE(tool.size(), QSize(1920, 1080));

        // An empty PrintLayers stands for the default choice. Layers are read and a choice is
        // built only when the row names some. Unknown names are collected but not checked, because
        // the rows use only names present in the fixture.
        PrintLayers chosen;
        if (!layers.isEmpty()) {
            chosen.layers = readLayersFromFile(_layered);
            QStringList unknown;
            chosen.choice = chosen.layers.choiceFromNames(layers, &unknown);
        }
        // Mirrors --screen, --corners and --surface, with the surface always in inches.
        const ProjectorCalibration cal{QSize(1920, 1080), kQuad, QSizeF(24, 18)};
        const ProjectionPlacement placement{offsetInches, rotation, mirror};
        const auto source = ProjectionSource::open(_layered, 0, chosen);
        // Renders the page for this calibration and placement, then composes the frame with the
        // look (invert, line weight). These are the same two steps whose result the tool must
        // reproduce.
        const QImage window =
            composeProjectionFrame(source->renderFor(cal, placement), cal, placement, ProjectionLook{invert, weight});
        // Allows up to 0.5 % of pixels to differ between the two renderings. On failure the
        // measured share is printed.
        QVERIFY2(differingShare(tool, window) < 0.005, qPrintable(QString::number(differingShare(tool, window))));
        // And the frame shows the page, not only black.
        QImage black(tool.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        // More than 0.2 % of the frame, about 4,147 pixels at 1920x1080, must be non-black.
        QVERIFY(differingShare(tool, black) > 0.002);
    }

    // 60,45 cm is 60/2.54 by 45/2.54, about 23.62 by 17.72 in.
    void checkGridEqualsTheWindowsPattern_data() {
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("surface");
        QTest::newRow("inches") << "in" << "24,18";
        QTest::newRow("centimetres") << "cm" << "60,45";
    }
    // The check grid takes no file and no page. Since no PDF is rendered, the result must match
    // pixel for pixel (share 0.0).
    void checkGridEqualsTheWindowsPattern() {
        QFETCH(QString, units);
        QFETCH(QString, surface);
        const QString png = _dir.filePath("grid.png");
        const Run r = runTool({"project", "--check-grid", "--screen", "1920x1080", "--corners", kCorners, "--surface",
                               surface, "--units", units, "--out", png});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const bool cm = units == u"cm";
        const ProjectorCalibration cal{QSize(1920, 1080), kQuad, cm ? QSizeF(60 / 2.54, 45 / 2.54) : QSizeF(24, 18)};
        const QImage expected = composeCheckPattern(cal, cm ? LengthUnit::Centimetres : LengthUnit::Inches);
        // A missing output loads as a null image, which makes differingShare return 1.
        QCOMPARE(differingShare(QImage(png), expected), 0.0);
    }

    // @FILE, @OUT, @NOTPDF and @MISSING are placeholders replaced with real paths in
    // refusesWithoutWriting. Exit code 2 stands for a bad argument and 1 for unreadable input.
    // message only has to appear somewhere in stderr.
    void refusesWithoutWriting_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Valid remaining options, so each row is wrong in just the one way its name says.
        const QStringList base{"--page", "1", "--screen", "1920x1080", "--corners", kCorners, "--surface", "24,18"};
        QTest::newRow("no --out") << (QStringList{"project", "@FILE"} + base) << 2 << "--out is required";
        QTest::newRow("six corner numbers")
            << QStringList{"project", "@FILE", "--page", "1", "--screen", "1920x1080", "--corners", "1,2,3,4,5,6",
                           "--surface", "24,18", "--out", "@OUT"}
            << 2 << "--corners needs 8 numbers";
        // The last two corner pairs of kCorners are swapped, so the edges cross.
        QTest::newRow("corners crossed")
            << QStringList{"project", "@FILE", "--page", "1", "--screen", "1920x1080", "--corners",
                           "330,70,1590,110,80,1000,1850,1040", "--surface", "24,18", "--out", "@OUT"}
            << 2 << "--corners must form a quadrilateral";
        QTest::newRow("line weight 7") << (QStringList{"project", "@FILE", "--line-weight", "7", "--out", "@OUT"} + base)
                                       << 2 << "--line-weight must be a whole number from 0 to 6";
        QTest::newRow("units mm") << (QStringList{"project", "@FILE", "--units", "mm", "--out", "@OUT"} + base) << 2
                                  << "--units must be in or cm";
        QTest::newRow("no size") << QStringList{"project", "@FILE", "--page", "1", "--screen", "1920x1080", "--corners",
                                                kCorners, "--surface", "0,18", "--out", "@OUT"}
                                 << 2 << "--surface must be positive";
        QTest::newRow("screen not whole") << QStringList{"project", "@FILE", "--page", "1", "--screen", "1920.5x1080",
                                                         "--corners", kCorners, "--surface", "24,18", "--out", "@OUT"}
                                          << 2 << "--screen must be whole pixels";
        // Only the "--page" prefix of the message is checked.
        QTest::newRow("page past the end") << QStringList{"project", "@FILE", "--page", "40", "--screen", "1920x1080",
                                                          "--corners", kCorners, "--surface", "24,18", "--out", "@OUT"}
                                           << 2 << "--page";
        QTest::newRow("unknown layer") << (QStringList{"project", "@FILE", "--layers", "XXL", "--out", "@OUT"} + base)
                                       << 2 << "--layers: no layer named XXL";
        QTest::newRow("check grid with a file")
            << QStringList{"project", "@FILE", "--check-grid", "--screen", "1920x1080", "--corners", kCorners,
                           "--surface", "24,18", "--out", "@OUT"}
            << 2 << "--check-grid takes no FILE";
        // Read by the same parser as the other commands: the same mistakes, the same messages.
        QTest::newRow("option given twice") << (QStringList{"project", "@FILE", "--page", "2", "--out", "@OUT"} + base)
                                            << 2 << "--page is given twice";
        // --out comes last, so it has no value after it.
        QTest::newRow("option without its value") << (QStringList{"project", "@FILE"} + base + QStringList{"--out"})
                                                  << 2 << "--out needs a value";
        QTest::newRow("unknown option") << (QStringList{"project", "@FILE", "--zoom", "2", "--out", "@OUT"} + base)
                                        << 2 << "unknown option --zoom";
        QTest::newRow("second file") << (QStringList{"project", "@FILE", "@FILE", "--out", "@OUT"} + base) << 2
                                     << "unexpected argument";
        QTest::newRow("not a PDF") << (QStringList{"project", "@NOTPDF", "--out", "@OUT"} + base) << 1 << "PDF";
        QTest::newRow("no such file") << (QStringList{"project", "@MISSING", "--out", "@OUT"} + base) << 1
                                      << "cannot read";
    }
    // not.pdf is rewritten for every row with plain text that is not a PDF.
    void refusesWithoutWriting() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString out = _dir.filePath("refused.png");
        const QString notPdf = _dir.filePath("not.pdf");
        QFile f(notPdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a PDF document\n");
        f.close();
        for (QString& a : args) {
            // Replacements are chained on each argument. An argument without a placeholder is left
            // unchanged.
            a.replace("@FILE", _layered).replace("@OUT", out).replace("@NOTPDF", notPdf);
            a.replace("@MISSING", _dir.filePath("missing.pdf"));
        }
        const Run r = runTool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Every row expects a refusal, so refused.png should never exist. If one row wrongly wrote
        // it, the later rows would fail here too.
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_MAIN(TestProjectorCli)
#include "test_projector_cli.moc"
