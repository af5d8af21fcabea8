// Each sheet carries only what can show on it, and shows exactly what it
// showed when it carried the whole page: a page whose objects straddle the
// sheets' edges (thick mitred strokes, hairlines, text, images, an inline
// image, nested forms, a clip) is composed as tiles and as an area, once
// with each sheet cut to its window and once with the whole page on every
// sheet; every sheet is drawn by poppler and by Ghostscript and compared
// pixel for pixel. The composed file is then read back: a sheet whose window
// holds nothing of an object does not carry it, the sheet that shows it does.

#include "core/pdf/pdf_compose.h"
#include "core/pdf/print_plan.h"
#include "core/printing/tile_layout.h"
#include "support/pdf_fixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>

using namespace vl;
using namespace vl::test;

namespace {

constexpr double kPageWidth = 1300, kPageHeight = 1700;
// An object drawn once, near the top-left corner (display space: 123.5, 234.75, 7 x 9).
const std::string kLoneSquare = "123.5 1456.25 7 9 re";
const QRectF kLoneSquareShown(123.5, kPageHeight - 1456.25 - 9, 7, 9);

std::string n(double v) { return pdfNumber(v); }

// A motif repeated over the whole page, so that every kind of object straddles
// some sheet's edge.
std::string motif(double x, double y) {
    std::string s;
    // A thick stroke with a sharp mitred corner, and a hairline.
    s += "q 12 w 0 j 10 M 0.8 0.1 0.1 RG " + n(x) + ' ' + n(y) + " m " + n(x + 60) + ' ' + n(y + 8) + " l " +
         n(x) + ' ' + n(y + 16) + " l S Q\n";
    s += "q 0 w 0 0 0 RG " + n(x) + ' ' + n(y + 100) + " m " + n(x + 150) + ' ' + n(y + 104) + " l S Q\n";
    // A filled curve.
    s += "0.1 0.6 0.2 rg " + n(x + 70) + ' ' + n(y + 10) + " m " + n(x + 100) + ' ' + n(y + 45) + ' ' +
         n(x + 130) + ' ' + n(y + 10) + ' ' + n(x + 100) + ' ' + n(y - 25) + " c f\n";
    // Text, a run in two operators and a next-line show.
    s += "BT 0 0 0.5 rg /F1 14 Tf 16 TL " + n(x + 5) + ' ' + n(y + 30) + " Td (Edge) Tj ( run) Tj (Next) ' ET\n";
    // An image, a nested form, an inline image.
    s += "q 40 0 0 30 " + n(x + 20) + ' ' + n(y + 60) + " cm /Im Do Q\n";
    s += "q 1 0 0 1 " + n(x + 80) + ' ' + n(y + 55) + " cm /Outer Do Q\n";
    s += "q 12 0 0 12 " + n(x + 140) + ' ' + n(y + 20) + " cm BI /W 2 /H 1 /BPC 8 /CS /RGB ID \xff\x01\x01\x01\x01\xff EI Q\n";
    // A clip, then a fill larger than the clip.
    s += "q " + n(x + 120) + ' ' + n(y + 80) + " 30 30 re W n 0.9 0.7 0 rg " + n(x + 100) + ' ' + n(y + 70) +
         " 80 80 re f Q\n";
    return s;
}

void writeStraddlingPage(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string content;
    // Each row shifted against the last, so that the sheets' edges cut every part of the motif somewhere.
    int row = 0;
    for (double y = 10; y < kPageHeight; y += 130, ++row)
        for (double x = -150 + (row * 53) % 157; x < kPageWidth; x += 157) content += motif(x, y);
    content += "0.25 0.5 0.75 rg " + kLoneSquare + " f\n";

    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, std::string("\x20\x40\xc0\xff\xff\x00\x00\x80\x00\xc0\x20\x20", 12));
    QPDFObjectHandle d = image.getDict();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(2));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(2));
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    auto form = [&](const std::string& drawing, const char* box, QPDFObjectHandle resources) {
        QPDFObjectHandle f = QPDFObjectHandle::newStream(&pdf, drawing);
        f.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        f.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        f.getDict().replaceKey("/BBox", QPDFObjectHandle::parse(box));
        f.getDict().replaceKey("/Resources", resources);
        return f;
    };
    QPDFObjectHandle inner = form("0 0 1 rg 0 0 30 30 re f", "[0 0 30 30]", QPDFObjectHandle::newDictionary());
    QPDFObjectHandle outerResources = QPDFObjectHandle::newDictionary();
    outerResources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    outerResources.getKey("/XObject").replaceKey("/Inner", inner);
    QPDFObjectHandle outer =
        form("q 1 0 0 1 10 10 cm /Inner Do Q 4 w 1 0 1 RG 0 0 m 60 60 l S", "[-2 -2 62 62]", outerResources);
    std::string widths = "[";
    for (int c = 32; c <= 126; ++c) widths += " 600";
    widths += " ]";
    QPDFObjectHandle resources = QPDFObjectHandle::parse(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding"
        " /FirstChar 32 /LastChar 126 /Widths " + widths +
        " /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 931]"
        " /ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >> >> >> >>");
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im", image);
    xobjects.replaceKey("/Outer", outer);
    resources.replaceKey("/XObject", xobjects);

    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 " + n(kPageWidth) + ' ' + n(kPageHeight) + "] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    const std::string name = path.toLocal8Bit().toStdString();
    QPDFWriter w(pdf, name.c_str());
    w.write();
}

