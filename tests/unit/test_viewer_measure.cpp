// The measured length between two points of a shown page, at real size: the
// page's true size against its shown size brings in /UserUnit, and a missing
// or empty size leaves the points as they are.

#include "ui/viewer/measure_tool.h"

#include <QTest>

#include <optional>

using namespace vl;

// Lets the optional true size be a QTest data column; an empty optional is the case where the
// page's true size is unknown.
Q_DECLARE_METATYPE(std::optional<QSizeF>)

class TestViewerMeasure : public QObject {
    Q_OBJECT

private slots:
    void lengthAtRealSize_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QSizeF>("shown");
        QTest::addColumn<std::optional<QSizeF>>("real");
        QTest::addColumn<double>("inches");
        // US Letter in points at 72 per inch, so 72 points on a page shown at its true size
        // measure one inch.
        const QSizeF letter(612, 792);
        QTest::newRow("one inch across") << QPointF(10, 10) << QPointF(82, 10) << letter
                                         << std::optional(letter) << 1.0;
        QTest::newRow("one inch down") << QPointF(10, 10) << QPointF(10, 82) << letter << std::optional(letter)
                                       << 1.0;
        // 216 and 288 points are 3 and 4 inches, so the straight-line length is 5 inches.
        QTest::newRow("3-4-5 diagonal") << QPointF(0, 0) << QPointF(216, 288) << letter << std::optional(letter)
                                        << 5.0;
        QTest::newRow("backwards is as long") << QPointF(216, 288) << QPointF(0, 0) << letter
                                              << std::optional(letter) << 5.0;
        QTest::newRow("no length") << QPointF(50, 60) << QPointF(50, 60) << letter << std::optional(letter) << 0.0;
        // The true size is twice the shown size on each axis, so 72 shown points become 144 real
        // points, which is 2 inches.
        QTest::newRow("UserUnit 2 doubles it") << QPointF(0, 0) << QPointF(72, 0) << letter
                                               << std::optional(QSizeF(1224, 1584)) << 2.0;
        // Each axis has its own ratio: across, 200 / 100 = 2, so 72 points measure 2 inches; down,
        // 200 / 200 = 1, so 72 points measure 1 inch.
        QTest::newRow("each direction its own ratio, across")
            << QPointF(0, 0) << QPointF(72, 0) << QSizeF(100, 200) << std::optional(QSizeF(200, 200)) << 2.0;
        QTest::newRow("each direction its own ratio, down")
            << QPointF(0, 0) << QPointF(0, 72) << QSizeF(100, 200) << std::optional(QSizeF(200, 200)) << 1.0;
        // With no true size nothing is scaled, and 144 points measure 2 inches.
        QTest::newRow("true size unknown: as shown")
            << QPointF(0, 0) << QPointF(144, 0) << letter << std::optional<QSizeF>() << 2.0;
        // A default, invalid shown size also leaves the points unscaled, even though a true size
        // is given.
        QTest::newRow("shown size unknown: as shown")
            << QPointF(0, 0) << QPointF(144, 0) << QSizeF() << std::optional(QSizeF(1224, 1584)) << 2.0;
    }
    void lengthAtRealSize() {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QSizeF, shown);
        QFETCH(std::optional<QSizeF>, real);
        QFETCH(double, inches);
        // Tolerance is 1e-9; on failure the message prints the value obtained to 17 significant
        // digits.
        QVERIFY2(std::abs(measuredInches(from, to, shown, real) - inches) < 1e-9,
                 qPrintable(QString::number(measuredInches(from, to, shown, real), 'g', 17)));
    }
};

QTEST_GUILESS_MAIN(TestViewerMeasure)
#include "test_viewer_measure.moc"
