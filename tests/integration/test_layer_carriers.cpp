// One visibility decision for every consumer. Hidden content in each carrier
// (page content, forms three deep, a tiling pattern's cell, Type 3 glyphs and
// Type 3 text, a soft mask, annotations, an image with /OC, an inline image,
// sequences nested in odd orders, each membership policy and visibility
// expression) never reaches paper, drawn by poppler and by MuPDF from what
// the print paths compose, nor the viewer's picture or the tiled preview
// (drawn by QtPdf); the same content shows when its layers are chosen. An
// invisible text layer stays invisible whatever is chosen. The sheets marked
// with ink are exactly those whose composed sheet has ink in its window.

#include "core/pdf/pdf_compose.h"
#include "core/pdf/pdf_layers.h"
#include "core/pdf/print_layers.h"
#include "core/printing/tile_layout.h"
#include "support/layered_fixtures.h"
#include "support/pdf_fixtures.h"

#include <QDir>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

constexpr double kDpi = 36;

// Pixels of `colour` (anti-aliasing allowed for) in every page drawn.
int pixelsOf(const QList<QImage>& pages, const QColor& colour) {
    int n = 0;
    for (const QImage& image : pages)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                    std::abs(c.blue() - colour.blue()) < 40)
                    ++n;
            }
    return n;
}

int pageCountOf(const QString& path) {
    QPdfDocument doc;
    doc.load(path);
    return doc.pageCount();
}

QList<QImage> withPoppler(const QString& path) {
    QList<QImage> out;
    const int pages = pageCountOf(path);
    for (int page = 1; page <= pages; ++page) out.append(renderPage(path, page, kDpi));
    return out;
}

QList<QImage> withMupdf(const QString& path, const QString& dir) {
    QDir(dir).mkpath(QStringLiteral("."));
    QProcess mutool;
    const QString pattern = QDir(dir).filePath(QStringLiteral("page-%d.png"));
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                             QString::number(kDpi), QStringLiteral("-o"), pattern, path});
    mutool.waitForFinished(60000);
    QList<QImage> out;
    for (int page = 1;; ++page) {
        QImage image(QString(pattern).replace(QStringLiteral("%d"), QString::number(page)));
        if (image.isNull()) break;
        out.append(image.convertToFormat(QImage::Format_RGB32));
    }
    return out;
}

} // namespace

