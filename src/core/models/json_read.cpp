/*
 * Lenient conversions for values read from JSON answers: any JSON value to display text, decimal
 * text to a 64-bit integer, and ISO 8601 text to a QDateTime and back. Failure gives an empty
 * string or nullopt, never an exception.
 */
#include "core/models/json_read.h"
#include "core/common/json_fields.h"
#include "core/common/number_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vl {

QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QString();
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        if (jsonIsInteger(value)) return QString::number(value.toInteger());
        return formatReal(value.toDouble());
    case QJsonValue::Array:
    case QJsonValue::Object: return QString::fromUtf8(encodeJsonValue(value));
    }
    return QString();
}

std::optional<qint64> parseDecimalInt(const QString& text) {
    // Only an optional sign and digits pass the pattern, so toLongLong can then fail only on
    // overflow: " -42 " trims to "-42" and gives -42, while "9223372036854775808" matches but does
    // not fit, giving nullopt.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QDateTime> parseIso8601(const QString& text) {
    // Groups: 1 to 3 the date, 4 and 5 hour and minute, 6 seconds, 7 the fraction, 8 a Z, 9 to 11
    // the offset's sign, hours and optional minutes.
    static const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "(?: ?([Zz])| ?([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // QDate and QTime refuse out-of-range parts instead of rolling them over, so 2025-02-30 or
    // 25:00 give nullopt.
    if (!date.isValid()) return std::nullopt;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (m.hasCaptured(4)) {
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        if (m.hasCaptured(6)) second = m.captured(6).toInt();
        // The fraction is padded, then cut to milliseconds: "5" becomes "500" (500 ms), and
        // "12345" becomes "123"; digits past three are dropped, not rounded.
        if (m.hasCaptured(7)) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    }
    const QTime time(hour, minute, second, ms);
    if (!time.isValid()) return std::nullopt;
    if (m.hasCaptured(8)) return QDateTime(date, time, Qt::UTC);
    if (m.hasCaptured(9)) {
        const int offH = m.captured(10).toInt();
        const int offM = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (offH > 23 || offM > 59) return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // "+05:30" gives 5·3600 + 30·60 = 19800 seconds, and toUTC turns 10:00+05:30 into 04:30
        // UTC.
        const int offset = sign * (offH * 3600 + offM * 60);
        return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
    }
    return QDateTime(date, time, Qt::LocalTime);
}

QString formatIso8601(const QDateTime& dateTime) {
    const bool utc = dateTime.timeSpec() == Qt::UTC;
    // Any spec other than Qt::UTC gets no suffix, so a local result of parseIso8601 is written
    // back as local.
    return dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (utc ? QStringLiteral("Z") : QString());
}

} // namespace vl
