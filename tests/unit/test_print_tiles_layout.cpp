// The tiles grid without PDFs: coverage, exact overlap, orientation choice,
// labels, the limits of the input, and which sheets hold ink.

#include "core/common/app_exception.h"
#include "core/printing/tile_layout.h"

#include "support/failure_of.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace vl;
using vl::test::failureOf;

// These declarations let QTest hold the two types in data columns and QFETCH them.
Q_DECLARE_METATYPE(vl::TileOrientation)
Q_DECLARE_METATYPE(vl::PrintableMargins)

namespace {

// Builds options with only orientation, overlap and margins set; the paper stays at its default,
// which the JSON test shows is 612 x 792 pt.
TileOptions tiles(TileOrientation orientation, double overlap = kDefaultTileOverlap,
                  PrintableMargins margins = kDefaultPrintableMargins) {
    TileOptions o;
    o.orientation = orientation;
    o.overlap = overlap;
    o.margins = margins;
    return o;
}

} // namespace

class TestPrintTilesLayout : public QObject {
    Q_OBJECT

private slots:
    // Sizes are in points, 72 to the inch: 2384 x 3370 is A0, an overlap of 36 is 0.5 in and 144
    // is 2 in.
    void gridCoversTheAreaWithExactOverlap_data() {
        QTest::addColumn<double>("pageW");
        QTest::addColumn<double>("pageH");
        QTest::addColumn<double>("paperW");
        QTest::addColumn<double>("paperH");
        QTest::addColumn<TileOrientation>("orientation");
        QTest::addColumn<double>("overlap");
        QTest::addColumn<PrintableMargins>("margins");
        QTest::addColumn<QRectF>("region"); // empty: the whole page
        const PrintableMargins quarter = kDefaultPrintableMargins;
        QTest::newRow("A0 on Letter, auto") << 2384.0 << 3370.0 << 612.0 << 792.0 << TileOrientation::Auto
                                            << 36.0 << quarter << QRectF();
        QTest::newRow("A0 on A4, landscape, no overlap")
            << 2384.0 << 3370.0 << 595.28 << 841.89 << TileOrientation::Landscape << 0.0 << quarter << QRectF();
        QTest::newRow("36x48 in on Letter, 2 in overlap, uneven margins")
            << 2592.0 << 3456.0 << 612.0 << 792.0 << TileOrientation::Portrait << 144.0
            << PrintableMargins{10, 30, 20, 40} << QRectF();
        QTest::newRow("a piece dragged out") << 2384.0 << 3370.0 << 612.0 << 792.0 << TileOrientation::Auto
                                             << 36.0 << quarter << QRectF(700.5, 1000.25, 900, 1300);
        // The Letter window is 540 pt wide, so a 540.01 pt page needs a second column for the last
        // hundredth of a point.
        QTest::newRow("a window exactly plus a hair")
            << 540.01 << 720.0 << 612.0 << 792.0 << TileOrientation::Portrait << 36.0 << quarter << QRectF();
    }
    void gridCoversTheAreaWithExactOverlap() {
        QFETCH(double, pageW);
        QFETCH(double, pageH);
        QFETCH(double, paperW);
        QFETCH(double, paperH);
        QFETCH(TileOrientation, orientation);
        QFETCH(double, overlap);
        QFETCH(PrintableMargins, margins);
        QFETCH(QRectF, region);
        TileOptions o = tiles(orientation, overlap, margins);
        o.paperWidth = paperW;
        o.paperHeight = paperH;
        if (!region.isEmpty()) o.region = PlanRect{region.x(), region.y(), region.width(), region.height()};
        const TileLayout l = layoutTiles(pageW, pageH, o);
        const PlanRect area = region.isEmpty() ? PlanRect{0, 0, pageW, pageH}
                                               : PlanRect{region.x(), region.y(), region.width(), region.height()};
        // Sheets are stored row by row, one for each cell of the grid.
        QCOMPARE(int(l.sheets.size()), l.rows * l.columns);
        // The window sits inside the printable area with room for the marks.
        QVERIFY(l.window.x >= margins.left + kTileMarkBand - 1e-9);
        QVERIFY(l.window.y >= margins.top + kTileMarkBand - 1e-9);
        QVERIFY(l.window.right() <= paperW - margins.right - kTileMarkBand + 1e-9);
        QVERIFY(l.window.bottom() <= paperH - margins.bottom - kTileMarkBand + 1e-9);
        // A turned sheet prints its region across the window, so the region's width must fit the
        // window's height.
        const double fitW = l.landscape ? l.window.height : l.window.width;
        const double fitH = l.landscape ? l.window.width : l.window.height;
        for (const TileSheet& s : l.sheets) {
            const QString where = s.label;
            QVERIFY2(s.region.width <= fitW + 1e-9 && s.region.height <= fitH + 1e-9, qPrintable(where));
            QVERIFY2(s.region.x >= area.x - 1e-9 && s.region.right() <= area.right() + 1e-6, qPrintable(where));
            QVERIFY2(s.region.y >= area.y - 1e-9 && s.region.bottom() <= area.bottom() + 1e-6, qPrintable(where));
            // Rows and columns count from 1, so (row - 1) x columns + column is the index of the
            // next sheet in the same row and row x columns + column - 1 that of the sheet below.
            const TileSheet* right = s.column < l.columns ? &l.sheets[size_t((s.row - 1) * l.columns + s.column)] : nullptr;
            const TileSheet* below = s.row < l.rows ? &l.sheets[size_t(s.row * l.columns + s.column - 1)] : nullptr;
            // Neighbours share exactly the overlap: a sheet ends that far past where the next one
            // starts.
            if (right) QVERIFY2(std::fabs(s.region.right() - right->region.x - overlap) < 1e-6, qPrintable(where));
            if (below) QVERIFY2(std::fabs(s.region.bottom() - below->region.y - overlap) < 1e-6, qPrintable(where));
            // Edges: the first row and column start at the area, the last end at it.
            if (s.column == 1) QCOMPARE(s.region.x, area.x);
            if (s.row == 1) QCOMPARE(s.region.y, area.y);
            if (s.column == l.columns) QVERIFY(std::fabs(s.region.right() - area.right()) < 1e-6);
            if (s.row == l.rows) QVERIFY(std::fabs(s.region.bottom() - area.bottom()) < 1e-6);
            // Where the region lands: the window's top-left corner, or its top-right when turned.
            QCOMPARE(s.offsetX, l.landscape ? l.window.right() : l.window.x);
            QCOMPARE(s.offsetY, l.window.y);
        }
        // Fewer sheets would not do in the chosen orientation.
        if (orientation == TileOrientation::Auto) {
            for (TileOrientation other : {TileOrientation::Portrait, TileOrientation::Landscape}) {
                o.orientation = other;
                QVERIFY(layoutTiles(pageW, pageH, o).sheets.size() >= l.sheets.size());
            }
        }
    }

