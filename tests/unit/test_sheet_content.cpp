// What of a page a sheet carries: the bounds each drawn object gets (stroke
// width, joins and caps, the transformation stack, images, forms by /BBox and
// /Matrix, text from its font's widths and box), the objects kept on every
// sheet because their bounds are unsure, and the content left for a sheet
// that holds none of them (state kept, text objects and marked content whole).

#include "core/pdf/sheet_content.h"

#include <QTest>

#include <qpdf/QPDF.hh>

#include <array>
#include <cmath>
#include <optional>

using namespace vl;

Q_DECLARE_METATYPE(std::optional<QRectF>)

namespace {

// Far from everything the cases draw.
constexpr PdfBox kFarAway{50000, 50000, 50001, 50001};

// Resources every case may use: fonts with and without metrics, an image,
// forms with and without a box, graphics states.
QPDFObjectHandle makeResources(QPDF& pdf) {
    pdf.emptyPDF();
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, std::string(3, '\x80'));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    QPDFObjectHandle boxed = QPDFObjectHandle::newStream(&pdf, "0 0 10 10 re f");
    boxed.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    boxed.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 10 10]"));
    boxed.getDict().replaceKey("/Matrix", QPDFObjectHandle::parse("[2 0 0 2 5 0]"));
    QPDFObjectHandle unboxed = QPDFObjectHandle::newStream(&pdf, "0 0 10 10 re f");
    unboxed.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    QPDFObjectHandle resources = QPDFObjectHandle::parse(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66"
        "                   /Widths [500 600] /FontDescriptor << /FontBBox [0 -200 1000 800] >> >>"
        "           /Std << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
        "           /T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0]"
        "                  /FirstChar 65 /LastChar 65 /Widths [1] /CharProcs << >> /Encoding << >> >>"
        "           /Zero << /Type /Font /Subtype /Type1 /FirstChar 65 /LastChar 65 /Widths [500]"
        "                    /FontDescriptor << /FontBBox [0 0 0 0] >> >>"
        "           /CID << /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts"
        "                   [<< /Subtype /CIDFontType2 /DW 1000 /W [1 [500]]"
        "                       /FontDescriptor << /FontBBox [0 0 1000 1000] >> >>] >>"
        "           /Vertical << /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts"
        "                   [<< /Subtype /CIDFontType2 /DW 1000"
        "                       /FontDescriptor << /FontBBox [0 0 1000 1000] >> >>] >> >>"
        "   /ExtGState << /Thick << /LW 20 /LJ 1 >> /Odd << /LW /Wide >> /WithFont << /Font [null 12] >> >> >>");
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im", image);
    xobjects.replaceKey("/Boxed", boxed);
    xobjects.replaceKey("/Unboxed", unboxed);
    resources.replaceKey("/XObject", xobjects);
    return resources;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-3; }

