/*
 * Turns reals into text and text into numbers. formatReal and formatFixed give locale-independent
 * forms through std::to_chars. The display variants pass those forms through shown, which swaps
 * the point for the separator of the display locale. That locale lives in a function-local static
 * that starts as the C locale until setDisplayLocale replaces it. countedText picks a plural
 * translation. The two parsers trim the text, check it against a regex, then convert with
 * std::from_chars.
 */
#include "core/common/number_format.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vl {
namespace {

QLocale& displayLocaleSlot() {
    // Created on first use, so callers during static initialisation still get the C locale.
    static QLocale locale = QLocale::c();
    return locale;
}

// A plain form ("8.50", "-Infinity") with the display locale's separator.
QString shown(QString plain) {
    const QString point = displayLocale().decimalPoint();
    // Every point is replaced. "8.50" becomes "8,50" with an Italian locale. "-Infinity" has no
    // point and is unchanged.
    if (point != QLatin1String(".")) plain.replace(QLatin1Char('.'), point);
    return plain;
}

} // namespace

QString formatReal(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    // Without a format, to_chars gives the shortest form that reads back exactly. 612.0 comes out
    // as "612" and gets ".0". 1e300 comes out as "1e+300" and is left alone because of the 'e'.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    QString s = QString::fromLatin1(buf, int(end - buf));
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

QString formatFixed(double value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    // Rounds to exactly `decimals` digits after the point: 8.5 with 2 gives "8.50".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, int(end - buf));
}

const QLocale& displayLocale() { return displayLocaleSlot(); }

void setDisplayLocale(const QLocale& locale) {
    QLocale chosen = locale;
    // The copy gets no group separator, so any number formatted with displayLocale() prints as
    // "1234,5", not "1.234,5".
    chosen.setNumberOptions(QLocale::OmitGroupSeparator);
    displayLocaleSlot() = chosen;
}

QString displayReal(double value) { return shown(formatReal(value)); }
QString displayFixed(double value, int decimals) { return shown(formatFixed(value, decimals)); }

QString countedText(const char* context, const char* source, const char* singular, qsizetype n,
                    const QLocale& locale) {
    // translate takes an int, so counts above INT_MAX are clamped for choosing the plural form.
    // The number printed below still uses the full n.
    const int form = int(std::min<qsizetype>(n, std::numeric_limits<int>::max()));
    QString text = QCoreApplication::translate(context, source, nullptr, form);
    // translate returns the source unchanged when no translation exists. Only then, and only for a
    // count of one, is `singular` used: n=1 gives "%1 pattern" and then "1 pattern".
    if (form == 1 && text == QString::fromUtf8(source)) text = QString::fromUtf8(singular);
    return text.arg(locale.toString(qlonglong(n)));
}

std::optional<double> parseDecimalText(const QString& text, const QLocale& locale) {
    QString t = text.trimmed();
    // The words are matched exactly and case-sensitively, before any separator handling.
    if (t == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
    const QString point = locale.decimalPoint();
    // The locale separator is swapped only when it is a single character other than the point and
    // the text has no point. Italian "1,5" becomes "1.5". "1.234,5" keeps its comma, fails the
    // regex and gives none.
    if (point != QLatin1String(".") && point.size() == 1 && !t.contains(QLatin1Char('.')))
        t.replace(point, QStringLiteral("."));
    // At least one digit is required: "5.", ".5" and "5.5e-3" pass, "." and "e5" fail.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    const QByteArray bytes = t.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    bool negative = false;
    // The sign is removed because from_chars does not accept a leading '+'. It is put back at the
    // end, so "-0" gives -0.0.
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinite, too small becomes zero, as typed numbers
        // conventionally do.
        const bool tiny = t.contains(QLatin1String("e-")) || t.contains(QLatin1String("E-"));
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<int> parseWholeNumberText(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression whole(QStringLiteral(R"(^[+-]?\d+$)"));
    // Only digits with an optional sign get past here. from_chars for int accepts the '-' itself.
    if (!whole.match(t).hasMatch()) return std::nullopt;
    const QByteArray bytes = t.toLatin1();
    const char* begin = bytes.constData();
    if (*begin == '+') ++begin;
    int value = 0;
    auto [ptr, ec] = std::from_chars(begin, bytes.constData() + bytes.size(), value);
    // Values beyond int report result_out_of_range, so "3000000000" gives none.
    if (ec != std::errc() || ptr != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

} // namespace vl
