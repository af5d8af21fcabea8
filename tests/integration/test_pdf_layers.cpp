// Layers of real files: the list read from each fixture, and for several
// choices what every print path composes through its print plan (run of pages,
// area of one page, tiles) compared by pixels with poppler drawing the source
// under that choice; the view copy drawn by QtPdf shows the same layers; no
// marked content of a hidden layer is left in anything printed.

#include "core/common/console.h"
#include "core/pdf/pdf_compose.h"
#include "core/pdf/pdf_layers.h"
#include "core/pdf/print_layers.h"
#include "core/printing/tile_layout.h"
#include "support/layered_fixtures.h"
#include "support/pdf_fixtures.h"

#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

using namespace vl;
using namespace vl::test;

namespace {

constexpr double kDpi = 36;

// A copy of the fixture whose groups carry their index (/VlTag), so groups
// copied into a composed file can be matched with the source's.
QString taggedCopy(const QString& path, const QString& out) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    const DocumentLayers layers = readLayers(pdf);
    for (int i = 0; i < layers.groups.size(); ++i)
        pdf.getObjectByID(layers.groups[i].objectId, layers.groups[i].generation)
            .replaceKey("/VlTag", QPDFObjectHandle::newInteger(i));
    const std::string file = out.toStdString();
    QPDFWriter w(pdf, file.c_str());
    w.write();
    return out;
}

// The source's layers with each group's object numbers as copied into `pdf`
// (a group not copied matches nothing there).
DocumentLayers layersAsCopiedInto(QPDF& pdf, DocumentLayers layers) {
    for (LayerGroup& g : layers.groups) g.objectId = -1;
    for (QPDFObjectHandle o : pdf.getAllObjects())
        if (o.isDictionary() && o.getKey("/VlTag").isInteger()) {
            const long long i = o.getKey("/VlTag").getIntValue();
            if (i >= 0 && i < layers.groups.size()) {
                layers.groups[int(i)].objectId = o.getObjectID();
                layers.groups[int(i)].generation = o.getGeneration();
            }
        }
    return layers;
}

int pageCount(const QString& path) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    return int(pdf.getAllPages().size());
}

// Choices named for the table: the first group shown, the first two, none, all.
QList<QPair<QString, LayerChoice>> selections(const DocumentLayers& layers) {
    QList<int> order;
    for (const LayerRow& row : layers.rows)
        if (row.group >= 0) order.append(row.group);
    const LayerChoice none = layers.allOff(layers.defaultChoice());
    LayerChoice one = none, two = none;
    one = layers.toggled(none, order.value(0), true);
    two = layers.toggled(one, order.value(1), true);
    return {{"one", one}, {"two", two}, {"none", none}, {"all", layers.allOn(layers.defaultChoice())}};
}

// Every /OC property still used by marked content in the file, with the
// resources it is looked up in: pages, form XObjects, annotation appearances.
class MarkedContentScan {
public:
    explicit MarkedContentScan(QPDF& pdf) {
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            std::string content;
            for (QPDFObjectHandle s : page.getPageContents()) {
                auto data = s.getStreamData();
                content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                content += '\n';
            }
            QPDFObjectHandle resources = page.getAttribute("/Resources", false);
            scan(content, resources);
            QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
            if (annots.isArray())
                for (QPDFObjectHandle annot : annots.aitems()) {
                    annotationGroups.append(annot.getKey("/OC"));
                    QPDFObjectHandle n = annot.getKey("/AP").isDictionary() ? annot.getKey("/AP").getKey("/N")
                                                                            : QPDFObjectHandle::newNull();
                    if (n.isStream()) form(n);
                }
        }
    }
    QList<QPDFObjectHandle> markedGroups;
    QList<QPDFObjectHandle> annotationGroups;

