#pragma once
#include <QLocale>
#include <QString>

#include <optional>

namespace vl {

// Shortest exact decimal form of a real with at least one decimal: 612.0, 8.5,
// 0.1. Locale-independent (safe for PDF content and log lines).
QString formatReal(double value);

// Fixed number of decimals, locale-independent ("8.50").
QString formatFixed(double value, int decimals);

// The locale numbers are shown and typed in on screen: the customer's language
// ("1,27 cm" in Italian). The C locale until the application chooses one, so
// the command-line tool, files, records and console lines keep the point.
const QLocale& displayLocale();
void setDisplayLocale(const QLocale& locale);

// formatReal / formatFixed as shown on screen: the display locale's decimal
// separator, no grouping ("1234,5").
QString displayReal(double value);
QString displayFixed(double value, int decimals);

// A text with a count in the customer's language: `source` is the English
// plural with %1 for the number ("%1 patterns"), translated with the
// catalogue's plural forms for `n` (mark it with QT_TRANSLATE_N_NOOP for the
// catalogue); without a translation (English) a count of one takes `singular`
// ("%1 pattern"). The number is written in `locale`.
QString countedText(const char* context, const char* source, const char* singular, qsizetype n,
                    const QLocale& locale);

// A decimal number typed by the user: the whole text, blanks around it allowed,
// an optional sign, an exponent allowed, and the words NaN, Infinity and
// -Infinity. The point is always taken as the decimal separator, and so is the
// decimal separator of `locale` ("1,5" in Italian); group separators are not
// ("1.234,5" gives none). Too large gives infinity, too small zero. Anything
// else gives none.
std::optional<double> parseDecimalText(const QString& text, const QLocale& locale = QLocale::c());

// A whole number typed by the user (blanks around it and a sign allowed);
// none for anything else, also when it does not fit in an int.
std::optional<int> parseWholeNumberText(const QString& text);

} // namespace vl
