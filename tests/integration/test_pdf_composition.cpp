// Composition for printing, checked by rendering: every result is drawn with
// pdftoppm and compared pixel by pixel with the region of the source page it
// must show, so a shift, a scale, a wrong turn or a lost box shows up.

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/pdf/page_geometry.h"
#include "core/pdf/pdf_compose.h"
#include "support/pdf_fixtures.h"

#include "support/failure_of.h"

#include <QCoroTask>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace vl;
using namespace vl::test;

// Registers FixturePage so it can be used as a QTest data column.
Q_DECLARE_METATYPE(vl::test::FixturePage)

namespace {

// At 72 dpi one rendered pixel is one point, so sizes in points convert straight to pixels.
constexpr double kDpi = 72.0;

// Builds a fixture page description; only media is required, and the rest default to no rotation,
// no CropBox, /UserUnit 1 and seed 1.
FixturePage page(FixtureBox media, int rotate = 0, std::optional<FixtureBox> crop = std::nullopt,
                 double userUnit = 1.0, int seed = 1, bool inherited = false) {
    FixturePage p;
    p.media = media;
    p.rotate = rotate;
    p.crop = crop;
    p.userUnit = userUnit;
    p.seed = seed;
    p.rotateInherited = inherited;
    return p;
}

const FixtureBox kLetter{0, 0, 612, 792};
const FixtureBox kLetterLandscape{0, 0, 792, 612};

// Reads the geometry of a page by 0-based index through qpdf, independently of the code under
// test; at() throws if the index is past the end.
PageGeometry geometryOf(const QString& path, int index) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    return pageGeometry(QPDFPageDocumentHelper(pdf).getAllPages().at(size_t(index)));
}

} // namespace

