#pragma once
// Lengths shown to the customer in the unit they chose ("Units: inches /
// centimetres"), while every length the application keeps stays in inches:
// a value is converted only where it is shown or typed, so switching the unit
// back and forth never changes what is stored.
//
//   LengthUnit unit = preferredLengthUnit();
//   label->setText("Width (" + unitLabel(unit) + ")");          // Width (cm)
//   line->setText("Width: " + formatLength(8.5, unit));         // Width: 21.59 cm
//   std::optional<double> inches = parseLengthText(field->text(), unit);

#include <QLocale>
#include <QString>

#include <optional>

namespace vl {

class Preferences;

enum class LengthUnit { Inches, Centimetres };

inline constexpr double kCentimetresPerInch = 2.54;

// inches -> the unit, and back.
double toUnit(double inches, LengthUnit unit);
double toInches(double value, LengthUnit unit);

// "in" / "cm", as written after a number.
QString unitSymbol(LengthUnit unit);
// "inches" / "cm", as written in field labels: "Width (inches)", "Width (cm)".
QString unitLabel(LengthUnit unit);
// "Inches" / "Centimetres", as offered in the units drop-down.
QString unitName(LengthUnit unit);

// The number alone in the unit with fixed decimals ("21.59"), with the display
// locale's decimal separator ("21,59" in Italian).
QString formatLengthNumber(double inches, LengthUnit unit, int decimals = 2);
// The number and its symbol ("21.59 cm", "8.50 in").
QString formatLength(double inches, LengthUnit unit, int decimals = 2);
// A field's first text: in inches the shortest exact form ("8.5", "11.0"); in
// centimetres the value to two decimals in its shortest form ("21.59", "27.94").
QString initialLengthText(double inches, LengthUnit unit);

// A length typed in `unit`, returned in inches: a decimal number as the size
// fields take it (parseDecimalText in the display locale, finite only), optionally followed by the unit's own symbol ("15.2 cm",
// "6 in", "6\""). In inches a whole and a fraction are taken too ("5 31/32",
// "5-31/32", "31/32"). Another unit's symbol, or anything else, gives none.
std::optional<double> parseLengthText(const QString& text, LengthUnit unit);
// True when `text` carries a unit symbol other than `unit`'s ("6 in" while
// centimetres are chosen), so the caller can say which unit it expects.
bool namesOtherUnit(const QString& text, LengthUnit unit);

// Inches where the locale measures in inches, centimetres otherwise. The C
// locale states no preference and keeps the application's own inches.
LengthUnit defaultLengthUnit(const QLocale& locale = QLocale::system());

// The customer's choice, stored with the other preferences under
// "length_unit" ("in" or "cm"); the locale's default until one is stored.
LengthUnit preferredLengthUnit(Preferences* preferences = nullptr);
void setPreferredLengthUnit(LengthUnit unit, Preferences* preferences = nullptr);

} // namespace vl