private:
    void form(QPDFObjectHandle f) {
        if (_seen.contains(f.getObjectID())) return;
        _seen.insert(f.getObjectID());
        auto data = f.getStreamData();
        scan(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
             f.getDict().getKey("/Resources"));
    }
    void scan(const std::string& content, QPDFObjectHandle resources) {
        QPDFObjectHandle props = resources.isDictionary() ? resources.getKey("/Properties") : QPDFObjectHandle();
        auto input = std::make_shared<BufferInputSource>("scan", content);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        std::string last, beforeLast;
        for (;;) {
            auto t = tokenizer.readToken(input, "scan", true);
            if (t.getType() == QPDFTokenizer::tt_eof) break;
            if (t.getType() == QPDFTokenizer::tt_word && t.getValue() == "ID") {
                char c;
                input->read(&c, 1);
                tokenizer.expectInlineImage(input);
                continue;
            }
            if (t.getType() == QPDFTokenizer::tt_word && t.getValue() == "BDC" && beforeLast == "/OC")
                markedGroups.append(props.isDictionary() ? props.getKey(last) : QPDFObjectHandle::newNull());
            beforeLast = last;
            last = t.getValue();
        }
        QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
        if (xobjects.isDictionary())
            for (auto& [key, x] : xobjects.ditems())
                if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form")) form(x);
    }
    QSet<int> _seen;
};

QImage renderWithQtPdf(const QString& path, int page) {
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None) return {};
    const QSizeF points = doc.pagePointSize(page);
    const QSize size(qRound(points.width() * kDpi / 72), qRound(points.height() * kDpi / 72));
    QImage rendered = doc.render(page, size);
    // QtPdf leaves the background transparent.
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter(&out).drawImage(0, 0, rendered);
    return out;
}

bool cellInked(const QImage& image, int cell) {
    const QPointF c = layerCellCentre(cell) * (kDpi / 72);
    const QRgb px = image.pixel(int(c.x()), int(c.y()));
    return qGray(px) < 230;
}

// The image with the given cells painted white.
QImage masked(QImage image, const QList<int>& cells) {
    QPainter painter(&image);
    for (int cell : cells) {
        const QPointF c = layerCellCentre(cell) * (kDpi / 72);
        const double half = 44 * kDpi / 72;
        painter.fillRect(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half), Qt::white);
    }
    return image;
}

// Which cells differ between two renders, for the failure message.
QString differingCells(const QImage& a, const QImage& b) {
    QStringList cells;
    for (int cell = 0; cell < 9; ++cell)
        if (a.isNull() || b.isNull() || cellInked(a, cell) != cellInked(b, cell)) cells.append(QString::number(cell));
    return QStringLiteral(" (cells that differ: %1)").arg(cells.join(u' '));
}

} // namespace

