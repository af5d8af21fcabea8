#pragma once
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vl {

// Tolerant readers used by the records of the server's answers: a missing or
// oddly typed field never fails, it gives the field's default.

// Any value as text: a string as it is, an integer without fraction (42 → "42"),
// a real with at least one decimal (1.5 → "1.5", 2.0 → "2.0"), true/false,
// arrays and objects as compact JSON; absent or null → "".
QString jsonText(const QJsonValue& value);

// Decimal integer text (surrounding blanks and a sign allowed); nullopt when
// it is not one or does not fit in 64 bits.
std::optional<qint64> parseDecimalInt(const QString& text);

// ISO 8601 date-time: "2025-03-01", "2025-03-01T10:00:00", with ".fff" or
// ",fff" fractions, a space instead of "T", and "Z" or a numeric offset
// ("+02:00", "+0200", "+02"). A zone makes the result universal time; without
// one it is local time. Out-of-range parts (month 13, 25 o'clock, 30 February)
// are refused, not rolled over. nullopt when unparsable.
std::optional<QDateTime> parseIso8601(const QString& text);

// "2025-03-01T10:00:00.000Z" for universal time, without the "Z" for local time.
QString formatIso8601(const QDateTime& dateTime);

} // namespace vl