// Every page of `pdf` drawn at `dpi` by "pdftoppm" or "gs".
QList<QImage> renderAll(const QString& renderer, const QString& pdf, double dpi, QString* error) {
    QTemporaryDir dir;
    QProcess p;
    if (renderer == u"gs")
        p.start("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-r" + QString::number(dpi),
                       "-o", dir.filePath("p-%03d.png"), pdf});
    else
        p.start("pdftoppm", {"-r", QString::number(dpi), "-png", pdf, dir.filePath("p")});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        *error = renderer + " failed: " + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QList<QImage> images;
    for (const QString& f : QDir(dir.path()).entryList({"p-*.png"}, QDir::Files, QDir::Name))
        images << QImage(dir.filePath(f)).convertToFormat(QImage::Format_RGB32);
    return images;
}

// The decoded content of every form a composed sheet draws.
QList<std::string> sheetForms(const QString& pdf) {
    QPDF doc;
    doc.processFile(pdf.toLocal8Bit().constData());
    QList<std::string> sheets;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        std::string drawn;
        for (auto& [name, xobject] : page.getObjectHandle().getKey("/Resources").getKey("/XObject").ditems()) {
            std::shared_ptr<Buffer> data = xobject.getStreamData();
            drawn.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        sheets << drawn;
    }
    return sheets;
}

} // namespace

class TestSheetContentPrint : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _page;

    PrintPlan planFor(const QString& route) {
        std::shared_ptr<PlanDocument> doc = PlanDocument::open(_page);
        if (route == u"area") return croppedPlan(doc, true, 9.5, 7.25); // landscape, a corner of the page
        TileOptions options;
        options.orientation = route == u"tiles landscape" ? TileOrientation::Landscape : TileOrientation::Portrait;
        return tilesPlan(doc, 0, layoutTiles(kPageWidth, kPageHeight, options));
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        _page = _dir.filePath("straddling.pdf");
        writeStraddlingPage(_page);
    }

    void everySheetShowsWhatItShowedWithTheWholePage_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("renderer");
        for (const char* route : {"tiles portrait", "tiles landscape", "area"})
            for (const char* renderer : {"pdftoppm", "gs"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(route, renderer))) << route << renderer;
    }
    void everySheetShowsWhatItShowedWithTheWholePage() {
        QFETCH(QString, route);
        QFETCH(QString, renderer);
        PrintPlan cut = planFor(route);
        PrintPlan whole = planFor(route);
        whole.sheetContentOnly = false;
        const QString cutPdf = _dir.filePath("cut.pdf"), wholePdf = _dir.filePath("whole.pdf");
        composePrintPlan(cut, cutPdf);
        composePrintPlan(whole, wholePdf);
        // The sheets were cut indeed: each carries less than the whole page.
        const QList<std::string> cutForms = sheetForms(cutPdf), wholeForms = sheetForms(wholePdf);
        QCOMPARE(cutForms.size(), wholeForms.size());
        for (qsizetype i = 0; i < cutForms.size(); ++i)
            QVERIFY2(cutForms[i].size() < wholeForms[i].size(), qPrintable(QStringLiteral("sheet %1").arg(i + 1)));

        QString error;
        const QList<QImage> got = renderAll(renderer, cutPdf, 72, &error);
        const QList<QImage> want = renderAll(renderer, wholePdf, 72, &error);
        QVERIFY2(!want.isEmpty(), qPrintable(error));
        QCOMPARE(got.size(), want.size());
        QCOMPARE(got.size(), qsizetype(cut.sheets.size()));
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].size(), want[i].size());
            QVERIFY2(!isBlank(want[i]), "a sheet shows nothing: the comparison would prove nothing");
            const double mismatch = mismatchRatio(got[i], want[i], 0);
            QVERIFY2(mismatch == 0, qPrintable(QStringLiteral("sheet %1 differs in %2 of its pixels")
                                                   .arg(i + 1).arg(mismatch)));
        }
    }

    void aSheetCarriesNothingOfAnObjectOutsideItsWindow() {
        std::shared_ptr<PlanDocument> doc = PlanDocument::open(_page);
        const TileLayout layout = layoutTiles(kPageWidth, kPageHeight, {});
        PrintPlan plan = tilesPlan(doc, 0, layout);
        const QString out = _dir.filePath("lone.pdf");
        composePrintPlan(plan, out);
        const QList<std::string> sheets = sheetForms(out);
        QCOMPARE(sheets.size(), qsizetype(layout.sheets.size()));
        int showing = 0;
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            const PlanRect& r = layout.sheets[size_t(i)].region;
            const QRectF region(r.x, r.y, r.width, r.height);
            const bool carries = sheets[i].find(kLoneSquare) != std::string::npos;
            const QString label = layout.sheets[size_t(i)].label;
            if (region.intersects(kLoneSquareShown)) {
                ++showing;
                QVERIFY2(carries, qPrintable(label + " shows the square but does not carry it"));
            } else if (!region.adjusted(-50, -50, 50, 50).intersects(kLoneSquareShown)) {
                QVERIFY2(!carries, qPrintable(label + " carries the square far from its window"));
                // Its own motifs are there.
                QVERIFY2(sheets[i].find("Tj") != std::string::npos, qPrintable(label + " carries no text"));
            }
        }
        QVERIFY(showing >= 1);
    }
};

QTEST_GUILESS_MAIN(TestSheetContentPrint)
#include "test_sheet_content_print.moc"