class TestLayerCarriers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty(), "mutool is needed");
        _carriers = writeCarrierFixtures(_dir.filePath(QStringLiteral("carriers")));
    }

    void hiddenContentReachesNoConsumer_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < _carriers.size(); ++i) QTest::newRow(qPrintable(_carriers[i].name)) << i;
    }
    void hiddenContentReachesNoConsumer() {
        QFETCH(int, index);
        const CarrierFixture f = _carriers.at(index);
        const DocumentLayers layers = readLayersFromFile(f.path);
        QVERIFY(layers.isReadable());
        const LayerChoice shownChoice = layers.choiceFromNames(f.shownLayers, nullptr);
        QVERIFY(shownChoice != layers.defaultChoice());
        for (const bool shown : {false, true}) {
            const LayerChoice choice = shown ? shownChoice : layers.defaultChoice();
            const bool expected = shown && f.everShown;
            const PrintLayers chosen{layers, choice};
            const QString base = _dir.filePath(QStringLiteral("%1-%2").arg(f.name).arg(shown ? "on" : "off"));
            QVERIFY(QDir().mkpath(base));

            // Printed: a run of pages (the page copied as it is) and tiles
            // (the page drawn as a form on every sheet).
            const QString pages = generateSelectedPagesPdf(f.path, 1, 1, base, QString::fromLatin1(kBlankPageAsset),
                                                           chosen);
            std::shared_ptr<PlanDocument> doc = PlanDocument::open(f.path);
            TileOptions options;
            options.overlap = 0;
            PrintPlan tiles = tilesPlan(doc, 0, layoutTiles(612, 792, options));
            chosen.applyTo(tiles, doc);
            const QString tilesPath = base + QStringLiteral("/tiles.pdf");
            composePrintPlan(tiles, tilesPath);

            // The viewer's picture and the tiled preview, drawn by QtPdf.
            const QString view = base + QStringLiteral("/view.pdf");
            writeLayerViewCopy(f.path, choice, view);
            const QList<QImage> viewed = {renderPageImage(view, 0, 396)};
            const QList<QImage> preview = {renderPageImageWithLayers(f.path, 0, 396, chosen)};

            const QList<QPair<QString, QList<QImage>>> drawn = {
                {QStringLiteral("pages by poppler"), withPoppler(pages)},
                {QStringLiteral("pages by MuPDF"), withMupdf(pages, base + QStringLiteral("/mupdf-pages"))},
                {QStringLiteral("tiles by poppler"), withPoppler(tilesPath)},
                {QStringLiteral("tiles by MuPDF"), withMupdf(tilesPath, base + QStringLiteral("/mupdf-tiles"))},
                {QStringLiteral("viewer's picture"), viewed},
                {QStringLiteral("tiled preview"), preview},
            };
            for (const auto& [what, images] : drawn) {
                QVERIFY2(!images.isEmpty() && !images.first().isNull(), qPrintable(what));
                const int n = pixelsOf(images, f.colour);
                QVERIFY2((n > 40) == expected, qPrintable(QStringLiteral("%1, layers %2: %3 pixels of the hidden colour")
                                                              .arg(what, shown ? "on" : "off")
                                                              .arg(n)));
            }
        }
    }

    // The sheets marked with ink are exactly those whose composed sheet has
    // ink inside its window.
    void sheetsWithInkAreThoseThatPrintInk_data() {
        QTest::addColumn<int>("index");
        _ink = writeInkFixtures(_dir.filePath(QStringLiteral("ink")));
        for (int i = 0; i < _ink.size(); ++i) QTest::newRow(qPrintable(_ink[i].name)) << i;
    }
    void sheetsWithInkAreThoseThatPrintInk() {
        QFETCH(int, index);
        const InkFixture f = _ink.at(index);
        const DocumentLayers layers = readLayersFromFile(f.path);
        const PrintLayers chosen{layers, layers.defaultChoice()};
        std::shared_ptr<PlanDocument> doc = PlanDocument::open(f.path);
        const PageGeometry g = pageGeometry(doc->page(0));
        TileOptions options;
        options.orientation = TileOrientation::Portrait;
        TileLayout layout = layoutTiles(g.widthPoints(), g.heightPoints(), options);
        QVERIFY(layout.sheets.size() >= 4);
        const QImage page = renderPageImageWithLayers(f.path, 0, kTileInkLongSide, chosen);
        QVERIFY(!page.isNull());
        // The preview is turned as the page is read.
        QCOMPARE(page.width() > page.height(), g.widthPoints() > g.heightPoints());
        const std::vector<bool> ink = sheetsWithInk(page, g.widthPoints(), g.heightPoints(), layout);

        PrintPlan plan = tilesPlan(doc, 0, layout);
        chosen.applyTo(plan, doc);
        const QString printed = _dir.filePath(f.name + QStringLiteral("-tiles.pdf"));
        composePrintPlan(plan, printed);
        int inked = 0;
        for (size_t i = 0; i < layout.sheets.size(); ++i) {
            const QImage sheet = renderPage(printed, int(i) + 1, kDpi);
            QVERIFY(!sheet.isNull());
            // The window, a little inside its edge (marks are drawn outside it).
            const double k = kDpi / 72;
            const QRect window(int((layout.window.x + 3) * k), int((layout.window.y + 3) * k),
                               int((layout.window.width - 6) * k), int((layout.window.height - 6) * k));
            bool hasInk = false;
            for (int y = window.top(); y <= window.bottom() && !hasInk; ++y)
                for (int x = window.left(); x <= window.right() && !hasInk; ++x)
                    hasInk = qGray(sheet.pixel(x, y)) < 200;
            inked += hasInk;
            QVERIFY2(ink[i] == hasInk, qPrintable(QStringLiteral("sheet %1: marked %2, prints %3")
                                                      .arg(layout.sheets[i].label)
                                                      .arg(ink[i] ? "with ink" : "empty", hasInk ? "ink" : "nothing")));
        }
        // Neither all nor none: the fixture tells the sheets apart.
        QVERIFY(inked >= 1 && inked < int(layout.sheets.size()));
    }

private:
    QTemporaryDir _dir;
    QList<CarrierFixture> _carriers;
    QList<InkFixture> _ink;
};

QTEST_MAIN(TestLayerCarriers)
#include "test_layer_carriers.moc"
