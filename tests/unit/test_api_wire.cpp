// The pure parts of the server client's wire format: ordered compact JSON,
// body decoding by content type, and the activity record's timestamp.
#include "core/common/json_fields.h"
#include "core/services/api_service.h"

#include <QJsonArray>
#include <QtTest>

using namespace vl;
using namespace std::chrono;

// Each slot feeds fixed inputs to a conversion or parsing function and compares the exact bytes or
// text it gives back, so a one-character change in the wire format fails here.
class TestApiWire : public QObject {
    Q_OBJECT
private slots:
    void orderedCompactJson() {
        // Fields stay in the order given (QJsonObject would sort them).
        const JsonFields login{{"username", "a@b.c"}, {"password", "p\"w\\"}, {"device_id", "d"}};
        QCOMPARE(login.encode(), QByteArray("{\"username\":\"a@b.c\",\"password\":\"p\\\"w\\\\\",\"device_id\":\"d\"}"));
        // Non-ASCII text goes out as raw UTF-8 (Büro unescaped), an integral double keeps its .0
        // so 8.0 stays a real on the wire, and bools and ints appear bare.
        const JsonFields print{{"printer", "Büro"},   {"paper_size", "A4"}, {"width", 8.0},
                               {"height", 10.5},      {"landscape", false}, {"copies", 2}};
        QCOMPARE(print.encode(), QByteArray(R"({"printer":"Büro","paper_size":"A4","width":8.0,"height":10.5,)"
                                            R"("landscape":false,"copies":2})"));
        QCOMPARE(JsonFields{}.encode(), QByteArray("{}"));
    }