    // A 300 x 400 pt page fits one Letter window either way up; with equal counts the paper stays
    // portrait.
    void smallPageIsOneSheet() {
        const TileLayout l = layoutTiles(300, 400, {});
        QVERIFY(l.fitsOneSheet());
        QCOMPARE(l.sheets.front().label, QStringLiteral("A1"));
        QVERIFY(!l.landscape); // a tie keeps the paper upright
    }

    // Row letters count like spreadsheet columns: 27 is AA and 53 = 2 x 26 + 1 is BA. Index
    // columns + 2 is row 2, column 3, labelled B3.
    void labelsAreRowLettersAndColumnNumbers() {
        QCOMPARE(tileRowLetters(1), QStringLiteral("A"));
        QCOMPARE(tileRowLetters(26), QStringLiteral("Z"));
        QCOMPARE(tileRowLetters(27), QStringLiteral("AA"));
        QCOMPARE(tileRowLetters(53), QStringLiteral("BA"));
        const TileLayout l = layoutTiles(2384, 3370, tiles(TileOrientation::Portrait));
        QCOMPARE(l.sheets[size_t(l.columns + 2)].label, QStringLiteral("B3"));
    }

    // Overlap is limited to 0 through 144 pt and NaN is refused; the region must be non-empty and
    // inside the page; margins of 300 + 300 on 612 pt paper leave no room.
    void badInputIsRefusedClearly_data() {
        QTest::addColumn<double>("overlap");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<PrintableMargins>("margins");
        QTest::addColumn<QString>("message");
        const PrintableMargins q = kDefaultPrintableMargins;
        QTest::newRow("overlap below 0") << -0.1 << QRectF() << q << "The overlap must be between 0 and 2 inches";
        QTest::newRow("overlap above 2 in") << 144.5 << QRectF() << q << "The overlap must be between 0 and 2 inches";
        QTest::newRow("overlap not a number") << std::nan("") << QRectF() << q
                                              << "The overlap must be between 0 and 2 inches";
        QTest::newRow("region past the page") << 36.0 << QRectF(2000, 0, 500, 500) << q
                                              << "The region must lie within the page";
        QTest::newRow("region before the page") << 36.0 << QRectF(-10, 0, 500, 500) << q
                                                << "The region must lie within the page";
        QTest::newRow("empty region") << 36.0 << QRectF(10, 10, 0, 0.0001) << q
                                      << "The region must lie within the page";
        QTest::newRow("margins eat the paper") << 36.0 << QRectF() << PrintableMargins{300, 18, 300, 18}
                                               << "The margins and the overlap leave no room on the paper";
        QTest::newRow("negative margin") << 36.0 << QRectF() << PrintableMargins{-1, 18, 18, 18}
                                         << "The margins must not be negative";
    }
    void badInputIsRefusedClearly() {
        QFETCH(double, overlap);
        QFETCH(QRectF, region);
        QFETCH(PrintableMargins, margins);
        QFETCH(QString, message);
        TileOptions o = tiles(TileOrientation::Auto, overlap, margins);
        // isNull is false for the 0 x 0.0001 rectangle, so that empty region still reaches
        // layoutTiles and is refused there.
        if (!region.isNull()) o.region = PlanRect{region.x(), region.y(), region.width(), region.height()};
        // failureOf reports the thrown error as "Exception: " followed by its message.
        QCOMPARE(failureOf([&] { layoutTiles(2384, 3370, o); }), "Exception: " + message);
    }

