#pragma once
// How lengths measured on a page are written for the customer. One place, so a
// choice of unit made elsewhere changes every length shown.
#include <QString>

namespace vl {

enum class LengthUnit { Inches, Centimetres };

// The unit lengths are shown in. Inches until a preference chooses otherwise.
LengthUnit displayLengthUnit();
void setDisplayLengthUnit(LengthUnit unit);

// A length given in inches, written in `unit` with its symbol: "3.25 in", "8.26 cm".
QString formatLength(double inches, LengthUnit unit);
inline QString formatLength(double inches) { return formatLength(inches, displayLengthUnit()); }

} // namespace vl
