/*
 * Converts lengths between the stored inches and the customer's chosen unit, formats them in the
 * display locale, parses typed lengths back to inches, and keeps the unit choice under
 * "length_unit". Parsing first splits off an optional trailing unit symbol and refuses a symbol of
 * the other unit. It then tries a locale decimal and, in inches only, a ruler fraction. When no
 * preference store exists or nothing valid is stored, the locale decides.
 */
#include "core/common/length_units.h"

#include "core/common/number_format.h"
#include "core/common/preferences.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace vl {
namespace {

const QString kUnitKey = QStringLiteral("length_unit");

// Rounds to `decimals` places the way the printed text does, so that a value
// shown and a value compared are the same number.
double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The symbol a text ends with, lower-cased, and the text before it.
struct SplitUnit {
    QString number;
    QString symbol;
};

SplitUnit splitUnit(const QString& text) {
    // Group 1 is lazy, so the space before the symbol goes to \s* and not into the number: "12 mm"
    // splits as "12" and "mm". Symbols other than in and cm are still captured, so "12 m" is
    // refused as another unit rather than misread.
    static const QRegularExpression tail(QStringLiteral(R"(^(.*?)\s*(inches|inch|in|"|cm|mm|m)$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString t = text.trimmed();
    const auto match = tail.match(t);
    if (!match.hasMatch()) return {t, {}};
    QString symbol = match.captured(2).toLower();
    // Every inch spelling and the double quote fold into "in", the symbol unitSymbol gives, so the
    // comparison with the chosen unit works for each.
    if (symbol == QLatin1String("inches") || symbol == QLatin1String("inch") || symbol == QLatin1String("\""))
        symbol = QStringLiteral("in");
    return {match.captured(1).trimmed(), symbol};
}

} // namespace

double toUnit(double inches, LengthUnit unit) {
    return unit == LengthUnit::Centimetres ? inches * kCentimetresPerInch : inches;
}

double toInches(double value, LengthUnit unit) {
    return unit == LengthUnit::Centimetres ? value / kCentimetresPerInch : value;
}

QString unitSymbol(LengthUnit unit) {
    return unit == LengthUnit::Centimetres ? QStringLiteral("cm") : QStringLiteral("in");
}

QString unitLabel(LengthUnit unit) {
    return unit == LengthUnit::Centimetres ? QCoreApplication::translate("vl::LengthUnit", "cm")
                                           : QCoreApplication::translate("vl::LengthUnit", "inches");
}

QString unitName(LengthUnit unit) {
    return unit == LengthUnit::Centimetres ? QCoreApplication::translate("vl::LengthUnit", "Centimetres")
                                           : QCoreApplication::translate("vl::LengthUnit", "Inches");
}

QString formatLengthNumber(double inches, LengthUnit unit, int decimals) {
    return displayFixed(toUnit(inches, unit), decimals);
}

QString formatLength(double inches, LengthUnit unit, int decimals) {
    return formatLengthNumber(inches, unit, decimals) + QLatin1Char(' ') + unitSymbol(unit);
}

QString initialLengthText(double inches, LengthUnit unit) {
    if (unit == LengthUnit::Inches) return displayReal(inches);
    // Centimetre values are products of 2.54 and are seldom exact binary numbers, so they are
    // rounded to two places before displayReal picks the shortest form; inches are shown as
    // stored.
    return displayReal(roundTo(toUnit(inches, unit), 2));
}

std::optional<double> parseLengthText(const QString& text, LengthUnit unit) {
    const SplitUnit split = splitUnit(text);
    if (!split.symbol.isEmpty() && split.symbol != unitSymbol(unit)) return std::nullopt;
    // A bare symbol such as "cm" leaves no number.
    if (split.number.isEmpty()) return std::nullopt;
    if (const auto value = parseDecimalText(split.number, displayLocale())) {
        // Infinite or NaN results are refused, so no non-finite length reaches the stored inches.
        if (!std::isfinite(*value)) return std::nullopt;
        return toInches(*value, unit);
    }
    // Fractions are tried only when the decimal parse failed, and only in inches.
    if (unit != LengthUnit::Inches) return std::nullopt;
    // Rulers in inches are read in fractions: "5 31/32", "5-31/32", "31/32".
    static const QRegularExpression fraction(QStringLiteral(R"(^(?:(\d+)(?:\s+|-))?(\d+)\s*/\s*(\d+)$)"));
    const auto match = fraction.match(split.number);
    if (!match.hasMatch()) return std::nullopt;
    // Example: "5 31/32" gives whole 5, numerator 31 and denominator 32, so the result is 5 +
    // 0.96875 = 5.96875 inches; "31/32" leaves group 1 empty and the whole part 0.
    const double whole = match.captured(1).isEmpty() ? 0.0 : match.captured(1).toDouble();
    const double numerator = match.captured(2).toDouble();
    const double denominator = match.captured(3).toDouble();
    // A zero denominator ("3/0") gives none instead of an infinite length.
    if (denominator == 0) return std::nullopt;
    return whole + numerator / denominator;
}

bool namesOtherUnit(const QString& text, LengthUnit unit) {
    const SplitUnit split = splitUnit(text);
    return !split.symbol.isEmpty() && split.symbol != unitSymbol(unit);
}

LengthUnit defaultLengthUnit(const QLocale& locale) {
    if (locale.language() == QLocale::C) return LengthUnit::Inches;
    return locale.measurementSystem() == QLocale::MetricSystem ? LengthUnit::Centimetres : LengthUnit::Inches;
}

LengthUnit preferredLengthUnit(Preferences* preferences) {
    if (!preferences) preferences = Preferences::instance();
    // Before a store is set up (early start, some tests) the locale decides.
    if (!preferences) return defaultLengthUnit();
    const QString stored = preferences->value(kUnitKey).toString();
    // Any stored text other than "cm" or "in", including nothing stored, falls back to the locale,
    // so a damaged entry does not stick.
    if (stored == QLatin1String("cm")) return LengthUnit::Centimetres;
    if (stored == QLatin1String("in")) return LengthUnit::Inches;
    return defaultLengthUnit();
}

void setPreferredLengthUnit(LengthUnit unit, Preferences* preferences) {
    if (!preferences) preferences = Preferences::instance();
    if (!preferences) return;
    preferences->setValue(kUnitKey, unitSymbol(unit));
}

} // namespace vl