    // A grid past kMaxTileSheets is refused before a sheet is made, whatever
    // the page's size (counts that overflow an int included); one at the
    // limit is laid out.
    void sheetCountIsBounded_data() {
        // A 540 pt window with a 36 pt overlap steps 504 pt per column, so 540 + 39 x 504 spans
        // exactly 40 columns; 50 rows give 2000 sheets, at the limit, and one more row of 684
        // gives 2040.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("orientation"); // TileOrientation
        QTest::addColumn<int>("sheets");      // 0: refused
        // Letter, quarter-inch margins: a 540 x 720 pt window stepping 504 x 684 with a 0.5 in overlap.
        const double w40 = 540 + 39 * 504.0, h50 = 720 + 49 * 684.0;
        QTest::newRow("40 x 50 sheets") << w40 << h50 << int(TileOrientation::Portrait) << 2000;
        QTest::newRow("40 x 51 sheets") << w40 << h50 + 684 << int(TileOrientation::Portrait) << 0;
        QTest::newRow("200,000 in square (14,400 units at /UserUnit 1000)") << 14.4e6 << 14.4e6
                                                                           << int(TileOrientation::Auto) << 0;
        QTest::newRow("10^13 pt wide") << 1e13 << 792.0 << int(TileOrientation::Auto) << 0;
        QTest::newRow("10^13 pt wide, landscape") << 1e13 << 792.0 << int(TileOrientation::Landscape) << 0;
        // Counts this large do not fit an int, yet they still give the same refusal and not an
        // overflowed count.
        QTest::newRow("10^300 pt tall") << 612.0 << 1e300 << int(TileOrientation::Portrait) << 0;
    }
    void sheetCountIsBounded() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, orientation);
        QFETCH(int, sheets);
        const TileOptions o = tiles(TileOrientation(orientation));
        if (sheets == 0) {
            QCOMPARE(failureOf([&] { layoutTiles(width, height, o); }),
                     QStringLiteral("Exception: This would need more than 2000 sheets of this paper. "
                                    "Choose a smaller region to print."));
            return;
        }
        const TileLayout l = layoutTiles(width, height, o);
        QCOMPARE(int(l.sheets.size()), sheets);
        QCOMPARE(l.rows * l.columns, sheets);
        // The last sheet ends exactly at the page's bottom.
        QCOMPARE(l.sheets.back().region.bottom(), height);
    }

    // The image is 596 x 842 px for a 2384 x 3370 pt page, and the painter is scaled by 0.25 so
    // drawing is done in page points.
    void inkFindsTheSheetsThatPrint() {
        // A 2 x 2 in page area per pixel block: two marks, one a hairline on a shared edge.
        const TileLayout l = layoutTiles(2384, 3370, tiles(TileOrientation::Portrait));
        QImage page(596, 842, QImage::Format_RGB32); // a quarter point per pixel
        page.fill(Qt::white);
        {
            QPainter p(&page);
            p.scale(0.25, 0.25);
            p.fillRect(QRectF(100, 100, 50, 50), Qt::black); // A1 only
            // A light grey hairline still counts as ink.
            p.setPen(QPen(QColor(235, 235, 235), 0)); // a faint hairline
            p.drawLine(QPointF(2000, 3300), QPointF(2300, 3300)); // last row, last column(s)
        }
        const std::vector<bool> ink = sheetsWithInk(page, 2384, 3370, l);
        QCOMPARE(ink.size(), l.sheets.size());
        for (size_t i = 0; i < l.sheets.size(); ++i) {
            const PlanRect& r = l.sheets[i].region;
            // Expected: sheets that start before 150 pt on both axes hold the black square, and
            // sheets reaching y 3299 that extend right of x 2000 hold the line.
            const bool expect = (r.x < 150 && r.y < 150) || (r.bottom() >= 3299 && r.right() > 2000);
            QVERIFY2(ink[i] == expect, qPrintable(l.sheets[i].label));
        }
        // No rendering: every sheet prints.
        for (bool b : sheetsWithInk(QImage(), 2384, 3370, l))
            QVERIFY(b);
    }

    void layoutJsonDescribesEverySheetWritten() {
        // The first sheet is disabled so the JSON must leave it out; the overlap of 18 pt is
        // written as 0.25 in.
        TileLayout l = layoutTiles(1200, 1000, tiles(TileOrientation::Landscape, 18));
        l.sheets[0].enabled = false;
        const QByteArray json = tileLayoutJson(l, true);
        QVERIFY2(json.startsWith("{\"paper_pt\":[612,792],\"overlap_in\":0.25,\"margins_pt\":[18,18,18,18],"
                                 "\"sheets\":[{\"sheet\":1,\"label\":\""),
                 json.constData());
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        const QJsonArray sheets = o["sheets"].toArray();
        QCOMPARE(sheets.size(), qsizetype(l.enabledCount()));
        const TileSheet& second = l.sheets[1];
        // With the first sheet left out, the first JSON entry describes the second sheet; regions
        // are in inches (pt / 72), offsets in points.
        const QJsonObject first = sheets[0].toObject();
        QCOMPARE(first["label"].toString(), second.label);
        QCOMPARE(first["region_in"].toArray()[0].toDouble(), second.region.x / 72);
        QCOMPARE(first["offset_pt"].toArray()[0].toDouble(), second.offsetX);
        QCOMPARE(first["turned"].toBool(), true);
        QCOMPARE(first.keys().size(), 7);
    }
};

QTEST_MAIN(TestPrintTilesLayout)
#include "test_print_tiles_layout.moc"
