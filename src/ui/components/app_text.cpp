/*
 * Labels whose font and colour come from a TextStyle, with factories that layer a caller's
 * overrides on the body, caption or h3 base style.
 */
#include "ui/components/app_text.h"

namespace vl {

AppText::AppText(const QString& text, const TextStyle& style, QWidget* parent) : QLabel(text, parent) {
    setStyle(style);
}

void AppText::setStyle(const TextStyle& style) {
    _style = style;
    setFont(style.font());
    QPalette p = palette();
    // Without a colour, the palette keeps what it inherited.
    if (style.color) p.setColor(QPalette::WindowText, *style.color);
    setPalette(p);
}

AppText* AppText::body(const QString& text, const TextStyle& style, QWidget* parent) {
    // The default empty style sets nothing, so the base style comes through unchanged.
    return new AppText(text, AppStyles::bodyText().merged(style), parent);
}
AppText* AppText::caption(const QString& text, const TextStyle& style, QWidget* parent) {
    return new AppText(text, AppStyles::caption().merged(style), parent);
}
AppText* AppText::h3(const QString& text, const TextStyle& style, QWidget* parent) {
    return new AppText(text, AppStyles::h3().merged(style), parent);
}

} // namespace vl
