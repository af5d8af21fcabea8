/*
 * Builds compact JSON text by hand so fields keep insertion order and numbers keep their integer
 * or real kind. encode walks the pairs in order and hands each QVariant to encodeJsonValue, which
 * recurses through lists and maps and passes Qt JSON values to encodeJson. Every string and key
 * goes through Qt's own escaping. value and toObject convert through QJsonValue::fromVariant, so
 * they follow Qt's number rule instead.
 */
#include "core/common/json_fields.h"
#include "core/common/number_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace vl {

JsonFields& JsonFields::add(const QString& key, const QVariant& value) {
    // Duplicate keys are kept: encode writes each of them, value returns the first, and toObject
    // keeps the last.
    _fields.emplace_back(key, value);
    return *this;
}

QJsonValue JsonFields::value(const QString& key) const {
    for (const auto& f : _fields)
        if (f.first == key) return QJsonValue::fromVariant(f.second);
    return QJsonValue(QJsonValue::Undefined);
}

QJsonObject JsonFields::toObject() const {
    QJsonObject o;
    for (const auto& f : _fields) o.insert(f.first, QJsonValue::fromVariant(f.second));
    return o;
}

bool jsonIsInteger(const QJsonValue& value) {
    // QJsonValue keeps integers and reals apart internally; toVariant shows which.
    if (!value.isDouble()) return false;
    const int type = value.toVariant().typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong;
}

namespace {
QByteArray encodeString(const QString& s) {
    // Let Qt do the escaping: a one-element array is "[...]".
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    // Drops the array's leading '[' and trailing ']', leaving the quoted, escaped string: ["a\"b"]
    // becomes "a\"b".
    return a.mid(1, a.size() - 2);
}


QByteArray encodeJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QByteArrayLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QJsonValue::String: return encodeString(value.toString());
    case QJsonValue::Double:
        // Parsed integers print with no fraction; other numbers go through formatReal, as doubles
        // do in encodeJsonValue.
        if (jsonIsInteger(value)) return QByteArray::number(value.toInteger());
        return formatReal(value.toDouble()).toLatin1();
    case QJsonValue::Array: {
        QByteArray out("[");
        const QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i) out += ',';
            out += encodeJson(a.at(i));
        }
        return out + ']';
    }
    case QJsonValue::Object: {
        QByteArray out("{");
        const QJsonObject o = value.toObject();
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!first) out += ',';
            first = false;
            out += encodeString(it.key()) + ':' + encodeJson(it.value());
        }
        return out + '}';
    }
    }
    // Reached only for a type value outside the listed cases.
    return QByteArrayLiteral("null");
}
} // namespace

QByteArray encodeJsonValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QByteArrayLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    // ULongLong has its own case so values above the signed 64-bit maximum keep their digits.
    case QMetaType::UShort: return QByteArray::number(value.toLongLong());
    case QMetaType::ULongLong: return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
    // Float widens to double, so it is written through formatReal like a double.
    case QMetaType::Float: return formatReal(value.toDouble()).toLatin1();
    case QMetaType::QString:
    // A QByteArray is written as a JSON string of its toString text, not as an array of numbers.
    case QMetaType::QByteArray: return encodeString(value.toString());
    case QMetaType::QVariantList: {
        QByteArray out("[");
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            out += encodeJsonValue(list.at(i));
        }
        return out + ']';
    }
    case QMetaType::QVariantMap: {
        QByteArray out("{");
        const QVariantMap map = value.toMap();
        bool first = true;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!first) out += ',';
            first = false;
            out += encodeString(it.key()) + ':' + encodeJsonValue(it.value());
        }
        return out + '}';
    }
    case QMetaType::QJsonValue: return encodeJson(value.value<QJsonValue>());
    case QMetaType::QJsonObject: return encodeJson(value.value<QJsonObject>());
    case QMetaType::QJsonArray: return encodeJson(value.value<QJsonArray>());
    // Any other type becomes a string of whatever toString yields, which is empty for types
    // QVariant cannot convert.
    default: return encodeString(value.toString());
    }
}

// The first field gets no comma and each later one is preceded by one; an empty JsonFields gives
// "{}".
QByteArray JsonFields::encode() const {
    QByteArray out("{");
    bool first = true;
    for (const auto& f : _fields) {
        if (!first) out += ',';
        first = false;
        out += encodeString(f.first) + ':' + encodeJsonValue(f.second);
    }
    return out + '}';
}

} // namespace vl
