// Rules of the printing area (single page) and of the page range (multiple
// pages): limits, clamping, typed numbers, dragging, warnings, range messages.
#include "core/printing/page_range_rules.h"
#include "core/printing/print_area_selection.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace vl;

namespace {

// One change applied to a fresh selection, written as "op:arg".
void apply(PrintAreaSelection& s, const QString& step) {
    const QString op = step.section(QLatin1Char(':'), 0, 0);
    const QString arg = step.section(QLatin1Char(':'), 1);
    if (op == QLatin1String("page")) {
        const QStringList wh = arg.split(QLatin1Char('x'));
        s.setPageInfo(PageInfo{wh[0].toDouble(), wh[1].toDouble()});
        s.clampSelectionToPaper();
    } else if (op == QLatin1String("paper")) {
        s.choosePaper(arg);
        s.clampSelectionToPaper();
    } else if (op == QLatin1String("landscape")) {
        s.chooseOrientation(arg == QLatin1String("1"));
        s.clampSelectionToPaper();
    } else if (op == QLatin1String("w")) {
        s.setWidthFromText(arg);
    } else if (op == QLatin1String("h")) {
        s.setHeightFromText(arg);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

class PrintSelectionRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row runs its steps on a fresh selection and gives the final size and limits; for
    // example, an A4 page (8.27 x 11.69) on Letter paper (8.5 x 11) caps the width at the page,
    // 8.27, and the height at the paper, 11.0. changedByPage is compared only on page steps.
    void limitsAfterChanges_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("minWidth");
        QTest::addColumn<double>("minHeight");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("maxHeight");
        QTest::addColumn<bool>("changedByPage"); // whether reading the page clamped the area

        // With no page read, the area and the maximum are the Letter paper, and the minimum is 3.5
        // x 5.
        QTest::newRow("opened, page not read: the paper") << QStringList{} << 8.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        QTest::newRow("Letter page on Letter") << QStringList{"page:8.5x11"} << 8.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        QTest::newRow("A4 page on Letter") << QStringList{"page:8.27x11.69"} << 8.27 << 11.0 << 3.5 << 5.0 << 8.27 << 11.0 << true;
        // In landscape the paper is 11 x 8.5, so the Letter page is capped at 8.5 x 8.5, and the
        // minimum swaps to 5 x 3.5.
        QTest::newRow("Letter page, landscape") << QStringList{"page:8.5x11", "landscape:1"} << 8.5 << 8.5 << 5.0 << 3.5 << 8.5 << 8.5 << false;
        // A page smaller than the 3.5 x 5 minimum lowers the minimum to the page, so minimum,
        // maximum and area all become 3 x 4.
        QTest::newRow("3x4 page: the whole page") << QStringList{"page:3x4"} << 3.0 << 4.0 << 3.0 << 4.0 << 3.0 << 4.0 << true;
        QTest::newRow("3x4 page, typing cannot shrink it") << QStringList{"page:3x4", "w:1", "h:0.5"} << 3.0 << 4.0 << 3.0 << 4.0 << 3.0 << 4.0 << true;
        QTest::newRow("SuperB with a Letter page: the page") << QStringList{"page:8.5x11", "paper:SuperB"} << 8.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        // A page larger than the paper is capped by the paper, so the default 8.5 x 11 area is
        // already inside and nothing changes.
        QTest::newRow("A0 sheet on Letter") << QStringList{"page:33.11x46.81"} << 8.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        // The Tabloid landscape paper raises the maximum to 17 x 11, but the area is not grown to
        // fill it.
        QTest::newRow("A0 sheet on Tabloid landscape") << QStringList{"page:33.11x46.81", "paper:Tabloid", "landscape:1"} << 8.5 << 11.0 << 5.0 << 3.5 << 17.0 << 11.0 << false;
        QTest::newRow("typing 2 in portrait: the minimum") << QStringList{"page:8.5x11", "w:2"} << 3.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        QTest::newRow("typing 20: the maximum") << QStringList{"page:8.5x11", "w:20"} << 8.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        QTest::newRow("abc changes nothing") << QStringList{"page:8.5x11", "w:6", "w:abc"} << 6.0 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        // A typed NaN lands on the maximum, as clampInches does in numberForms.
        QTest::newRow("NaN: the maximum") << QStringList{"page:8.5x11", "w:4", "w:NaN"} << 8.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        QTest::newRow("Infinity: the maximum") << QStringList{"page:8.5x11", "h:6", "h:Infinity"} << 8.5 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        QTest::newRow("-Infinity: the minimum") << QStringList{"page:8.5x11", "h:-Infinity"} << 8.5 << 5.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        QTest::newRow("exponent and blanks") << QStringList{"page:8.5x11", "w: 6e0 "} << 6.0 << 11.0 << 3.5 << 5.0 << 8.5 << 11.0 << false;
        // A4 (8.27 x 11.69) is smaller than the typed 11 x 17, so the next clamp pulls the area
        // down to the new paper.
        QTest::newRow("smaller paper after a larger area") << QStringList{"page:17x22", "paper:Tabloid", "w:11", "h:17", "paper:A4"} << 8.27 << 11.69 << 3.5 << 5.0 << 8.27 << 11.69 << false;
        // The height clamped to 8.5 in landscape is not restored on return to portrait; only the
        // limits come back.
        QTest::newRow("landscape then back keeps limits") << QStringList{"page:8.5x11", "landscape:1", "landscape:0"} << 8.5 << 8.5 << 3.5 << 5.0 << 8.5 << 11.0 << false;
    }
    // Runs each row's steps and checks the limits invariant after each one, not just at the end.
    void limitsAfterChanges() {
        QFETCH(QStringList, steps);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, minWidth);
        QFETCH(double, minHeight);
        QFETCH(double, maxWidth);
        QFETCH(double, maxHeight);
        QFETCH(bool, changedByPage);
        PrintAreaSelection s;
        for (const QString& step : steps) {
            // Page steps are handled here rather than in apply so that the boolean returned by
            // clampSelectionToPaper can be compared.
            if (step.startsWith(QLatin1String("page:"))) {
                // mid(5) drops "page:", leaving text such as "8.27x11.69" to split into width and
                // height.
                const QStringList wh = step.mid(5).split(QLatin1Char('x'));
                s.setPageInfo(PageInfo{wh[0].toDouble(), wh[1].toDouble()});
                QCOMPARE(s.clampSelectionToPaper(), changedByPage);
            } else {
                apply(s, step);
            }
            // The invariant holds after every step.
            QVERIFY(s.minAllowedWidth() <= s.maxWidth());
            QVERIFY(s.minAllowedHeight() <= s.maxHeight());
            QVERIFY2(s.selectionWidth >= s.minAllowedWidth() && s.selectionWidth <= s.maxWidth(), qPrintable(step));
            QVERIFY2(s.selectionHeight >= s.minAllowedHeight() && s.selectionHeight <= s.maxHeight(), qPrintable(step));
        }
        QCOMPARE(s.selectionWidth, width);
        QCOMPARE(s.selectionHeight, height);
        QCOMPARE(s.minAllowedWidth(), minWidth);
        QCOMPARE(s.minAllowedHeight(), minHeight);
        QCOMPARE(s.maxWidth(), maxWidth);
        QCOMPARE(s.maxHeight(), maxHeight);
    }

