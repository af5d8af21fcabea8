#include "core/utils/length_units.h"

#include <QLocale>

namespace vl {
namespace {
LengthUnit g_unit = LengthUnit::Inches;
} // namespace

LengthUnit displayLengthUnit() {
    return g_unit;
}

void setDisplayLengthUnit(LengthUnit unit) {
    g_unit = unit;
}

QString formatLength(double inches, LengthUnit unit) {
    // Two decimals: a hundredth of an inch, a tenth of a millimetre are below
    // what a click on the page can place.
    const QLocale c = QLocale::c();
    if (unit == LengthUnit::Centimetres) return c.toString(inches * 2.54, 'f', 2) + QStringLiteral(" cm");
    return c.toString(inches, 'f', 2) + QStringLiteral(" in");
}

} // namespace vl