// Calls the composition functions in-process, renders their results and the source with pdftoppm,
// and compares the pixels; console lines are captured so that their text can be checked.
class TestPdfComposition : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    // Console lines from the code under test; init() clears it before each test function.
    QStringList _lines;
    // Numbers every fixture and docs folder, so that tests and data rows sharing the temporary
    // folder never overwrite each other's files.
    int _serial = 0;

    QString fixture(const QList<FixturePage>& pages, const FixtureOptions& options = {}) {
        const QString path = _dir.filePath(QStringLiteral("fixture_%1.pdf").arg(++_serial));
        writeFixturePdf(path, pages, options);
        return path;
    }
    // A fresh empty folder per call, so tests can check exactly which files an operation left in
    // it.
    QString docsDir() {
        const QString d = _dir.filePath(QStringLiteral("docs_%1").arg(++_serial));
        QDir().mkpath(d);
        return d;
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // Collects every console line into _lines; cleanupTestCase restores an empty sink
        // afterwards.
        setConsoleSink([this](const QString& line) { _lines << line; });
    }
    void cleanupTestCase() { setConsoleSink({}); }
    void init() { _lines.clear(); }

    // Area sizes and paper sizes are in inches; cropped size, sheet size and offsetX are in
    // points. In the landscape rows the offset equals sheet width minus cropped width: 612 - 540 =
    // 72, 612 - 432 = 180, 612 - 504 = 108, so the cropped page sits against the right edge; in
    // portrait rows it is at 0.
    void cropAndPlaceShowTheSourceRegionAtTrueScale_data() {
        QTest::addColumn<FixturePage>("source");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("areaW");
        QTest::addColumn<double>("areaH");
        QTest::addColumn<double>("paperW"); // oriented, as the screen passes it
        QTest::addColumn<double>("paperH");
        QTest::addColumn<double>("croppedW");
        QTest::addColumn<double>("croppedH");
        QTest::addColumn<double>("sheetW");
        QTest::addColumn<double>("sheetH");
        QTest::addColumn<double>("offsetX");
        // The page to render as the reference; poppler mis-clips a CropBox that
        // reaches past the MediaBox, so that row names its clipped equivalent.
        QTest::addColumn<FixturePage>("reference");

        QTest::newRow("portrait 8x6 on Letter") << page(kLetter) << false << 8.0 << 6.0 << 8.5 << 11.0
                                                << 576.0 << 432.0 << 612.0 << 792.0 << 0.0 << page(kLetter);
        // An area of 10 x 7.5 in, landscape, gives a cropped page of 7.5 x 10 in (540 x 720 pt) on
        // a portrait 612 x 792 sheet.
        QTest::newRow("landscape 10x7.5 of an 11x8.5 page")
            << page(kLetterLandscape, 0, {}, 1.0, 2) << true << 10.0 << 7.5 << 11.0 << 8.5 << 540.0 << 720.0
            << 612.0 << 792.0 << 72.0 << page(kLetterLandscape, 0, {}, 1.0, 2);
        // The sheet takes the paper size as given: 8.27 x 11.69 in, that is 595.44 x 841.68 pt.
        QTest::newRow("A4 sheet") << page(kLetter, 0, {}, 1.0, 3) << false << 8.0 << 10.0 << 8.27 << 11.69
                                  << 576.0 << 720.0 << 8.27 * 72 << 11.69 * 72 << 0.0
                                  << page(kLetter, 0, {}, 1.0, 3);
        QTest::newRow("full Letter area")
            << page(kLetter, 0, {}, 1.0, 4) << false << 8.5 << 11.0 << 8.5 << 11.0 << 612.0 << 792.0 << 612.0
            << 792.0 << 0.0 << page(kLetter, 0, {}, 1.0, 4);
        // A 792 x 612 page with /Rotate 90 is shown as 612 x 792, so the 7 x 9 in area is taken
        // from the shown (turned) page.
        QTest::newRow("source /Rotate 90")
            << page(kLetterLandscape, 90, {}, 1.0, 5) << false << 7.0 << 9.0 << 8.5 << 11.0 << 504.0 << 648.0
            << 612.0 << 792.0 << 0.0 << page(kLetterLandscape, 90, {}, 1.0, 5);
        QTest::newRow("source /Rotate 270, landscape")
            << page(kLetterLandscape, 270, {}, 1.0, 6) << true << 8.0 << 6.0 << 11.0 << 8.5 << 432.0 << 576.0
            << 612.0 << 792.0 << 180.0 << page(kLetterLandscape, 270, {}, 1.0, 6);
        QTest::newRow("source /Rotate 180 inherited")
            << page(kLetter, 180, {}, 1.0, 7, true) << false << 6.0 << 8.0 << 8.5 << 11.0 << 432.0 << 576.0
            << 612.0 << 792.0 << 0.0 << page(kLetter, 180, {}, 1.0, 7, true);
        QTest::newRow("source /Rotate -90 inherited, landscape")
            << page(kLetter, -90, {}, 1.0, 8, true) << true << 10.0 << 7.0 << 11.0 << 8.5 << 504.0 << 720.0
            << 612.0 << 792.0 << 108.0 << page(kLetter, -90, {}, 1.0, 8, true);
        // The area is measured from the CropBox's top-left corner, not the MediaBox's.
        QTest::newRow("CropBox inside the MediaBox")
            << page({0, 0, 1000, 1000}, 0, FixtureBox{100, 150, 712, 942}, 1.0, 9) << false << 8.0 << 10.0
            << 8.5 << 11.0 << 576.0 << 720.0 << 612.0 << 792.0 << 0.0
            << page({0, 0, 1000, 1000}, 0, FixtureBox{100, 150, 712, 942}, 1.0, 9);
        QTest::newRow("CropBox reaching past the MediaBox")
            << page(kLetter, 0, FixtureBox{-100, -100, 500, 700}, 1.0, 10) << false << 6.0 << 9.0 << 8.5
            << 11.0 << 432.0 << 648.0 << 612.0 << 792.0 << 0.0
            << page(kLetter, 0, FixtureBox{0, 0, 500, 700}, 1.0, 10);
        QTest::newRow("MediaBox with a non-zero origin")
            << page({-200, 300, 412, 1092}, 0, {}, 1.0, 11) << false << 8.0 << 10.0 << 8.5 << 11.0 << 576.0
            << 720.0 << 612.0 << 792.0 << 0.0 << page({-200, 300, 412, 1092}, 0, {}, 1.0, 11);
        QTest::newRow("offset boxes and /Rotate 90, landscape")
            << page({-100, 50, 692, 662}, 90, FixtureBox{-60, 80, 650, 662}, 1.0, 12) << true << 8.0 << 7.0
            << 11.0 << 8.5 << 504.0 << 576.0 << 612.0 << 792.0 << 108.0
            << page({-100, 50, 692, 662}, 90, FixtureBox{-60, 80, 650, 662}, 1.0, 12);
        // 306 x 396 units at /UserUnit 2 are 612 x 792 real points, so the 8 x 10 in area is still
        // 576 x 720 pt.
        QTest::newRow("/UserUnit 2") << page({0, 0, 306, 396}, 0, {}, 2.0, 13) << false << 8.0 << 10.0 << 8.5
                                     << 11.0 << 576.0 << 720.0 << 612.0 << 792.0 << 0.0
                                     << page({0, 0, 306, 396}, 0, {}, 2.0, 13);
    }

    // Crops the top-left area, places it on paper, then checks the output names, the folder, both
    // page sizes, and the rendered pixels of each result.
    void cropAndPlaceShowTheSourceRegionAtTrueScale() {
        QFETCH(FixturePage, source);
        QFETCH(bool, landscape);
        QFETCH(double, areaW);
        QFETCH(double, areaH);
        QFETCH(double, paperW);
        QFETCH(double, paperH);
        QFETCH(double, croppedW);
        QFETCH(double, croppedH);
        QFETCH(double, sheetW);
        QFETCH(double, sheetH);
        QFETCH(double, offsetX);
        QFETCH(FixturePage, reference);

        const QString src = fixture({source});
        const QString ref = fixture({reference});
        const QString docs = docsDir();
        const QString cropped = createCroppedPdf(src, landscape, areaW, areaH, docs);
        // The paper size is passed in points, oriented as the row gives it.
        const QString paper = placeOnPaper(cropped, paperW * 72, paperH * 72, landscape, docs);
        QVERIFY(QFileInfo(cropped).fileName().startsWith(QLatin1String("cropped_")));
        QVERIFY(QFileInfo(paper).fileName().startsWith(QLatin1String("paper_")));
        // The cropped file is written inside the given docs folder.
        QCOMPARE(QFileInfo(cropped).absolutePath(), QFileInfo(docs).absoluteFilePath());

        const PageInfo ci = readPageInfo(cropped), pi = readPageInfo(paper);
        // PageInfo sizes are in inches, so they are multiplied by 72 to compare with the expected
        // points.
        QVERIFY2(qAbs(ci.width * 72 - croppedW) < 1e-6 && qAbs(ci.height * 72 - croppedH) < 1e-6,
                 qPrintable(QStringLiteral("cropped %1 x %2").arg(ci.width * 72).arg(ci.height * 72)));
        QVERIFY2(qAbs(pi.width * 72 - sheetW) < 1e-6 && qAbs(pi.height * 72 - sheetH) < 1e-6,
                 qPrintable(QStringLiteral("sheet %1 x %2").arg(pi.width * 72).arg(pi.height * 72)));

        // Reference: the shown source page at real size (poppler ignores /UserUnit,
        // so such a page is rendered u times finer), its top-left area cut out.
        QString error;
        const QImage whole = renderPage(ref, 1, kDpi * source.userUnit, &error);
        QVERIFY2(!whole.isNull(), qPrintable(error));
        // The area is cut from the image's top-left, which is the page's top-left as shown.
        QImage region = whole.copy(0, 0, qRound(areaW * kDpi), qRound(areaH * kDpi));
        // A landscape crop comes out turned a quarter, so the expected region is turned the same
        // way.
        if (landscape) region = region.transformed(QTransform().rotate(90));

        const QImage croppedImage = renderPage(cropped, 1, kDpi, &error);
        QVERIFY2(!croppedImage.isNull(), qPrintable(error));
        const double cropMismatch = mismatchRatio(croppedImage, region);
        // Up to 0.3 % of pixels may differ, to allow for anti-aliasing along edges.
        QVERIFY2(cropMismatch < 0.003,
                 qPrintable(QStringLiteral("cropped page differs: %1").arg(cropMismatch)));

        // The expected sheet is white paper with the region painted at (offsetX, 0); with kDpi at
        // 72 the sizes in points are the pixel counts.
        QImage expectedSheet(qRound(sheetW * kDpi / 72), qRound(sheetH * kDpi / 72), QImage::Format_RGB32);
        expectedSheet.fill(Qt::white);
        {
            QPainter painter(&expectedSheet);
            painter.drawImage(QPoint(qRound(offsetX * kDpi / 72), 0), region);
        }
        const QImage sheetImage = renderPage(paper, 1, kDpi, &error);
        QVERIFY2(!sheetImage.isNull(), qPrintable(error));
        const double sheetMismatch = mismatchRatio(sheetImage, expectedSheet);
        QVERIFY2(sheetMismatch < 0.003, qPrintable(QStringLiteral("sheet differs: %1").arg(sheetMismatch)));
    }

    // The three console lines must match exactly, ANSI yellow escapes included; the paper is given
    // as 11 x 8.5 in landscape, yet the lines report a 612 x 792 sheet with the cropped page at x
    // = 612 - 540 = 72.
    void consoleLinesNameTheAreaAndTheSheet() {
        const QString src = fixture({page(kLetterLandscape)});
        const QString docs = docsDir();
        const QString cropped = createCroppedPdf(src, true, 10.0, 7.5, docs);
        placeOnPaper(cropped, 11.0 * 72, 8.5 * 72, true, docs);
        const QStringList expected{
            QStringLiteral(
                "CROPPED PDF: widthInches=\033[33m10.0\033[0m, heightInches=\033[33m7.5\033[0m, "
                "widthPoints=\033[33m540.0\033[0m, heightPoints=\033[33m720.0\033[0m, isLandscape=true"),
            QStringLiteral("placeOnPaper: paperWidth=612.0, paperHeight=792.0, croppedPdfSize=540.0x720.0"),
            QStringLiteral(
                "Placed cropped PDF of size \033[33m540.0\033[0m x \033[33m720.0\033[0m on paper size "
                "\033[33m612.0\033[0m x \033[33m792.0\033[0m at offset (\033[33m72.0\033[0m, "
                "\033[33m0.0\033[0m)")};
        QCOMPARE(_lines, expected);
    }

    // The expected size is what a viewer shows, in inches: rotation swaps width and height, the
    // CropBox is clipped to the MediaBox, and /UserUnit scales the size.
    void pageInfoIsTheShownSizeInInches_data() {
        QTest::addColumn<FixturePage>("source");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("Letter") << page(kLetter) << 8.5 << 11.0;
        QTest::newRow("/Rotate 90 turns the size") << page(kLetter, 90) << 11.0 << 8.5;
        QTest::newRow("inherited /Rotate 270") << page(kLetter, 270, {}, 1.0, 1, true) << 11.0 << 8.5;
        // 450 reduces to 90 modulo 360.
        QTest::newRow("/Rotate 450 is a quarter turn") << page(kLetter, 450) << 11.0 << 8.5;
        // Clipped to the 612 x 792 MediaBox, the box runs from x 0 to 360 (5 in) and from y 72 to
        // 792 (10 in).
        QTest::newRow("CropBox clipped to the MediaBox")
            << page(kLetter, 0, FixtureBox{-72, 72, 360, 900}) << 5.0 << 10.0;
        QTest::newRow("CropBox outside the MediaBox is ignored")
            << page(kLetter, 0, FixtureBox{1000, 1000, 1200, 1200}) << 8.5 << 11.0;
        // 306 units times 2 / 72 = 8.5 in.
        QTest::newRow("/UserUnit 2 at real size") << page({0, 0, 306, 396}, 0, {}, 2.0) << 8.5 << 11.0;
        QTest::newRow("17x22 in") << page({0, 0, 1224, 1584}) << 17.0 << 22.0;
    }

    void pageInfoIsTheShownSizeInInches() {
        QFETCH(FixturePage, source);
        QFETCH(double, width);
        QFETCH(double, height);
        // A differently sized second page is added, so reading the wrong page would show as a
        // wrong size.
        const QString src = fixture({source, page(kLetterLandscape)});
        const PageInfo info = readPageInfo(src);
        QCOMPARE(info.width, width);
        QCOMPARE(info.height, height);
        // The asynchronous variant is run to completion here and must report the same width.
        const PageInfo viaTask = QCoro::waitFor(getPdfInfo(src));
        QCOMPARE(viaTask.width, width);
    }

    void singlePageCopyIsTheSamePage_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("plain page") << 0;
        QTest::newRow("inherited /Rotate 90") << 1;
        QTest::newRow("CropBox and non-zero origin") << 2;
        QTest::newRow("/UserUnit 2 with /Rotate 270") << 3;
    }

    // A one-page copy must keep rotation, /UserUnit, size and rendering, and must not take along
    // resources that only other pages draw.
    void singlePageCopyIsTheSamePage() {
        QFETCH(int, index);
        const QList<FixturePage> pages{page(kLetter, 0, {}, 1.0, 1), page(kLetter, 90, {}, 1.0, 2, true),
                                       page({-50, 40, 700, 900}, 0, FixtureBox{0, 100, 600, 880}, 1.0, 3),
                                       page({0, 0, 306, 396}, 270, {}, 2.0, 4)};
        FixtureOptions options;
        // Pages share one resource dictionary, and only page 1 draws the big image, so a copy that
        // kept every shared resource would be large for every page.
        options.sharedResources = true;
        options.bigImagePage = 0;
        const QString src = fixture(pages, options);
        const QString out = QDir(docsDir()).filePath(QStringLiteral("preview_page_temp.pdf"));
        // Removed first so that the first write creates the file and the second one replaces it.
        QFile::remove(out);
        writeSinglePagePdf(src, index, out);
        writeSinglePagePdf(src, index, out); // a second run replaces the file

        const PageGeometry a = geometryOf(src, index), b = geometryOf(out, 0);
        QCOMPARE(b.rotate, a.rotate);
        QCOMPARE(b.userUnit, a.userUnit);
        QCOMPARE(b.widthPoints(), a.widthPoints());
        QCOMPARE(b.heightPoints(), a.heightPoints());
        QString error;
        // 36 dpi times /UserUnit offsets poppler's disregard of /UserUnit, so both renders have
        // the same scale.
        const double dpi = 36 * a.userUnit;
        const QImage expected = renderPage(src, index + 1, dpi, &error),
                     actual = renderPage(out, 1, dpi, &error);
        QVERIFY2(!actual.isNull(), qPrintable(error));
        QVERIFY(mismatchRatio(actual, expected) < 0.001);
        // The big image drawn by page 1 comes along only with page 1.
        const qint64 size = QFileInfo(out).size();
        // Only the copy of page 1 carries the big image (more than 150,000 bytes); the other
        // copies stay under 30,000 bytes.
        if (index == 0)
            QVERIFY2(size > 150000, qPrintable(QString::number(size)));
        else
            QVERIFY2(size < 30000, qPrintable(QString::number(size)));
    }

    // expectedPages are the source pages that must appear, after clipping to the 20-page document;
    // blankedPages are those replaced by the blank asset because they are too large.
    void selectedPages_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("withBlank");
        QTest::addColumn<QList<int>>("expectedPages"); // 1-based source pages, in order
        QTest::addColumn<QList<int>>("blankedPages");
        QTest::newRow("7 to 16") << 7 << 16 << true << QList<int>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16}
                                 << QList<int>{10, 15};
        // The range is clipped to the document's 20 pages, so pages 15 to 20 are written.
        QTest::newRow("15 to 22 past the end")
            << 15 << 22 << true << QList<int>{15, 16, 17, 18, 19, 20} << QList<int>{15};
        // Without a loadable blank asset, oversize page 10 is kept as it is and a failure line is
        // logged.
        QTest::newRow("blank asset missing") << 9 << 12 << false << QList<int>{9, 10, 11, 12} << QList<int>{};
        QTest::newRow("single page") << 7 << 7 << true << QList<int>{7} << QList<int>{};
    }

    void selectedPages() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, withBlank);
        QFETCH(QList<int>, expectedPages);
        QFETCH(QList<int>, blankedPages);

        QList<FixturePage> pages;
        for (int i = 1; i <= 20; ++i)
            pages << page(kLetter, 0, {}, 1.0, i);
        pages[7] = page(kLetter, 90, {}, 1.0, 8, true);      // page 8: inherited rotation
        pages[9] = page({0, 0, 1224, 1584}, 0, {}, 1.0, 10); // page 10: 17 x 22 in, oversize
        // Pages 12 and 14 are exactly 936 pt and are copied while page 15 at 1000 real points is
        // blanked, so the limit includes 936.
        pages[11] = page({0, 0, 936, 700}, 90, {}, 1.0, 12); // page 12: exactly 936, copied
        pages[13] = page({0, 0, 468, 400}, 0, {}, 2.0, 14);  // page 14: 936 real points, copied
        pages[14] = page({0, 0, 500, 400}, 0, {}, 2.0, 15);  // page 15: 1000 real points, oversize
        // Only the visible CropBox (900 x 930) counts, so this 1200 x 1300 page is copied.
        pages[15] = page({0, 0, 1200, 1300}, 0, FixtureBox{0, 0, 900, 930}, 1.0, 16); // visible part fits
        FixtureOptions options;
        options.sharedResources = true;
        options.bigImagePage = 1; // page 2, outside every range here
        const QString src = fixture(pages, options);
        const QString docs = docsDir();
        // The nonexistent path stands in for a blank asset that fails to load.
        const QString blank =
            withBlank ? QString::fromLatin1(kBlankPageAsset) : _dir.filePath(QStringLiteral("nope.pdf"));

        const QString out = generateSelectedPagesPdf(src, from, to, docs, blank);
        QVERIFY(QFileInfo(out).fileName().startsWith(QLatin1String("selected_pages_")));
        QCOMPARE(_lines.value(0), QStringLiteral("Generating PDF for pages %1 to %2").arg(from).arg(to));
        // A second console line, reporting the failed blank asset, appears exactly when the asset
        // is missing.
        QCOMPARE(_lines.size() > 1 &&
                     _lines[1].startsWith(QLatin1String("Failed to load empty page asset: ")),
                 !withBlank);
        QCOMPARE(readPageCount(out), int(expectedPages.size()));
        // Nothing of page 2 (its big image) travels with other pages.
        QVERIFY2(QFileInfo(out).size() < 100000, qPrintable(QString::number(QFileInfo(out).size())));

        for (int k = 0; k < expectedPages.size(); ++k) {
            const int s = expectedPages[k];
            const PageGeometry a = geometryOf(src, s - 1), b = geometryOf(out, k);
            // Blanked pages keep the source page's rotation and size too, since every written page
            // is compared.
            QCOMPARE(b.rotate, a.rotate);
            QCOMPARE(b.widthPoints(), a.widthPoints());
            QCOMPARE(b.heightPoints(), a.heightPoints());
            QString error;
            const QImage actual = renderPage(out, k + 1, 18, &error);
            QVERIFY2(!actual.isNull(), qPrintable(error));
            if (blankedPages.contains(s)) {
                QVERIFY2(isBlank(actual), qPrintable(QStringLiteral("page %1 should be blank").arg(s)));
            } else {
                const QImage expected = renderPage(src, s, 18, &error);
                QVERIFY2(mismatchRatio(actual, expected) < 0.001,
                         qPrintable(QStringLiteral("page %1 differs").arg(s)));
            }
        }
    }

    // Each row names an operation and a kind of bad input; the test checks the exception text and
    // that the docs folder stays empty.
    void badInputFailsClearlyAndWritesNothing_data() {
        QTest::addColumn<QString>("operation");
        // Besides these five, "past-end" and "empty-range" choose the page range for the selected
        // operation.
        QTest::addColumn<QString>("input"); // "missing", "text", "empty-area", "no-page", "zero-paper"
        QTest::addColumn<QString>("message");
        QTest::newRow("info of a missing file") << "info"
                                                << "missing"
                                                << "Exception: Cannot read ";
        QTest::newRow("info of a text file") << "info"
                                             << "text"
                                             << "is not a readable PDF document";
        QTest::newRow("crop of a missing file") << "crop"
                                                << "missing"
                                                << "Exception: Cannot read ";
        QTest::newRow("crop with an empty area") << "crop"
                                                 << "empty-area"
                                                 << "must be a positive number";
        QTest::newRow("place on a zero paper") << "place"
                                               << "zero-paper"
                                               << "must be a positive number";
        QTest::newRow("copy of a page that does not exist") << "copy"
                                                            << "no-page"
                                                            << "Page 3 does not exist";
        QTest::newRow("selected pages of a text file") << "selected"
                                                       << "text"
                                                       << "is not a readable PDF document";
        QTest::newRow("selected pages wholly past the end") << "selected"
                                                            << "past-end"
                                                            << "Pages 3 to 4 are not in the document (2 pages)";
        QTest::newRow("selected pages of an empty range") << "selected"
                                                          << "empty-range"
                                                          << "Pages 2 to 1 are not in the document (2 pages)";
    }

    void badInputFailsClearlyAndWritesNothing() {
        QFETCH(QString, operation);
        QFETCH(QString, input);
        QFETCH(QString, message);
        const QString docs = docsDir();
        // A valid two-page Letter document unless the input replaces the path.
        QString path = fixture({page(kLetter), page(kLetter)});
        if (input == QLatin1String("missing")) path = _dir.filePath(QStringLiteral("missing.pdf"));
        if (input == QLatin1String("text")) {
            path = _dir.filePath(QStringLiteral("text.pdf"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a pdf at all\n");
        }
        const QString failure = failureOf([&] {
            if (operation == QLatin1String("info")) readPageInfo(path);
            if (operation == QLatin1String("crop"))
                createCroppedPdf(path, false, input == QLatin1String("empty-area") ? 0.0 : 5.0, 5.0, docs);
            // The source document stands in as the cropped file, and the paper width is 0.
            if (operation == QLatin1String("place")) placeOnPaper(path, 0.0, 792.0, false, docs);
            if (operation == QLatin1String("copy"))
                writeSinglePagePdf(path, 2, QDir(docs).filePath("one.pdf"));
            if (operation == QLatin1String("selected")) {
                // past-end asks for pages 3 to 4, empty-range for 2 to 1, and any other input for
                // 1 to 2.
                const int from = input == QLatin1String("past-end") ? 3 : input == QLatin1String("empty-range") ? 2 : 1;
                const int to = input == QLatin1String("past-end") ? 4 : input == QLatin1String("empty-range") ? 1 : 2;
                generateSelectedPagesPdf(path, from, to, docs);
            }
        });
        QVERIFY2(failure.contains(message), qPrintable(failure));
        // Every failure text starts with "Exception: ", whichever operation threw it.
        QVERIFY(failure.startsWith(QLatin1String("Exception: ")));
        // Nothing is left in the docs folder, not even a partly written file.
        QCOMPARE(QDir(docs).entryList(QDir::Files), QStringList{});
    }

    // An exception from the async wrapper reaches the awaiting coroutine, where it is caught and
    // turned into text.
    void asyncWrappersCarryFailures() {
        auto run = [](QString path) -> QCoro::Task<QString> {
            try {
                // The input file does not exist, so the awaited task ends with the read failure
                // rather than a value.
                co_await createCroppedPdfAsync(path, false, 5.0, 5.0, QDir::tempPath());
                co_return QString();
            } catch (const std::exception& e) {
                co_return failureText(e);
            }
        };
        // waitFor runs the coroutine to the end on this thread and returns the text it produced.
        const QString failure = QCoro::waitFor(run(_dir.filePath(QStringLiteral("absent.pdf"))));
        QVERIFY2(failure.startsWith(QLatin1String("Exception: Cannot read ")), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestPdfComposition)
#include "test_pdf_composition.moc"
