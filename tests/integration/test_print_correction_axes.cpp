// A printer's scale correction is its error along the paper as it goes
// through the printer. For pages shown portrait and landscape (drawn that way,
// or turned by /Rotate 90 and 270), on every print path, the file the print
// system receives is placed on the paper the way CUPS places it (print-scaling
// none: a page of the other orientation turned a quarter turn, centred), the
// printer's error is applied along the paper as fed about its printable
// corner, and a 72 pt square must then measure 72 x 72 pt. The placement
// model is checked against the real pdftopdf filter where it is installed.

#include "core/common/console.h"
#include "core/pdf/page_geometry.h"
#include "core/pdf/pdf_compose.h"
#include "core/pdf/print_plan.h"
#include "core/printing/print_jobs.h"
#include "core/printing/tile_layout.h"
#include "support/print_test_support.h"
#include "support/task_runner.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <cmath>

using namespace vl;

namespace {

constexpr double kLetterW = 612, kLetterH = 792;
// The square, in the page's display space (points from the shown top-left).
constexpr double kSquareX = 150, kSquareY = 200, kSquare = 72;
const char* const kPdfToPdf = "/usr/lib/cups/filter/pdftopdf";

std::string num(double v) {
    return pdfNumber(v);
}

// One page of `w` x `h` user units with /Rotate `rotate`, a black square at
// (kSquareX, kSquareY) of its display space, and a small mark at the display
// top-left corner so a turn shows in the placement check.
void writeSquarePage(const QString& path, double w, double h, int rotate) {
    // Display rectangle -> user rectangle, for the four turns.
    auto userRect = [&](double dx, double dy, double dw, double dh) {
        switch (rotate) {
        case 90: return std::array<double, 4>{dy, dx, dh, dw};
        case 270: return std::array<double, 4>{w - dy - dh, h - dx - dw, dh, dw};
        default: return std::array<double, 4>{dx, h - dy - dh, dw, dh};
        }
    };
    const auto sq = userRect(kSquareX, kSquareY, kSquare, kSquare);
    const auto corner = userRect(0, 0, 20, 10);
    const std::string content = "0 g " + num(sq[0]) + ' ' + num(sq[1]) + ' ' + num(sq[2]) + ' ' + num(sq[3]) +
                                " re f 0.5 g " + num(corner[0]) + ' ' + num(corner[1]) + ' ' + num(corner[2]) +
                                ' ' + num(corner[3]) + " re f\n";
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + num(w) + ' ' + num(h) +
                                                    "] /Resources << >> >>");
    if (rotate) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    writer.write();
}

// What comes out of the printer: the first page of `received` placed on
// `paper` as the print system places it, then drawn with the printer's error
// (1/sx, 1/sy along the paper as fed) about the printable corner `corner`
// (points from the paper's top-left).
void writePrinted(const QString& received, const QString& out, QSizeF paper, double errorX, double errorY,
                  QPointF corner) {
    QPDF in;
    const QByteArray inName = QFile::encodeName(received);
    in.processFile(inName.constData());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(in).getAllPages().at(0);
    const PageGeometry g = pageGeometry(page);
    const double dw = g.widthPoints(), dh = g.heightPoints();
    const double pw = paper.width(), ph = paper.height();
    // The form draws the page as shown, in [0, dw] x [0, dh], y up.
    Affine place;
    const bool turn = (dw > dh) != (pw > ph);
    if (turn) place = Affine{0, 1, -1, 0, dh, 0}.then(Affine::translate((pw - dh) / 2, (ph - dw) / 2));
    else place = Affine::translate((pw - dw) / 2, (ph - dh) / 2);
    const double cx = corner.x(), cy = ph - corner.y();
    const Affine error =
        Affine::translate(-cx, -cy).then({errorX, 0, 0, errorY, 0, 0}).then(Affine::translate(cx, cy));

    QPDF out_;
    out_.emptyPDF();
    QPDFObjectHandle form = out_.copyForeignObject(page.getFormXObjectForPage(true));
    QPDFObjectHandle sheet = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + num(pw) + ' ' + num(ph) +
                                                     "] >>");
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/P", form);
    sheet.replaceKey("/Resources", resources);
    sheet.replaceKey("/Contents", QPDFObjectHandle::newStream(&out_, "q " + place.then(error).cmOperands() +
                                                                         " cm /P Do Q\n"));
    QPDFPageDocumentHelper(out_).addPage(QPDFPageObjectHelper(out_.makeIndirectObject(sheet)), false);
    const QByteArray outName = QFile::encodeName(out);
    QPDFWriter writer(out_, outName.constData());
    writer.write();
}

