#pragma once
#include "ui/components/app_styles.h"

#include <QLabel>

namespace vl {

// A label drawn with one resolved text style and nothing else.
class AppText : public QLabel {
    Q_OBJECT
public:
    AppText(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    // Base style merged with the optional `style`.
    static AppText* body(const QString& text, const TextStyle& style = {}, QWidget* parent = nullptr);
    static AppText* caption(const QString& text, const TextStyle& style = {}, QWidget* parent = nullptr);
    static AppText* h3(const QString& text, const TextStyle& style = {}, QWidget* parent = nullptr);

    const TextStyle& style() const { return _style; }
    void setStyle(const TextStyle& style);

private:
    TextStyle _style;
};

} // namespace vl
