// Document and DocumentDetails built from whatever the server sends: every
// field defaulted, numbers turned into text, the two size rules, and the
// ISO 8601 forms of "valid_until".
#include "core/models/document.h"
#include "core/models/document_details.h"
#include "core/models/json_read.h"

#include <QJsonDocument>
#include <QtTest>

using namespace vl;

namespace {
// Fixtures are fixed text, so a parse error is a fault in the test itself, and qFatal stops the
// whole run. A top-level value that is not an object gives an empty object.
QJsonObject obj(const char* json) {
    QJsonParseError err{};
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &err);
    if (err.error != QJsonParseError::NoError) qFatal("bad fixture: %s", json);
    return d.object();
}
} // namespace

class TestModelsRecords : public QObject {
    Q_OBJECT
private slots:
    // Each row holds the JSON for "v" and the text that every text field should read back when it
    // is given that value.
    void textFields_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string") << R"({"v":"abc"})" << "abc";
        QTest::newRow("integer") << R"({"v":42})" << "42";
        QTest::newRow("negative integer") << R"({"v":-7})" << "-7";
        // This value is above 2^53, so a double would round it. The exact text expected here shows
        // the parser keeps it as an integer.
        QTest::newRow("big integer") << R"({"v":9007199254740993})" << "9007199254740993";
        QTest::newRow("real") << R"({"v":1.5})" << "1.5";
        // Qt's parser keeps no trace of ".0": an integral real reads as an integer.
        QTest::newRow("integral real") << R"({"v":2.0})" << "2";
        QTest::newRow("bool") << R"({"v":true})" << "true";
        // Null, a missing key and an empty string all read as empty text.
        QTest::newRow("null") << R"({"v":null})" << "";
        QTest::newRow("absent") << R"({})" << "";
        QTest::newRow("empty string") << R"({"v":""})" << "";
        QTest::newRow("unicode") << "{\"v\":\"Bluse \\u00e9t\\u00e9 \\\\'\"}" << QString::fromUtf8("Bluse été \\'");
        // A non-scalar value is kept as its compact JSON text.
        QTest::newRow("array") << R"({"v":[1,"a"]})" << R"([1,"a"])";
    }
    // Every text field of both records follows the same rule; check each key.
    void textFields() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // For the "absent" row the value is undefined.
        const QJsonValue v = obj(json.toUtf8().constData()).value("v");
        for (const char* key : {"id", "title", "created_at", "updated_at", "description", "image_url"}) {
            QJsonObject o;
            // The absent row inserts nothing, so the key is truly missing rather than present with
            // a null value.
            if (!v.isUndefined()) o.insert(key, v);
            const Document d = Document::fromJson(o);
            // The field is read back through toJson, so the check covers both reading and writing.
            const QJsonObject back = d.toJson().toObject();
            QCOMPARE(back.value(key).toString(), expected);
        }
        // DocumentDetails has its own text keys, and they follow the same rule.
        for (const char* key : {"id", "download_url", "file_name", "mime_type"}) {
            QJsonObject o;
            if (!v.isUndefined()) o.insert(key, v);
            QCOMPARE(DocumentDetails::fromJson(o).toJson().toObject().value(key).toString(), expected);
        }
    }

    // Both records are expected to give the same size for every row. The columns stay separate so
    // the two readers can be told apart when one fails.
    void sizes_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("documentSize");
        QTest::addColumn<qint64>("detailsSize");
        QTest::newRow("integer") << R"({"size_bytes":2048})" << qint64(2048) << qint64(2048);
        QTest::newRow("64-bit integer") << R"({"size_bytes":5000000000})" << qint64(5000000000) << qint64(5000000000);
        QTest::newRow("text") << R"({"size_bytes":"2048"})" << qint64(2048) << qint64(2048);
        QTest::newRow("text with blanks") << R"({"size_bytes":" 2048 "})" << qint64(2048) << qint64(2048);
        QTest::newRow("letters") << R"({"size_bytes":"abc"})" << qint64(0) << qint64(0);
        // A fraction is rejected whether it arrives as text or as a number. A real with no
        // fractional part, such as 2048.0 or 2.5e3, is accepted.
        QTest::newRow("text fraction") << R"({"size_bytes":"1.5"})" << qint64(0) << qint64(0);
        QTest::newRow("fraction") << R"({"size_bytes":1.5})" << qint64(0) << qint64(0);
        QTest::newRow("integral real") << R"({"size_bytes":2048.0})" << qint64(2048) << qint64(2048);
        QTest::newRow("exponent real") << R"({"size_bytes":2.5e3})" << qint64(2500) << qint64(2500);
        // 1e20 is beyond the range of qint64, so it reads as 0 rather than as a clamped or wrapped
        // value.
        QTest::newRow("beyond 64 bits") << R"({"size_bytes":1e20})" << qint64(0) << qint64(0);
        QTest::newRow("bool") << R"({"size_bytes":true})" << qint64(0) << qint64(0);
        QTest::newRow("null") << R"({"size_bytes":null})" << qint64(0) << qint64(0);
        QTest::newRow("absent") << R"({})" << qint64(0) << qint64(0);
        QTest::newRow("empty text") << R"({"size_bytes":""})" << qint64(0) << qint64(0);
        // Twenty digits of text also overflow qint64 and give 0.
        QTest::newRow("text too big") << R"({"size_bytes":"99999999999999999999"})" << qint64(0) << qint64(0);
        QTest::newRow("list") << R"({"size_bytes":[12]})" << qint64(0) << qint64(0);
    }
    void sizes() {
        QFETCH(QString, json);
        QFETCH(qint64, documentSize);
        QFETCH(qint64, detailsSize);
        const QJsonObject o = obj(json.toUtf8().constData());
        QCOMPARE(Document::fromJson(o).sizeBytes, documentSize);
        QCOMPARE(DocumentDetails::fromJson(o).sizeBytes, detailsSize);
    }

    // The numeric id becomes the text "17" and the text size becomes the number 2048. The unknown
    // "extra" object is ignored, and every missing text field is empty.
    void documentFromMixedObject() {
        const Document d = Document::fromJson(obj(R"({"id":17,"size_bytes":"2048","extra":{"x":1}})"));
        QCOMPARE(d.id, QString("17"));
        QCOMPARE(d.sizeBytes, qint64(2048));
        for (const QString& s : {d.title, d.createdAt, d.updatedAt, d.description, d.imageUrl}) QVERIFY(s.isEmpty());
    }

    // toJson writes every key, in the record's order, even for an empty object.
    void toJsonOfEmptyObject() {
        // The exact bytes fix the key order and the compact form. The size is written as the
        // number 0, and for details a missing valid_until is written as null.
        QCOMPARE(Document::fromJson({}).toJson().encode(),
                 QByteArray(R"({"id":"","title":"","created_at":"","updated_at":"","size_bytes":0,)"
                            R"("description":"","image_url":""})"));
        QCOMPARE(DocumentDetails::fromJson({}).toJson().encode(),
                 QByteArray(R"({"id":"","download_url":"","valid_until":null,"file_name":"","size_bytes":0,)"
                            R"("mime_type":""})"));
    }

    void roundTrip() {
        // A source that already has every field in its written form, so writing it back should
        // reproduce it exactly. The "\/" escapes decode to plain slashes.
        const QJsonObject src = obj(R"({"id":"9","title":"Coat","created_at":"2024-01-02 10:00:00",)"
                                    R"("updated_at":"2024-05-06 07:08:09","size_bytes":123456,)"
                                    R"("description":"d","image_url":"https:\/\/x\/y.png"})");
        const Document d = Document::fromJson(src);
        QCOMPARE(Document::fromJson(d.toJson().toObject()), d);
        // The round trip is exact here because every text field was already a string and the size
        // already a number.
        QCOMPARE(d.toJson().toObject(), src);

        const DocumentDetails dd = DocumentDetails::fromJson(
            obj(R"({"id":"9","download_url":"https:\/\/h\/f?sig=1","valid_until":"2025-03-01T10:00:00Z",)"
                R"("file_name":"coat.pdf","size_bytes":"77","mime_type":"application/pdf"})"));
        // The date is written back in UTC with milliseconds and a trailing Z, even though the
        // source had no fraction.
        QCOMPARE(dd.toJson().value("valid_until").toString(), QString("2025-03-01T10:00:00.000Z"));
        // The written details differ from the source, since the text "77" becomes the number 77,
        // yet they read back to an equal record.
        QCOMPARE(DocumentDetails::fromJson(dd.toJson().toObject()), dd);
    }

    void validUntil_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QDateTime>("expected"); // invalid: no date
        // The offset rows below all name this same instant, 10:00 UTC on 1 March.
        const QDateTime tenUtc(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
        QTest::newRow("Z") << R"("2025-03-01T10:00:00Z")" << tenUtc;
        QTest::newRow("lower-case z") << R"("2025-03-01t10:00:00z")" << tenUtc;
        QTest::newRow("millis Z") << R"("2025-03-01T10:00:00.250Z")"
                                  << QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 250), Qt::UTC);
        // Digits past milliseconds are cut off, not rounded: .250999 gives 250 ms, not 251.
        QTest::newRow("micros Z") << R"("2025-03-01T10:00:00.250999Z")"
                                  << QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 250), Qt::UTC);
        // A comma is accepted as the decimal sign, so ",5" gives 500 ms.
        QTest::newRow("comma fraction") << R"("2025-03-01T10:00:00,5Z")"
                                        << QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 500), Qt::UTC);
        QTest::newRow("no seconds") << R"("2025-03-01T10:00Z")" << tenUtc;
        QTest::newRow("offset +02:00") << R"("2025-03-01T12:00:00+02:00")" << tenUtc;
        // 08:30 at -01:30 is 10:00 UTC, and the offset may be written without a colon.
        QTest::newRow("offset -0130") << R"("2025-03-01T08:30:00-0130")" << tenUtc;
        QTest::newRow("offset +02") << R"("2025-03-01T12:00:00+02")" << tenUtc;
        // 01:00 on 2 March at +15:00 is 10:00 UTC on 1 March, so the date moves back a day.
        QTest::newRow("offset across midnight") << R"("2025-03-02T01:00:00+15:00")" << tenUtc;
        QTest::newRow("space separator") << R"("2025-03-01 10:00:00Z")" << tenUtc;
        // A time with no zone is read as local time, not as UTC.
        QTest::newRow("local time") << R"("2025-03-01T10:00:00")"
                                    << QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::LocalTime);
        // A date alone is read as local midnight.
        QTest::newRow("date only") << R"("2025-03-01")" << QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("empty") << R"("")" << QDateTime();
        QTest::newRow("not a date") << R"("soon")" << QDateTime();
        QTest::newRow("month 13") << R"("2025-13-01T10:00:00Z")" << QDateTime();
        QTest::newRow("30 February") << R"("2025-02-30")" << QDateTime();
        QTest::newRow("25 o'clock") << R"("2025-03-01T25:00:00Z")" << QDateTime();
        QTest::newRow("trailing junk") << R"("2025-03-01T10:00:00Zjunk")" << QDateTime();
        // A number is not read as epoch seconds; only text can give a date.
        QTest::newRow("number") << R"(1740823200)" << QDateTime();
        QTest::newRow("null") << R"(null)" << QDateTime();
        QTest::newRow("object") << R"({"d":"2025-03-01"})" << QDateTime();
    }
    void validUntil() {
        QFETCH(QString, json);
        QFETCH(QDateTime, expected);
        // Each row's fragment becomes the value of "valid_until" in a one-key object.
        const QJsonObject o = obj(("{\"valid_until\":" + json + "}").toUtf8().constData());
        const DocumentDetails d = DocumentDetails::fromJson(o);
        // An invalid expected value stands for no date: the optional stays empty and null is
        // written back.
        if (!expected.isValid()) {
            QVERIFY(!d.validUntil.has_value());
            QVERIFY(d.toJson().value("valid_until").isNull());
            return;
        }
        QVERIFY(d.validUntil.has_value());
        // The instant and the time spec are checked separately, since the same instant can be held
        // as UTC or as local time.
        QCOMPARE(d.validUntil->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(d.validUntil->timeSpec(), expected.timeSpec());
        // Written back: universal time ends with "Z", local time without it.
        const QString written = d.toJson().value("valid_until").toString();
        QCOMPARE(written.endsWith('Z'), expected.timeSpec() == Qt::UTC);
        // Parsing the written text again gives the same instant, so what is written can be read
        // back.
        QCOMPARE(parseIso8601(written)->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestModelsRecords)
#include "test_models_records.moc"