// Renders `pdf` (page 1) in grey at `dpi`, optionally only the pixel box `crop`.
QImage renderGrey(const QString& pdf, double dpi, const QString& prefix, QRect crop = {}) {
    QStringList args{"-r", QString::number(dpi), "-f", "1", "-l", "1", "-gray", "-png", "-singlefile"};
    if (!crop.isNull())
        args << "-x" << QString::number(crop.x()) << "-y" << QString::number(crop.y()) << "-W"
             << QString::number(crop.width()) << "-H" << QString::number(crop.height());
    QFile::remove(prefix + ".png");
    if (QProcess::execute("pdftoppm", args << pdf << prefix) != 0) return {};
    return QImage(prefix + ".png").convertToFormat(QImage::Format_Grayscale8);
}

// The box of pixels darker than mid-grey, or a null rect.
QRect darkBox(const QImage& image, int threshold = 60) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < threshold) box |= QRect(x, y, 1, 1);
    }
    return box;
}

struct Measured {
    double width = 0, height = 0; // points
    QPointF topLeft;              // points from the paper's top-left
};

// The box of the solid dark blocks at least `core` pixels across: thin
// lines and text (a tiled sheet's marks) drop out.
QRect solidBox(const QImage& image, int core) {
    const int r = core / 2;
    QRect box;
    auto dark = [&](int x, int y) { return image.constScanLine(y)[x] < 60; };
    for (int y = r; y + r < image.height(); ++y)
        for (int x = r; x + r < image.width(); ++x) {
            bool solid = true;
            for (int dy = -r; dy <= r && solid; ++dy)
                for (int dx = -r; dx <= r && solid; dx += 1)
                    solid = dark(x + dx, y + dy);
            if (solid) box |= QRect(x - r, y - r, core, core);
        }
    return box;
}

// The black square on page 1 of `printed`: found at 36 dpi, measured at
// 720 dpi from the ink each row and column holds (anti-aliased edges count
// by their coverage, so the size is good to a small fraction of a pixel).
std::optional<Measured> measureSquare(const QString& printed, const QString& prefix) {
    const QImage coarse = renderGrey(printed, 36, prefix + "-coarse");
    const QRect found = solidBox(coarse, 9);
    if (found.isNull() || found.width() < 30) return std::nullopt; // the corner mark is smaller
    constexpr double fine = 720, k = fine / 36;
    const QRect crop(int((found.x() - 2) * k), int((found.y() - 2) * k), int((found.width() + 4) * k),
                     int((found.height() + 4) * k));
    const QImage image = renderGrey(printed, fine, prefix + "-fine", crop);
    if (image.isNull()) return std::nullopt;
    const QRect box = darkBox(image, 128); // nothing else lies this close to the square
    if (box.isNull()) return std::nullopt;
    auto ink = [&](int x, int y) { return (255 - image.constScanLine(y)[x]) / 255.0; };
    double across = 0, down = 0;
    const int samples = 20;
    for (int i = 0; i < samples; ++i) {
        const int y = box.top() + box.height() * (i + 1) / (samples + 1);
        const int x = box.left() + box.width() * (i + 1) / (samples + 1);
        // Only the square's own row and column, a pixel past each edge.
        for (int c = std::max(0, box.left() - 2); c <= std::min(image.width() - 1, box.right() + 2); ++c)
            across += ink(c, y);
        for (int r = std::max(0, box.top() - 2); r <= std::min(image.height() - 1, box.bottom() + 2); ++r)
            down += ink(x, r);
    }
    const double px = 72.0 / fine;
    Measured m;
    m.width = across / samples * px;
    m.height = down / samples * px;
    m.topLeft = QPointF((crop.x() + box.x()) * px, (crop.y() + box.y()) * px);
    return m;
}

} // namespace

