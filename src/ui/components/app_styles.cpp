/*
 * Colours, text styles and style-sheet fragments shared by the widgets, so a restyle happens in
 * one place. TextStyle holds optional properties: merged layers one style over another, and font
 * and styleSheet turn the result into a QFont or a label style sheet, with the family defaulting
 * to Montserrat. The named styles are built once on first use and handed out by reference.
 */
#include "ui/components/app_styles.h"

namespace vl {

// Only properties set in `over` win. For example, bodyText merged with a style whose only set
// field is size 12 gives size 12 with bodyText's family, weight and colour.
TextStyle TextStyle::merged(const TextStyle& over) const {
    TextStyle r = *this;
    if (over.family) r.family = over.family;
    if (over.size) r.size = over.size;
    if (over.weight) r.weight = over.weight;
    if (over.color) r.color = over.color;
    if (over.underline) r.underline = over.underline;
    return r;
}

QFont TextStyle::font() const {
    // A QFont carries no colour, so callers apply it through a palette or styleSheet.
    QFont f(family.value_or(QStringLiteral("Montserrat")));
    // Pixel sizes are whole numbers, so 14.6 becomes 15.
    if (size) f.setPixelSize(qRound(*size));
    if (weight) f.setWeight(QFont::Weight(*weight));
    if (underline) f.setUnderline(*underline);
    return f;
}

QString TextStyle::styleSheet() const {
    QString css = QStringLiteral("font-family: \"%1\";").arg(family.value_or(QStringLiteral("Montserrat")));
    if (size) css += QStringLiteral(" font-size: %1px;").arg(qRound(*size));
    if (weight) css += QStringLiteral(" font-weight: %1;").arg(*weight);
    if (color) css += QStringLiteral(" color: %1;").arg(AppStyles::css(*color));
    // An unset underline adds nothing, so an inherited decoration stays; false writes "none"
    // explicitly.
    if (underline) css += *underline ? QStringLiteral(" text-decoration: underline;") : QStringLiteral(" text-decoration: none;");
    return css;
}

QColor AppStyles::primaryColor() { return QColor::fromRgba(0xFF1D2A61); }
QColor AppStyles::secondaryColor() { return QColor::fromRgba(0xFF4F9651); }
QColor AppStyles::disabledForeground() { return QColor::fromRgba(0xFF9E9E9E); }

static TextStyle make(qreal size, int weight, std::optional<QColor> color) {
    TextStyle s;
    s.family = QStringLiteral("Montserrat");
    s.size = size;
    s.weight = weight;
    s.color = color;
    return s;
}

const TextStyle& AppStyles::h1() {
    // This is a function-local static: it is built on the first call and kept, so the returned
    // reference stays valid for the rest of the program.
    static const TextStyle s = make(24, 500, primaryColor());
    return s;
}
const TextStyle& AppStyles::h2() {
    static const TextStyle s = make(18, 500, primaryColor());
    return s;
}
const TextStyle& AppStyles::h3() {
    static const TextStyle s = make(16, 500, QColor::fromRgba(0xDD000000));
    return s;
}
const TextStyle& AppStyles::bodyText() {
    static const TextStyle s = make(14, 500, QColor::fromRgba(0xDD000000));
    return s;
}
const TextStyle& AppStyles::caption() {
    static const TextStyle s = make(12, 400, QColor::fromRgba(0x8A000000));
    return s;
}
const TextStyle& AppStyles::buttonTextStyle() {
    static const TextStyle s = make(18, 300, std::nullopt);
    return s;
}

QString AppStyles::css(const QColor& c) {
    // Alpha is written as 0..255, so QColor(255, 0, 0, 128) gives "rgba(255,0,0,128)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString AppStyles::inputBorderCss() {
    const QString navy = css(primaryColor());
    // Every %1 in the string takes the same navy, so one arg fills the border, selection and focus
    // colours.
    return QStringLiteral("QLineEdit, QSpinBox, QDoubleSpinBox { border: 1.5px solid %1; border-radius: 4px;"
                          " padding: 10px 12px; background: rgba(255,255,255,230); font-family: \"Montserrat\";"
                          " font-size: 14px; font-weight: 500; color: rgba(0,0,0,221);"
                          " selection-background-color: %1; }"
                          "QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 2px solid %1; }")
        .arg(navy);
}

QString AppStyles::dropdownBoxCss() {
    return QStringLiteral("QComboBox { border: 1.5px solid %1; border-radius: 4px; padding: 6px 10px;"
                          " background: transparent; font-family: \"Montserrat\"; font-size: 14px; }")
        .arg(css(primaryColor()));
}

} // namespace vl