    // The rows cover each QVariant kind passed to encodeJsonValue: a qint64 wider than 32 bits
    // must print in full, an integral double keeps its .0, an empty variant becomes null, and a
    // list encodes each element by its own kind.
    void jsonNumbers_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("int") << QVariant(7) << QByteArray("7");
        QTest::newRow("qint64") << QVariant(qint64(5000000000)) << QByteArray("5000000000");
        QTest::newRow("real integral") << QVariant(8.0) << QByteArray("8.0");
        QTest::newRow("real") << QVariant(0.1) << QByteArray("0.1");
        QTest::newRow("negative real") << QVariant(-2.5) << QByteArray("-2.5");
        QTest::newRow("bool") << QVariant(true) << QByteArray("true");
        QTest::newRow("null") << QVariant() << QByteArray("null");
        QTest::newRow("list") << QVariant(QVariantList{1, 2.0, "x"}) << QByteArray(R"([1,2.0,"x"])");
        // A QVariantMap comes out key-sorted (a before b), unlike JsonFields, because the map
        // itself keeps its keys in order.
        QTest::newRow("map") << QVariant(QVariantMap{{"b", 1}, {"a", 0.5}}) << QByteArray(R"({"a":0.5,"b":1})");
        QTest::newRow("json object") << QVariant(QJsonObject{{"k", "v"}}) << QByteArray(R"({"k":"v"})");
        // A newline inside a string must be escaped as \n, never written raw.
        QTest::newRow("control char") << QVariant(QString("a\nb")) << QByteArray(R"("a\nb")");
    }
    void jsonNumbers() {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(encodeJsonValue(value), expected);
    }

    // JSON types, including +json suffixes, any letter case and surrounding blanks, default to
    // UTF-8. A named charset, quoted or not, wins over that default. Text without a charset, an
    // empty content type and an unknown charset all fall back to Latin-1.
    void decodeBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        const QByteArray utf8 = QString::fromUtf8("Ärmel").toUtf8();
        QTest::newRow("json without charset is UTF-8") << utf8 << "application/json" << QString::fromUtf8("Ärmel");
        QTest::newRow("json type case and blanks") << utf8 << " Application/JSON " << QString::fromUtf8("Ärmel");
        QTest::newRow("+json type") << utf8 << "application/problem+json" << QString::fromUtf8("Ärmel");
        QTest::newRow("named utf-8") << utf8 << "text/plain; charset=utf-8" << QString::fromUtf8("Ärmel");
        QTest::newRow("quoted charset") << utf8 << "text/html; charset=\"UTF-8\"" << QString::fromUtf8("Ärmel");
        // The named charset overrides the UTF-8 default for JSON, so this single byte must decode
        // as Latin-1.
        QTest::newRow("json with latin1 charset") << QByteArray("\xc4rmel") << "application/json; charset=ISO-8859-1"
                                                  << QString::fromUtf8("Ärmel");
        // The UTF-8 bytes of Ärmel are expected back byte by byte as Latin-1 characters, which
        // proves no UTF-8 guess is made for text/plain.
        QTest::newRow("text without charset is latin1") << utf8 << "text/plain" << QString::fromLatin1(utf8);
        QTest::newRow("no content type is latin1") << QByteArray("\xc4") << "" << QString::fromUtf8("Ä");
        QTest::newRow("unknown charset is latin1") << QByteArray("\xc4") << "text/plain; charset=x-unknown"
                                                   << QString::fromUtf8("Ä");
        // The explicit length 4 keeps the embedded zero bytes; read as UTF-16LE, the two code
        // units give AB.
        QTest::newRow("utf-16le") << QByteArray("A\0B\0", 4) << "application/json; charset=utf-16le" << "AB";
    }
    void decodeBody() {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        QCOMPARE(ApiService::decodeBody(body, contentType), expected);
    }

    // Fraction digits follow the rows: three when the microseconds make a whole number of
    // milliseconds, six otherwise. A negative count rounds down to the second before, so -1 µs
    // gives .999999.
    void timestamp_data() {
        QTest::addColumn<qint64>("microsSinceEpoch");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole second") << qint64(1740823200000000) << "2025-03-01T10:00:00.000Z";
        QTest::newRow("millis only") << qint64(1740823200123000) << "2025-03-01T10:00:00.123Z";
        QTest::newRow("micros") << qint64(1740823200123456) << "2025-03-01T10:00:00.123456Z";
        QTest::newRow("micros below a milli") << qint64(1740823200000007) << "2025-03-01T10:00:00.000007Z";
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        QTest::newRow("before epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
        QTest::newRow("leap day") << qint64(951782400000000) << "2000-02-29T00:00:00.000Z";
    }
    void timestamp() {
        QFETCH(qint64, microsSinceEpoch);
        QFETCH(QString, expected);
        // The microsecond count is converted to system_clock's own duration type, so
        // formatTimestamp gets a value of the same kind a clock reading would give.
        const system_clock::time_point tp{duration_cast<system_clock::duration>(microseconds(microsSinceEpoch))};
        QCOMPARE(ApiService::formatTimestamp(tp), expected);
    }

    // The answer parser names the problem and never quotes the body.
    void jsonObjectErrors() {
        ApiResponse r;
        // The body carries a recognisable marker, so the check below can prove that the error text
        // does not echo it.
        r.body = "<html>secret-ish</html>";
        try {
            r.jsonObject();
            QFAIL("no failure");
        } catch (const std::exception& e) {
            QVERIFY(QString(e.what()).contains("not valid JSON"));
            QVERIFY(!QString(e.what()).contains("secret-ish"));
        }
        // Valid JSON that is an array rather than an object must still throw.
        r.body = "[1,2]";
        QVERIFY_THROWS_EXCEPTION(std::exception, r.jsonObject());
        r.body = R"({"a":1})";
        QCOMPARE(r.jsonObject().value("a").toInt(), 1);
    }

    void osText() {
        // Only a prefix is checked because the rest depends on the machine running the test; on
        // platforms other than Linux and Windows, only the version check below runs.
        const QString os = ApiService::_getOS();
#if defined(Q_OS_LINUX)
        QVERIFY2(os.startsWith("linux ") && os.size() > 6, qPrintable(os));
#elif defined(Q_OS_WIN)
        QVERIFY(os.startsWith("windows "));
#endif
        QVERIFY(!ApiService::_getAppVersion().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApiWire)
#include "test_api_wire.moc"