class TestPrintCorrectionAxes : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    printtest::FakePrintService _service;
    QString _pages[4];
    QHash<QString, Measured> _plain; // the uncorrected print of each path and page

    QString page(const QString& kind) {
        static const QStringList kinds{"portrait", "landscape", "rotate90", "rotate270"};
        return _pages[kinds.indexOf(kind)];
    }
    // Shown size of the fixture `kind`.
    static QSizeF shown(const QString& kind) {
        return kind == QLatin1String("portrait") ? QSizeF(kLetterW, kLetterH) : QSizeF(kLetterH, kLetterW);
    }

    // Sends the fixture through `path` with `scale` and returns the file the
    // print system received, with the printable corner the job used.
    QString send(const QString& path, const QString& kind, PrinterScale scale, QPointF* corner) {
        _service.jobs.clear();
        const QString source = page(kind);
        const QSizeF size = shown(kind);
        const bool landscape = size.width() > size.height();
        const ActivityLogger logger = [](QString, QString, JsonFields) -> QCoro::Task<> { co_return; };
        *corner = QPointF(18, 18); // a quarter inch
        if (path == QLatin1String("area")) {
            SinglePagePrint job;
            job.pdfFile = source;
            job.documentId = QStringLiteral("doc-1");
            job.printerName = QStringLiteral("Laser 400");
            job.paperSize = QStringLiteral("Letter");
            job.isLandscape = landscape;
            job.paperWidth = landscape ? 11 : 8.5;
            job.paperHeight = landscape ? 8.5 : 11;
            job.selectionWidth = 6;
            job.selectionHeight = 6;
            job.documentsDir = _dir.path();
            job.scale = scale;
            job.printableLeft = job.printableTop = 0.25;
            const auto r = test::run(printSinglePage(job, logger, &_service));
            if (!r.value || !r.value->sent) return {};
        } else if (path == QLatin1String("pages")) {
            MultiplePagesPrint job;
            job.selectedPagesFile = source;
            job.documentId = QStringLiteral("doc-1");
            job.printerName = QStringLiteral("Laser 400");
            job.paperSize = QStringLiteral("Letter");
            job.scale = scale;
            job.printableLeft = job.printableTop = 0.25;
            const auto r = test::run(printSelectedPages(job, logger, &_service));
            if (!r.value || !r.value->sent) return {};
        } else if (path == QLatin1String("tiles")) {
            TiledPrint job;
            job.sourceFile = source;
            job.page = 1;
            job.documentId = QStringLiteral("doc-1");
            job.printerName = QStringLiteral("Laser 400");
            job.paperSize = QStringLiteral("Letter");
            TileOptions options; // Letter, a quarter-inch margin
            job.layout = layoutTiles(size.width(), size.height(), options);
            job.documentsDir = _dir.path();
            job.scale = scale;
            *corner = QPointF(job.layout.margins.left, job.layout.margins.top);
            const auto r = test::run(printTiles(job, logger, &_service));
            if (!r.value || !r.value->sent) return {};
        } else { // the command-line tool's run of pages, corrected about the paper's corner
            *corner = QPointF(0, 0);
            const QString out = _dir.filePath("tool-" + kind + ".pdf");
            const int code = QProcess::execute(
                qEnvironmentVariable("VL_BIN_DIR", QStringLiteral(VL_BIN_DIR)) + "/vellmora-pattern",
                {"pages", source, "--from", "1", "--to", "1", "--scale",
                 QString::number(scale.across) + ',' + QString::number(scale.down), "--out", out});
            return code == 0 ? out : QString();
        }
        if (_service.jobs.size() != 1) return {};
        const QString received = _dir.filePath("received-" + path + '-' + kind + ".pdf");
        QFile f(received);
        if (!f.open(QIODevice::WriteOnly) || f.write(_service.jobs.first().bytes) < 0) return {};
        return received;
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        setConsoleSink([](const QString&) {});
        _service.printers = {QStringLiteral("Laser 400")};
        _pages[0] = _dir.filePath("portrait.pdf");
        _pages[1] = _dir.filePath("landscape.pdf");
        _pages[2] = _dir.filePath("rotate90.pdf");
        _pages[3] = _dir.filePath("rotate270.pdf");
        writeSquarePage(_pages[0], kLetterW, kLetterH, 0);
        writeSquarePage(_pages[1], kLetterH, kLetterW, 0);
        writeSquarePage(_pages[2], kLetterW, kLetterH, 90);
        writeSquarePage(_pages[3], kLetterW, kLetterH, 270);
    }

    void squareMeasuresTrueOnThePaperAsFed_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");
        for (const char* path : {"area", "pages", "tiles", "tool"})
            for (const char* kind : {"portrait", "landscape", "rotate90", "rotate270"})
                for (const auto& [sx, sy] : {std::pair{1.04, 0.96}, std::pair{0.96, 1.04}})
                    QTest::addRow("%s %s %.2f,%.2f", path, kind, sx, sy) << path << kind << sx << sy;
    }
    void squareMeasuresTrueOnThePaperAsFed() {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(double, sx);
        QFETCH(double, sy);
        QPointF corner;
        const QString received = send(path, kind, {sx, sy}, &corner);
        QVERIFY2(!received.isEmpty(), "the job did not reach the print system");
        const QString printed = _dir.filePath("printed.pdf");
        writePrinted(received, printed, {kLetterW, kLetterH}, 1 / sx, 1 / sy, corner);
        const auto m = measureSquare(printed, _dir.filePath("render"));
        QVERIFY2(m, "the square is not on the printed sheet");
        QVERIFY2(std::abs(m->width - kSquare) <= 0.05 && std::abs(m->height - kSquare) <= 0.05,
                 qPrintable(QStringLiteral("the square measures %1 x %2 pt").arg(m->width, 0, 'f', 3).arg(m->height, 0, 'f', 3)));

        // Corrected and uncorrected prints put the square at the same place:
        // the correction only undoes the printer's error about its corner.
        const QString key = path + ' ' + kind;
        if (!_plain.contains(key)) {
            const QString plain = send(path, kind, {1, 1}, &corner);
            QVERIFY(!plain.isEmpty());
            const QString printedPlain = _dir.filePath("printed-plain.pdf");
            writePrinted(plain, printedPlain, {kLetterW, kLetterH}, 1, 1, corner);
            const auto measured = measureSquare(printedPlain, _dir.filePath("render-plain"));
            QVERIFY(measured);
            _plain.insert(key, *measured);
        }
        const Measured* p = &_plain[key];
        QVERIFY2(std::abs(m->topLeft.x() - p->topLeft.x()) <= 0.2 && std::abs(m->topLeft.y() - p->topLeft.y()) <= 0.2,
                 qPrintable(QStringLiteral("corrected at %1,%2, uncorrected at %3,%4")
                                .arg(m->topLeft.x()).arg(m->topLeft.y()).arg(p->topLeft.x()).arg(p->topLeft.y())));
    }

    // The model above places a page as the real filter does: turned the same
    // way (the grey corner mark lands on the same corner) and centred.
    void placementModelIsThePrintSystems_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("portrait") << "portrait";
        QTest::newRow("landscape") << "landscape";
        QTest::newRow("rotate90") << "rotate90";
        QTest::newRow("rotate270") << "rotate270";
    }
    void placementModelIsThePrintSystems() {
        QFETCH(QString, kind);
        if (!QFile::exists(kPdfToPdf)) QSKIP("the pdftopdf filter is not installed");
        QProcess filter;
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("CONTENT_TYPE", "application/pdf");
        env.insert("FINAL_CONTENT_TYPE", "application/pdf");
        filter.setProcessEnvironment(env);
        const QString real = _dir.filePath("pdftopdf-" + kind + ".pdf");
        filter.setStandardOutputFile(real);
        filter.start(kPdfToPdf, {"1", "user", "title", "1", "media=Letter print-scaling=none", page(kind)});
        QVERIFY(filter.waitForFinished(30000));
        QCOMPARE(filter.exitCode(), 0);
        const QString modelled = _dir.filePath("model-" + kind + ".pdf");
        writePrinted(page(kind), modelled, {kLetterW, kLetterH}, 1, 1, {});
        // The filter's own output is the paper: drawn as it is.
        const QString asIs = _dir.filePath("filtered-" + kind + ".pdf");
        writePrinted(real, asIs, {kLetterW, kLetterH}, 1, 1, {});
        const QImage a = renderGrey(asIs, 72, _dir.filePath("a")), b = renderGrey(modelled, 72, _dir.filePath("b"));
        QVERIFY(!a.isNull() && !b.isNull());
        QCOMPARE(a.size(), b.size());
        QCOMPARE(darkBox(a), darkBox(b));
        QCOMPARE(darkBox(a, 200), darkBox(b, 200)); // with the grey corner mark
    }

    // What the composition itself does, checked without any renderer: a
    // landscape page on portrait paper is turned back a quarter and centred.
    void printSystemPlacementTurnsBackAndCentres_data() {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("landscape Letter") << QSizeF(792, 612) << true << QPointF(0, 792);
        QTest::newRow("small landscape") << QSizeF(500, 300) << true << QPointF(156, 646);
        QTest::newRow("small portrait") << QSizeF(300, 500) << false << QPointF(156, 146);
        QTest::newRow("square") << QSizeF(400, 400) << false << QPointF(106, 196);
        QTest::newRow("larger than the paper") << QSizeF(1000, 1300) << false << QPointF(-194, -254);
    }
    void printSystemPlacementTurnsBackAndCentres() {
        QFETCH(QSizeF, page);
        QFETCH(bool, turned);
        QFETCH(QPointF, at);
        const PlanPlacement p = printSystemPlacement(0, page.width(), page.height(), kLetterW, kLetterH);
        QCOMPARE(p.turnedBack, turned);
        QVERIFY(!p.turned);
        QCOMPARE(QPointF(p.x, p.y), at);
    }
};

QTEST_MAIN(TestPrintCorrectionAxes)
#include "test_print_correction_axes.moc"