class TestPdfLayers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        _fixtures = writeLayeredFixtures(_dir.filePath("fixtures"));
    }

    void readsTheLayerList() {
        for (const LayeredFixture& f : _fixtures) {
            QStringList lines;
            const ConsoleSink previous = setConsoleSink([&lines](const QString& line) { lines.append(line); });
            const DocumentLayers layers = readLayersFromFile(f.path);
            setConsoleSink(previous);
            QVERIFY2(layers.hasLayers(), qPrintable(f.name));
            QCOMPARE(layers.isReadable(), f.readable);
            if (f.readable) QCOMPARE(layerListText(layers, layers.defaultChoice()), f.expectedList);
            // A broken structure is read leniently and said once on the console.
            if (f.name.startsWith(QStringLiteral("damaged-"))) {
                QCOMPARE(lines.size(), 1);
                QVERIFY2(lines.first().startsWith(QStringLiteral("Layers: damaged entries skipped (")),
                         qPrintable(lines.first()));
            } else {
                QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'|')));
            }
        }
        // A labelled sub-list is shown as a text row above its members.
        const DocumentLayers nested = readLayersFromFile(_fixtures.at(1).path);
        QCOMPARE(nested.rows.at(4).label, QStringLiteral("Extras"));
        QCOMPARE(nested.rows.at(4).group, -1);
    }

    // Every print path composes through its print plan with the layers as
    // its page filter: a run of pages, an area of one page (the viewer's page
    // copy, cut and put on paper) and tiles. What each writes must show
    // exactly the chosen layers, drawn by a renderer (poppler) that would show
    // every layer left in the file.
    void everyPrintPathShowsExactlyTheChosenLayers() {
        int n = 0;
        for (const LayeredFixture& fixture : _fixtures) {
            if (!fixture.readable) continue;
            const QString source = taggedCopy(fixture.path, _dir.filePath(fixture.name + "-tagged.pdf"));
            const DocumentLayers layers = readLayersFromFile(source);
            const int pages = pageCount(source);
            for (const auto& [selectionName, choice] : selections(layers)) {
                const QString tag = fixture.name + "/" + selectionName;
                const QString base = _dir.filePath(QString("out%1").arg(n++));
                QVERIFY(QDir().mkpath(base));
                const PrintLayers chosen{layers, choice};
                const QString reference = base + "/reference.pdf";
                writeLayerViewCopy(source, choice, reference);

                QStringList printed;
                // Run of pages: every page as it is.
                printed.append(generateSelectedPagesPdf(source, 1, pages, base,
                                                        QString::fromLatin1(kBlankPageAsset), chosen));
                for (int page = 1; page <= pages; ++page) {
                    QString error;
                    const QImage expected = masked(renderPage(reference, page, kDpi, &error), fixture.disputedCells);
                    QVERIFY2(!expected.isNull(), qPrintable(error));
                    const QImage got = masked(renderPage(printed.first(), page, kDpi), fixture.disputedCells);
                    QVERIFY2(mismatchRatio(got, expected, 24) == 0.0,
                             qPrintable(tag + " pages, page " + QString::number(page) + differingCells(got, expected)));
                    // The view copy drawn by QtPdf shows what is printed, disputed cells included.
                    const QImage viewed = renderWithQtPdf(reference, page - 1);
                    const QImage plain = renderPage(printed.first(), page, kDpi);
                    for (int cell = 0; cell < 9; ++cell)
                        QVERIFY2(cellInked(viewed, cell) == cellInked(plain, cell),
                                 qPrintable(tag + " cell " + QString::number(cell)));

                    // Area of one page: the whole page cut and put on paper of its size.
                    const QString onePage = base + QString("/page%1.pdf").arg(page);
                    writeSinglePagePdf(source, page - 1, onePage, chosen);
                    const QString cropped = createCroppedPdf(onePage, false, 8.5, 11, base);
                    printed.append(placeOnPaper(cropped, 612, 792, false, base));
                    const QImage area = masked(renderPage(printed.last(), 1, kDpi), fixture.disputedCells);
                    QVERIFY2(mismatchRatio(area, expected, 24) == 0.0,
                             qPrintable(tag + " area, page " + QString::number(page) + differingCells(area, expected)));

                    // Tiles: each cell looked at on the first sheet whose region holds it.
                    TileOptions options;
                    options.overlap = 0;
                    options.orientation = TileOrientation::Portrait;
                    const TileLayout layout = layoutTiles(612, 792, options);
                    QVERIFY(layout.sheets.size() > 1);
                    std::shared_ptr<PlanDocument> doc = PlanDocument::open(source);
                    PrintPlan plan = tilesPlan(doc, page - 1, layout);
                    chosen.applyTo(plan, doc);
                    printed.append(base + QString("/tiles%1.pdf").arg(page));
                    composePrintPlan(plan, printed.last());
                    for (int cell = 0; cell < 9; ++cell) {
                        if (fixture.disputedCells.contains(cell)) continue;
                        const QPointF c = layerCellCentre(cell);
                        int sheet = 0;
                        auto holds = [&c](const PlanRect& r) {
                            return c.x() >= r.x && c.x() <= r.right() && c.y() >= r.y && c.y() <= r.bottom();
                        };
                        while (size_t(sheet) + 1 < layout.sheets.size() && !holds(layout.sheets[size_t(sheet)].region))
                            ++sheet;
                        QVERIFY(holds(layout.sheets[size_t(sheet)].region));
                        const TileSheet& t = layout.sheets[size_t(sheet)];
                        const QImage image = renderPage(printed.last(), sheet + 1, kDpi);
                        const QPointF at = QPointF(t.offsetX + c.x() - t.region.x, t.offsetY + c.y() - t.region.y) *
                                           (kDpi / 72);
                        QVERIFY2((qGray(image.pixel(at.toPoint())) < 230) == cellInked(expected, cell),
                                 qPrintable(tag + " tiles, page " + QString::number(page) + " cell " +
                                            QString::number(cell)));
                    }
                }
                // No marked content or annotation of a hidden layer is left anywhere.
                for (const QString& file : printed) {
                    QPDF pdf;
                    pdf.processFile(file.toLocal8Bit().constData());
                    QVERIFY2(!pdf.getRoot().hasKey("/OCProperties"), qPrintable(tag));
                    MarkedContentScan scan(pdf);
                    LayerVisibility visibility(layersAsCopiedInto(pdf, layers), choice);
                    for (QPDFObjectHandle g : scan.markedGroups)
                        QVERIFY2(visibility.isVisible(g), qPrintable(tag + ": hidden marked content left in " + file));
                    for (QPDFObjectHandle g : scan.annotationGroups)
                        QVERIFY2(visibility.isVisible(g), qPrintable(tag + ": hidden annotation left in " + file));
                }
            }
        }
    }

    // Broken layer structures that common readers show (no default
    // configuration, /OCGs one dictionary, /Order looping or naming unknown
    // objects, /OFF not an array) list their layers and print one size alone.
    void brokenLayerFilesPrintTheChosenSize() {
        int broken = 0;
        for (const LayeredFixture& f : _fixtures) {
            if (!f.name.startsWith(QStringLiteral("damaged-")) || !f.readable) continue;
            ++broken;
            const DocumentLayers layers = readLayersFromFile(f.path);
            QCOMPARE(layers.groups.size(), 2);
            for (const QString& size : {QStringLiteral("A"), QStringLiteral("B")}) {
                const QString printed = generateSelectedPagesPdf(
                    f.path, 1, 1, _dir.path(), QString::fromLatin1(kBlankPageAsset),
                    PrintLayers{layers, layers.choiceFromNames({size}, nullptr)});
                const QImage image = renderPage(printed, 1, kDpi);
                QVERIFY2(cellInked(image, 0) == (size == "A"), qPrintable(f.name + " " + size));
                QVERIFY2(cellInked(image, 1) == (size == "B"), qPrintable(f.name + " " + size));
            }
        }
        QCOMPARE(broken, 5);
    }

    void unreadableLayersShowAllContent() {
        for (const LayeredFixture& f : _fixtures) {
            if (f.readable) continue;
            const DocumentLayers layers = readLayersFromFile(f.path);
            const QString view = _dir.filePath(f.name + "-view.pdf");
            writeLayerViewCopy(f.path, layers.defaultChoice(), view);
            const QString printed = generateSelectedPagesPdf(f.path, 1, 1, _dir.path(),
                                                             QString::fromLatin1(kBlankPageAsset),
                                                             PrintLayers{layers, layers.defaultChoice()});
            // Group B is off in the damaged default configuration; every renderer shows it now.
            for (const QImage& image : {renderPage(view, 1, kDpi), renderPage(printed, 1, kDpi),
                                        renderWithQtPdf(view, 0)}) {
                QVERIFY2(cellInked(image, 0), qPrintable(f.name));
                QVERIFY2(cellInked(image, 1), qPrintable(f.name));
            }
        }
    }

    void filteredContentOutsideLayersIsUnchanged() {
        // The frame, the title and the unlayered cell of the unbalanced fixture keep
        // their operators byte for byte; the move made in hidden content still applies.
        const LayeredFixture f = _fixtures.at(7);
        const DocumentLayers layers = readLayersFromFile(f.path);
        const QString printed =
            generateSelectedPagesPdf(f.path, 1, 1, _dir.path(), QString::fromLatin1(kBlankPageAsset),
                                     PrintLayers{layers, layers.choiceFromNames({"A"}, nullptr)});
        QPDF pdf;
        pdf.processFile(printed.toLocal8Bit().constData());
        QPDFObjectHandle first = pdf.getAllPages().at(0);
        auto data = first.getKey("/Contents").getStreamData();
        const QByteArray content(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
        QVERIFY(content.startsWith("q 0 0 0 RG 2 w 12 12 588 768 re S Q\nBT /F1 16 Tf 40 740 Td (unbalanced) Tj ET\n"));
        QVERIFY(content.contains("/Span << /ActualText (x) >> BDC q 0.1 0.2 0.8 rg"));
        QVERIFY(content.contains("1 0 0 1 140 0 cm"));
        QVERIFY(!content.contains("/OC /B"));
    }

private:
    QTemporaryDir _dir;
    QList<LayeredFixture> _fixtures;
};

QTEST_MAIN(TestPdfLayers)
#include "test_pdf_layers.moc"
