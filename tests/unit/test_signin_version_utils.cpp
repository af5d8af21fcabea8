/*
 * Checks vl::compareVersions on dotted version strings through a data table in which each row
 * gives two strings and the expected sign, and every row is also run with the pair swapped,
 * expecting the negated result. Parts are compared as numbers from the left and only the first
 * three count. Missing, empty, signed, blank, suffixed, non-numeric and overlong parts count as 0,
 * and an empty string compares equal to any version.
 */
#include "core/utils/version_utils.h"

#include <QtTest>

using namespace vl;

class TestSigninVersionUtils : public QObject {
    Q_OBJECT

private slots:
    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "1.2.3" << "1.2.3" << 0;
        QTest::newRow("patch older") << "1.0.3" << "1.0.4" << -1;
        QTest::newRow("minor newer") << "1.1.0" << "1.0.9" << 1;
        QTest::newRow("major decides first") << "2.0.0" << "1.99.99" << 1;
        // As numbers 10 is greater than 9, although as text "1.10" sorts before "1.9".
        QTest::newRow("numeric not textual") << "1.10" << "1.9" << 1;
        QTest::newRow("numeric not textual, reversed") << "1.9" << "1.10" << -1;
        QTest::newRow("leading zeros are numbers") << "1.02" << "1.2" << 0;
        QTest::newRow("missing parts count 0") << "2" << "2.0.0" << 0;
        QTest::newRow("shorter is older") << "1.0" << "1.0.1" << -1;
        QTest::newRow("non-numeric part counts 0") << "1.2.x" << "1.2.0" << 0;
        // "3-beta" counts as 0, so this is 1.2.0 against 1.2.1, which gives -1.
        QTest::newRow("suffixed part counts 0") << "1.2.3-beta" << "1.2.1" << -1;
        QTest::newRow("empty part counts 0") << "1..5" << "1.0.5" << 0;
        QTest::newRow("fourth part ignored") << "1.0.3" << "1.0.3.9" << 0;
        QTest::newRow("fourth part ignored, reversed") << "1.0.3.9" << "1.0.3" << 0;
        QTest::newRow("empty left") << "" << "9.9.9" << 0;
        QTest::newRow("empty right") << "0.0.1" << "" << 0;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("signs are not digits") << "1.+3" << "1.0" << 0;
        QTest::newRow("inner blank is not a number") << "1. 3" << "1.0" << 0;
        // A part too long for any integer must not wrap round into a small or negative number.
        QTest::newRow("overlong part counts 0") << "1.99999999999999999999999" << "1.1" << -1;
        // 4294967296 is one past the 32-bit unsigned range, so a part is read wider than 32 bits
        // and is still compared exactly.
        QTest::newRow("large but valid part") << "1.4294967296" << "1.4294967295" << 1;
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(vl::compareVersions(a, b), expected);
        // The comparison is antisymmetric.
        QCOMPARE(vl::compareVersions(b, a), -expected);
    }
};

QTEST_APPLESS_MAIN(TestSigninVersionUtils)
#include "test_signin_version_utils.moc"
