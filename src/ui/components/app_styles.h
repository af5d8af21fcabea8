#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace vl {

// A text style: only what is set overrides when merged over another style.
struct TextStyle {
    std::optional<QString> family;
    std::optional<qreal> size;  // logical pixels
    std::optional<int> weight;  // 100..900
    std::optional<QColor> color;
    std::optional<bool> underline;

    // Every property set in `over` replaces this one's; the rest stays.
    TextStyle merged(const TextStyle& over) const;
    QFont font() const;
    // A style sheet fragment (for labels) with font and colour.
    QString styleSheet() const;
    bool operator==(const TextStyle&) const = default;
};

// The application's shared look: colours, text styles and borders.
struct AppStyles {
    static QColor primaryColor();   // navy 0xFF1D2A61
    static QColor secondaryColor(); // green 0xFF4F9651
    static QColor disabledForeground(); // grey 0xFF9E9E9E

    static const TextStyle& h1();
    static const TextStyle& h2();
    static const TextStyle& h3();
    static const TextStyle& bodyText();
    static const TextStyle& caption();
    static const TextStyle& buttonTextStyle();

    static constexpr qreal inputBorderRadius = 4.0;
    static constexpr qreal inputBorderWidth = 1.5;
    // Style sheet for input fields: navy 1.5 px outline, radius 4; 2 px when focused.
    static QString inputBorderCss();
    // Frame of drop-down fields: navy 1.5 px border on all sides, radius 4, no fill.
    static QString dropdownBoxCss();
    // "rgba(r,g,b,a)" for style sheets.
    static QString css(const QColor& c);
};

} // namespace vl
