#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace vl {

// A JSON object whose fields keep the order they were added in. QJsonObject
// sorts its keys, but the server's request bodies and the records' toJson have
// a fixed field order, so ordered objects are built with this type.
//
//   JsonFields body{{"username", email}, {"password", password}, {"device_id", deviceId}};
//   QByteArray bytes = body.encode();   // {"username":"…","password":"…","device_id":"…"}
//
// Values are QVariants so that integers and reals stay apart (QJsonValue
// stores 8.0 as the integer 8): int/qint64 are written without a fraction,
// double always with a decimal point (8.0); bool, QString, a null QVariant,
// QVariantList/QVariantMap and QJsonValue/QJsonObject/QJsonArray are written
// as JSON.
class JsonFields {
public:
    using Field = std::pair<QString, QVariant>;
    JsonFields() = default;
    JsonFields(std::initializer_list<Field> fields) : _fields(fields) {}

    JsonFields& add(const QString& key, const QVariant& value);
    const std::vector<Field>& fields() const { return _fields; }
    bool isEmpty() const { return _fields.empty(); }
    qsizetype size() const { return qsizetype(_fields.size()); }
    // Value of the first field named key as JSON, or QJsonValue::Undefined.
    QJsonValue value(const QString& key) const;

    // Compact JSON text in field order.
    QByteArray encode() const;
    // The same fields as a QJsonObject (order lost; for readers, not for the wire).
    QJsonObject toObject() const;

private:
    std::vector<Field> _fields;
};

// Compact JSON text of one value with the number rule above. Nested maps and
// objects are written in their own (sorted) key order.
QByteArray encodeJsonValue(const QVariant& value);

// True when a parsed JSON number has no fractional part and fits in 64 bits.
// (Qt's parser keeps no trace of a ".0" in the text: 2048.0 reads as 2048.)
bool jsonIsInteger(const QJsonValue& value);

} // namespace vl