// The box of a cubic curve (start, two controls, end) found by sampling it finely.
std::optional<QRectF> sampledCurve(std::array<double, 8> p) {
    double x0 = p[0], y0 = p[1], x1 = p[0], y1 = p[1];
    for (int i = 0; i <= 200000; ++i) {
        const double t = i / 200000.0, u = 1 - t;
        const double x = u * u * u * p[0] + 3 * u * u * t * p[2] + 3 * u * t * t * p[4] + t * t * t * p[6];
        const double y = u * u * u * p[1] + 3 * u * u * t * p[3] + 3 * u * t * t * p[5] + t * t * t * p[7];
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

} // namespace

class TestSheetContent : public QObject {
    Q_OBJECT

private slots:
    void boundsOfEachObject_data() {
        QTest::addColumn<QByteArray>("content");
        // The one object's bounds before slack; none: nothing can be left out.
        QTest::addColumn<std::optional<QRectF>>("bounds");
        auto box = [](double x0, double y0, double x1, double y1) {
            return std::optional<QRectF>(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
        };
        const std::optional<QRectF> kept;
        const double r2 = std::sqrt(2.0);
        // Paths: their extremes (a curve's, not its control points'), a stroke
        // widened by half its width, times the miter limit where a miter join
        // can reach out (a right angle's at a rectangle's corners), times the
        // square root of 2 for square caps.
        QTest::newRow("fill") << QByteArray("10 20 30 40 re f") << box(10, 20, 40, 60);
        QTest::newRow("stroke, one segment: no join") << QByteArray("10 20 m 30 40 l S") << box(9.5, 19.5, 30.5, 40.5);
        QTest::newRow("stroke, a miter join") << QByteArray("10 20 m 30 40 l 50 20 l S") << box(5, 15, 55, 45);
        QTest::newRow("stroke, closed: a join") << QByteArray("0 0 m 10 0 l h S") << box(-5, -5, 15, 5);
        QTest::newRow("stroke, rectangle") << QByteArray("0 0 10 10 re S")
                                           << box(-r2 / 2, -r2 / 2, 10 + r2 / 2, 10 + r2 / 2);
        QTest::newRow("stroke, round join") << QByteArray("2 w 1 j 10 20 m 30 40 l 50 20 l S") << box(9, 19, 51, 41);
        QTest::newRow("stroke, square cap")
            << QByteArray("2 w 1 j 2 J 10 20 m 30 40 l S") << box(10 - r2, 20 - r2, 30 + r2, 40 + r2);
        QTest::newRow("stroke, miter limit 2") << QByteArray("4 w 2 M 0 0 m 10 0 l 10 10 l S") << box(-4, -4, 14, 14);
        QTest::newRow("curve extremes") << QByteArray("0 0 m 10 50 20 -50 30 0 c f")
                                        << sampledCurve({0, 0, 10, 50, 20, -50, 30, 0});
        QTest::newRow("curve v: the current point its first control")
            << QByteArray("0 0 m 30 60 60 30 v f") << sampledCurve({0, 0, 0, 0, 30, 60, 60, 30});
        QTest::newRow("curve y: the end its second control")
            << QByteArray("0 0 m 30 60 60 30 y f") << sampledCurve({0, 0, 30, 60, 60, 30, 60, 30});
        QTest::newRow("width from a graphics state") << QByteArray("/Thick gs 0 0 m 10 0 l S")
                                                     << box(-10, -10, 20, 10);
        QTest::newRow("fill and stroke") << QByteArray("1 j 0 0 10 10 re B") << box(-0.5, -0.5, 10.5, 10.5);
        // The transformation stack.
        QTest::newRow("cm") << QByteArray("q 2 0 0 2 100 100 cm 0 0 10 10 re f Q") << box(100, 100, 120, 120);
        QTest::newRow("cm undone by Q") << QByteArray("q 2 0 0 2 100 100 cm Q 0 0 10 10 re f") << box(0, 0, 10, 10);
        QTest::newRow("nested cm, turned")
            << QByteArray("q 1 0 0 1 50 0 cm q 0 1 -1 0 0 0 cm 0 0 10 20 re f Q Q") << box(30, 0, 50, 10);
        // Images, inline images and forms.
        QTest::newRow("image") << QByteArray("q 50 0 0 20 100 200 cm /Im Do Q") << box(100, 200, 150, 220);
        QTest::newRow("inline image")
            << QByteArray("q 10 0 0 10 5 5 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q") << box(5, 5, 15, 15);
        QTest::newRow("form by /BBox and /Matrix") << QByteArray("q 1 0 0 1 0 100 cm /Boxed Do Q")
                                                  << box(5, 100, 25, 120);
        // Text from the font's widths and box, a quarter em of room round it.
        QTest::newRow("text") << QByteArray("BT /F1 10 Tf 100 200 Td (AB) Tj ET")
                              << box(97.5, 195.5, 117.5, 210.5);
        QTest::newRow("text run in two operators, one object")
            << QByteArray("BT /F1 10 Tf 100 200 Td (A) Tj 1 0 0 rg (B) Tj ET") << box(97.5, 195.5, 117.5, 210.5);
        QTest::newRow("TJ adjustment") << QByteArray("BT /F1 10 Tf [(A) -1000 (B)] TJ ET")
                                       << box(-2.5, -4.5, 27.5, 10.5);
        QTest::newRow("text matrix and scale") << QByteArray("BT /F1 10 Tf 50 Tz 1 0 0 1 0 100 Tm (A) Tj ET")
                                               << box(-2.5, 95.5, 7.5, 110.5);
        QTest::newRow("stroked text widened") << QByteArray("BT 1 Tr 4 w 1 j /F1 10 Tf (A) Tj ET")
                                              << box(-4.5, -6.5, 14.5, 12.5);
        QTest::newRow("two-byte font, widths as a range") << QByteArray("BT /CID 10 Tf <00010001> Tj ET")
                                                          << box(-2.5, -2.5, 22.5, 12.5);
        // Unsure: kept on every sheet.
        QTest::newRow("clip") << QByteArray("0 0 10 10 re W n") << kept;
        QTest::newRow("clip and fill") << QByteArray("0 0 10 10 re W f") << kept;
        QTest::newRow("shading") << QByteArray("/Sh sh") << kept;
        QTest::newRow("font without widths") << QByteArray("BT /Std 10 Tf (A) Tj ET") << kept;
        QTest::newRow("Type 3 font") << QByteArray("BT /T3 10 Tf (A) Tj ET") << kept;
        QTest::newRow("font box of nothing") << QByteArray("BT /Zero 10 Tf (A) Tj ET") << kept;
        QTest::newRow("vertical font") << QByteArray("BT /Vertical 10 Tf <0001> Tj ET") << kept;
        QTest::newRow("font from a graphics state") << QByteArray("BT /F1 10 Tf /WithFont gs (A) Tj ET") << kept;
        QTest::newRow("text clipping mode") << QByteArray("BT 7 Tr /F1 10 Tf (A) Tj ET") << kept;
        QTest::newRow("text outside a text object") << QByteArray("/F1 10 Tf (A) Tj") << kept;
        QTest::newRow("run with an unsure part")
            << QByteArray("BT /F1 10 Tf (A) Tj /Std 10 Tf (B) Tj ET") << kept;
        QTest::newRow("form without /BBox") << QByteArray("/Unboxed Do") << kept;
        QTest::newRow("XObject not in the resources") << QByteArray("/Nothing Do") << kept;
        QTest::newRow("cm with four operands") << QByteArray("q 1 0 0 cm 0 0 10 10 re f Q") << kept;
        QTest::newRow("line width not a number") << QByteArray("/Odd gs 0 0 m 10 0 l S") << kept;
        QTest::newRow("path with a stray operator") << QByteArray("0 0 m 1 g 10 10 l S") << kept;
        QTest::newRow("path with odd operands") << QByteArray("0 0 m 10 l S") << kept;
    }
    void boundsOfEachObject() {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<QRectF>, bounds);
        QPDF pdf;
        const SheetContent sheet = SheetContent::read(content.toStdString(), makeResources(pdf));
        QVERIFY(sheet.readable());
        int leftOut = -1;
        const std::string far = sheet.within(kFarAway, &leftOut);
        if (!bounds) {
            QCOMPARE(leftOut, 0);
            QCOMPARE(QByteArray::fromStdString(far), content);
            return;
        }
        QCOMPARE(sheet.objects().size(), size_t(1));
        QCOMPARE(leftOut, 1);
        const PdfBox& b = sheet.objects().front();
        const double s = kSheetContentSlack;
        QVERIFY2(near(b.llx + s, bounds->left()) && near(b.lly + s, bounds->top()) &&
                     near(b.urx - s, bounds->right()) && near(b.ury - s, bounds->bottom()),
                 qPrintable(QStringLiteral("bounds %1 %2 %3 %4").arg(b.llx + s).arg(b.lly + s).arg(b.urx - s)
                                .arg(b.ury - s)));
        // A window touching the bounds keeps the content as it was, byte for byte.
        QCOMPARE(QByteArray::fromStdString(sheet.within({b.urx, b.ury, b.urx + 100, b.ury + 100})), content);
        QCOMPARE(QByteArray::fromStdString(sheet.within({b.llx - 100, b.lly - 100, b.llx, b.lly})), content);
    }

    void leftOutContentKeepsItsState() {
        // Everything drawn lies far from the window: what is left is the state
        // (balanced text objects, marked content, q/Q), the moves of ' and ",
        // and nothing that paints.
        const std::string content =
            "/OC /L1 BDC q 1 0 0 rg 0 0 10 10 re f\n"
            "BT /F1 12 Tf 14 TL 100 100 Td (A) Tj (B) ' 2 1 (AB) \" /P <</MCID 0>> BDC (A) Tj EMC ET\n"
            "q 5 0 0 5 0 0 cm /Im Do BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q\n"
            "2 w 0 0 m 50 50 l S Q EMC\n";
        QPDF pdf;
        const SheetContent sheet = SheetContent::read(content, makeResources(pdf));
        QVERIFY(sheet.readable());
        int leftOut = 0;
        const std::string out = sheet.within(kFarAway, &leftOut);
        // The square, three runs of text (' and " each start one; the text in
        // marked content continues the last), the image, the inline image, the line.
        QCOMPARE(leftOut, 7);
        for (const char* gone : {"(A)", "(B)", "(AB)", " re f", "Do", "BI", " l S"})
            QVERIFY2(out.find(gone) == std::string::npos, qPrintable(QStringLiteral("still there: ") + gone));
        for (const char* op : {"BT", "ET", "BDC", "EMC", "1 0 0 rg", "/F1 12 Tf", "14 TL", "100 100 Td", "2 w"})
            QVERIFY2(count(out, op) == count(content, op), qPrintable(QStringLiteral("changed: ") + op));
        QCOMPARE(count(out, "q "), count(content, "q "));
        QCOMPARE(count(out, "Q"), count(content, "Q"));
        // ' leaves its move; " leaves its spacings and its move.
        QCOMPARE(count(out, "T*"), 2);
        QVERIFY(out.find("2 Tw 1 Tc T*") != std::string::npos);
        // What is left reads again as content with nothing to leave out.
        const SheetContent again = SheetContent::read(out, makeResources(pdf));
        QVERIFY(again.readable());
        QVERIFY(again.objects().empty());
    }

    void unreadableContentIsKeptWhole_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("string never closed") << QByteArray("0 0 10 10 re f (open");
        QTest::newRow("bad number") << QByteArray("0 0 10 10.5.5 re f");
        QTest::newRow("stray brace") << QByteArray("0 0 10 10 re f }");
        QTest::newRow("inline image without its end") << QByteArray("0 0 10 10 re f BI /W 1 ID \x80\x80");
        QTest::newRow("ID without BI") << QByteArray("0 0 10 10 re f ID x EI");
    }
    void unreadableContentIsKeptWhole() {
        QFETCH(QByteArray, content);
        QPDF pdf;
        const SheetContent sheet = SheetContent::read(content.toStdString(), makeResources(pdf));
        QVERIFY(!sheet.readable());
        int leftOut = -1;
        QCOMPARE(QByteArray::fromStdString(sheet.within(kFarAway, &leftOut)), content);
        QCOMPARE(leftOut, 0);
    }

    void piecesJoinWithoutRunningTogether() {
        // No white space between operators: what is left must still read as the same operators.
        const std::string content = "0 0 1 1 re f[1 2]0 d 500 500 1 1 re f q 1 0 0 1 900 900 cm/Im Do(x)Tj Q";
        QPDF pdf;
        const SheetContent sheet = SheetContent::read(content, makeResources(pdf));
        QVERIFY(sheet.readable());
        const std::string out = sheet.within({-5, -5, 5, 5});
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("0 0 1 1 re f[1 2]0 d q 1 0 0 1 900 900 cm(x)Tj Q"));
    }
};

QTEST_GUILESS_MAIN(TestSheetContent)
#include "test_sheet_content.moc"