    // Landscape swaps the paper's sides, e.g. A4 8.27 x 11.69 becomes 11.69 x 8.27; an unknown
    // name such as "B5" leaves the default Letter.
    void paperInOrientation_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("paperWidth");
        QTest::addColumn<double>("paperHeight");
        QTest::newRow("Letter portrait") << "Letter" << false << 8.5 << 11.0;
        QTest::newRow("Letter landscape") << "Letter" << true << 11.0 << 8.5;
        QTest::newRow("A4 landscape") << "A4" << true << 11.69 << 8.27;
        QTest::newRow("Legal") << "Legal" << false << 8.5 << 14.0;
        QTest::newRow("SuperB landscape") << "SuperB" << true << 19.0 << 13.0;
        QTest::newRow("unknown name keeps Letter") << "B5" << false << 8.5 << 11.0;
    }
    // Checks both call orders, so that orientation and paper choice give the same paper whichever
    // is applied first.
    void paperInOrientation() {
        QFETCH(QString, paper);
        QFETCH(bool, landscape);
        QFETCH(double, paperWidth);
        QFETCH(double, paperHeight);
        PrintAreaSelection s;
        s.chooseOrientation(landscape);
        s.choosePaper(paper);
        QCOMPARE(s.paperWidth, paperWidth);
        QCOMPARE(s.paperHeight, paperHeight);
        // The other order gives the same paper.
        PrintAreaSelection t;
        t.choosePaper(paper);
        t.chooseOrientation(landscape);
        QCOMPARE(t.paperWidth, paperWidth);
        QCOMPARE(t.paperHeight, paperHeight);
    }

    // A warning appears only when the selection's longer side disagrees with the orientation;
    // widths and heights within 0.0001 of each other count as square, as with 6 and 6.00005.
    void orientationWarning_data() {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("warning");
        QTest::newRow("portrait 8x6") << false << 8.0 << 6.0 << "Your selection would fit better in Landscape.";
        QTest::newRow("landscape 6x8") << true << 6.0 << 8.0 << "Your selection would fit better in Portrait.";
        QTest::newRow("square") << false << 6.0 << 6.0 << "";
        QTest::newRow("square within 0.0001") << true << 6.0 << 6.00005 << "";
        QTest::newRow("portrait 6x8") << false << 6.0 << 8.0 << "";
        QTest::newRow("landscape 8x6") << true << 8.0 << 6.0 << "";
    }
    void orientationWarning() {
        QFETCH(bool, landscape);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, warning);
        PrintAreaSelection s;
        s.chooseOrientation(landscape);
        s.selectionWidth = width;
        s.selectionHeight = height;
        // The warning is optional; the empty string in the table stands for no warning.
        QCOMPARE(s.orientationMismatchWarning().value_or(QString()), warning);
    }

    // Box sizes are in screen units; 517.647 is about 400 x 11 / 8.5, so the box has the page's
    // shape.
    void dragging_data() {
        QTest::addColumn<double>("startWidth");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("boxHeight");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("applied");
        // Letter page (8.5 x 11) on SuperB paper: nothing clamps below the page.
        QTest::newRow("a quarter of the box right") << 4.0 << 100.0 << 0.0 << 400.0 << 517.647 << 6.125 << 11.0 << true;
        // -80 / 400 x 8.5 = -1.7 gives a width of 4.3; the height falls by the same share of 11,
        // 200 / 517.647 of it.
        QTest::newRow("down and left") << 6.0 << -80.0 << -200.0 << 400.0 << 517.647 << 4.3 << 11.0 - 200.0 / 517.647 * 11.0 << true;
        QTest::newRow("past the page edge") << 8.0 << 300.0 << 300.0 << 400.0 << 517.647 << 8.5 << 11.0 << true;
        // Moves of a whole box in both directions would give -4.5 and 0, which clamp to the 3.5 x
        // 5 minimum.
        QTest::newRow("under the minimum") << 4.0 << -400.0 << -517.647 << 400.0 << 517.647 << 3.5 << 5.0 << true;
        // A box of zero width gives no scale, so the drag is refused and returns false with the
        // selection unchanged.
        QTest::newRow("empty box ignored") << 4.0 << 50.0 << 50.0 << 0.0 << 100.0 << 4.0 << 11.0 << false;
    }
    // SuperB paper (13 x 19) is larger than the Letter page, so the limits come from the page
    // alone.
    void dragging() {
        QFETCH(double, startWidth);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, boxWidth);
        QFETCH(double, boxHeight);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, applied);
        PrintAreaSelection s;
        s.choosePaper(QStringLiteral("SuperB"));
        s.setPageInfo(PageInfo{8.5, 11.0});
        s.clampSelectionToPaper();
        s.selectionWidth = startWidth;
        QCOMPARE(s.dragHandle(dx, dy, boxWidth, boxHeight), applied);
        // Compared within a tolerance, since the scaled moves are not exact in binary.
        QVERIFY(std::abs(s.selectionWidth - width) < 1e-9);
        QVERIFY(std::abs(s.selectionHeight - height) < 1e-9);
    }

    // Overlay size is selection over page times box: 4.25 / 8.5 x 400 = 200 and 5.5 / 11 x 517.6 =
    // 258.8. A zero page gives a zero overlay and no preview ratio.
    void overlayScale() {
        // One box width is one page width: 4.25 in of an 8.5 in page is half the box.
        PrintAreaSelection s;
        s.setPageInfo(PageInfo{8.5, 11.0});
        s.selectionWidth = 4.25;
        s.selectionHeight = 5.5;
        QCOMPARE(s.overlayWidth(400), 200.0);
        QCOMPARE(s.overlayHeight(517.6), 258.8);
        s.setPageInfo(PageInfo{0.0, 0.0});
        QCOMPARE(s.overlayWidth(400), 0.0);
        QVERIFY(!s.previewRatio());
    }

    // parseDecimalText accepts signs, blanks, exponents and a missing digit on either side of the
    // point; commas, units, hex and "inf" are refused. "1e400" overflows to infinity and still
    // counts as parsed.
    void decimalTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "8" << true << 8.0;
        QTest::newRow("decimals") << "8.25" << true << 8.25;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("blanks") << "  7.5 " << true << 7.5;
        QTest::newRow("exponent") << "1.5e1" << true << 15.0;
        QTest::newRow("plus sign") << "+3" << true << 3.0;
        QTest::newRow("negative") << "-2" << true << -2.0;
        QTest::newRow("huge") << "1e400" << true << std::numeric_limits<double>::infinity();
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("comma") << "8,5" << false << 0.0;
        QTest::newRow("unit") << "8in" << false << 0.0;
        QTest::newRow("lower-case inf") << "inf" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
    }
    void decimalTexts() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(double, value);
        const auto parsed = parseDecimalText(text);
        QCOMPARE(parsed.has_value(), parses);
        // The value is checked only for texts that parse; the 0.0 in refused rows is never read.
        if (parses) QCOMPARE(*parsed, value);
    }

    // initialSizeText keeps at least one decimal (11.0 gives "11.0"), while fixedSizeText always
    // gives two ("3.50").
    void numberForms() {
        QCOMPARE(initialSizeText(8.5), QStringLiteral("8.5"));
        QCOMPARE(initialSizeText(11.0), QStringLiteral("11.0"));
        QCOMPARE(fixedSizeText(8.27), QStringLiteral("8.27"));
        QCOMPARE(fixedSizeText(11.0), QStringLiteral("11.00"));
        QCOMPARE(fixedSizeText(3.5), QStringLiteral("3.50"));
        QVERIFY(std::isnan(clampInches(std::nan(""), 1, 2)) == false);
        // A NaN clamps to the upper bound, 2, not to the lower one.
        QCOMPARE(clampInches(std::nan(""), 1, 2), 2.0);
    }

    // Accepted pages are 1 to pageCount; a count of 0 means unknown and accepts any positive whole
    // number that fits an int, which "99999999999" does not.
    void pageNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("accepted"); // 0: refused
        QTest::newRow("inside") << "7" << 20 << 7;
        QTest::newRow("last page") << "20" << 20 << 20;
        QTest::newRow("past the end") << "25" << 20 << 0;
        QTest::newRow("zero") << "0" << 20 << 0;
        QTest::newRow("negative") << "-3" << 20 << 0;
        QTest::newRow("letters") << "abc" << 20 << 0;
        QTest::newRow("empty") << "" << 20 << 0;
        QTest::newRow("decimal") << "7.5" << 20 << 0;
        QTest::newRow("count unknown: any positive") << "22" << 0 << 22;
        QTest::newRow("too large for a number") << "99999999999" << 0 << 0;
    }
    void pageNumbers() {
        QFETCH(QString, text);
        QFETCH(int, pageCount);
        QFETCH(int, accepted);
        QCOMPARE(acceptedPageNumber(text, pageCount).value_or(0), accepted);
    }

    // At most 10 pages at a time: 7 to 16 is ten pages, 7 to 17 eleven. The rows also fix which
    // message wins when several apply.
    void rangeMessages_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("message");
        QTest::newRow("one page") << 7 << 7 << 20 << "";
        QTest::newRow("ten pages") << 7 << 16 << 20 << "";
        QTest::newRow("eleven pages") << 7 << 17 << 20 << "Please select 10 pages at a time.";
        QTest::newRow("backwards") << 7 << 3 << 20 << "The starting page must be before or the same as the ending page.";
        QTest::newRow("past the end") << 15 << 22 << 20 << "Ending page exceeds document length (20 pages).";
        QTest::newRow("past the end, count unknown") << 15 << 22 << 0 << "";
        QTest::newRow("zero first") << 0 << 3 << 20 << "Page numbers must be 1 or greater.";
        // 30 to 25 is both backwards and past the 20 pages; the order message is reported.
        QTest::newRow("backwards wins over length") << 30 << 25 << 20 << "The starting page must be before or the same as the ending page.";
        // 1 to 30 is thirty pages and past the end; the length message is reported, not the
        // ten-page one.
        QTest::newRow("length wins over count of pages") << 1 << 30 << 20 << "Ending page exceeds document length (20 pages).";
    }
    void rangeMessages() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, pageCount);
        QFETCH(QString, message);
        QCOMPARE(pageRangeError(from, to, pageCount).value_or(QString()), message);
    }

    // The starting page is clamped to 1 through 999999, so 0 and -5 give 1.
    void initialPage() {
        QCOMPARE(initialRangePage(0), 1);
        QCOMPARE(initialRangePage(-5), 1);
        QCOMPARE(initialRangePage(7), 7);
        QCOMPARE(initialRangePage(5000000), 999999);
    }
};

QTEST_GUILESS_MAIN(PrintSelectionRulesTest)
#include "test_print_selection_rules.moc"
