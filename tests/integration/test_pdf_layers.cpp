// Layers of real files: the list read from each fixture, and for several
// choices the printed (filtered) copy drawn with optional content ignored,
// compared by pixels with poppler drawing the source under that choice; the
// view copy drawn by QtPdf shows the same layers; no marked content of a
// hidden layer is left in a printed copy.

#include "core/pdf/pdf_layers.h"
#include "support/layered_fixtures.h"
#include "support/pdf_fixtures.h"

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

// The file as a reader that ignores optional content sees it.
QString withoutOptionalContent(const QString& path, const QString& out) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    pdf.getRoot().removeKey("/OCProperties");
    const std::string file = out.toStdString();
    QPDFWriter w(pdf, file.c_str());
    w.write();
    return out;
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
            const DocumentLayers layers = readLayersFromFile(f.path);
            QVERIFY2(layers.hasLayers(), qPrintable(f.name));
            QCOMPARE(layers.isReadable(), f.readable);
            if (f.readable) QCOMPARE(layerListText(layers, layers.defaultChoice()), f.expectedList);
        }
        // A labelled sub-list is shown as a text row above its members.
        const DocumentLayers nested = readLayersFromFile(_fixtures.at(1).path);
        QCOMPARE(nested.rows.at(4).label, QStringLiteral("Extras"));
        QCOMPARE(nested.rows.at(4).group, -1);
    }

    void printedCopyShowsExactlyTheChosenLayers() {
        int n = 0;
        for (const LayeredFixture& f : _fixtures) {
            if (!f.readable) continue;
            const DocumentLayers layers = readLayersFromFile(f.path);
            for (const auto& [selectionName, choice] : selections(layers)) {
                const QString tag = f.name + "/" + selectionName;
                const QString base = _dir.filePath(QString("out%1").arg(n++));
                const QString reference = base + "-reference.pdf", printed = base + "-printed.pdf";
                writeLayerViewCopy(f.path, choice, reference);
                writeLayerFilteredCopy(f.path, choice, printed);
                const QString printedPlain = withoutOptionalContent(printed, base + "-plain.pdf");
                for (int page = 1; page <= pageCount(f.path); ++page) {
                    QString error;
                    const QImage expected = masked(renderPage(reference, page, kDpi, &error), f.disputedCells);
                    QVERIFY2(!expected.isNull(), qPrintable(error));
                    // A printer that ignores optional content, and one that honours it.
                    const QImage plain = renderPage(printedPlain, page, kDpi);
                    const QImage honoured = masked(renderPage(printed, page, kDpi), f.disputedCells);
                    QVERIFY2(mismatchRatio(masked(plain, f.disputedCells), expected, 24) == 0.0,
                             qPrintable(tag + " page " + QString::number(page) + differingCells(plain, expected)));
                    QVERIFY2(mismatchRatio(honoured, expected, 24) == 0.0,
                             qPrintable(tag + " page " + QString::number(page) + differingCells(honoured, expected)));
                    // The view copy drawn by QtPdf shows what is printed, disputed cells included.
                    const QImage viewed = renderWithQtPdf(reference, page - 1);
                    for (int cell = 0; cell < 9; ++cell)
                        QVERIFY2(cellInked(viewed, cell) == cellInked(plain, cell),
                                 qPrintable(tag + " cell " + QString::number(cell)));
                }
                // No marked content or annotation of a hidden layer is left.
                QPDF pdf;
                pdf.processFile(printed.toLocal8Bit().constData());
                MarkedContentScan scan(pdf);
                // The copy's objects are numbered anew: its own groups, same order.
                LayerVisibility visibility(readLayers(pdf), choice);
                for (QPDFObjectHandle g : scan.markedGroups)
                    QVERIFY2(visibility.isVisible(g), qPrintable(tag + ": hidden marked content left"));
                for (QPDFObjectHandle g : scan.annotationGroups)
                    QVERIFY2(visibility.isVisible(g), qPrintable(tag + ": hidden annotation left"));
            }
        }
    }

    void unreadableLayersShowAllContent() {
        for (const LayeredFixture& f : _fixtures) {
            if (f.readable) continue;
            const DocumentLayers layers = readLayersFromFile(f.path);
            const QString view = _dir.filePath(f.name + "-view.pdf"), printed = _dir.filePath(f.name + "-print.pdf");
            writeLayerViewCopy(f.path, layers.defaultChoice(), view);
            writeLayerFilteredCopy(f.path, layers.defaultChoice(), printed);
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
        const QString printed = _dir.filePath("unbalanced-b-off.pdf");
        writeLayerFilteredCopy(f.path, layers.choiceFromNames({"A"}, nullptr), printed);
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
