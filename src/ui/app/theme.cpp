/*
 * Builds the application's style sheet from AppStyles' primary colour and input-border rules, and
 * applies it together with the base font and palette to the whole application.
 */
#include "ui/app/theme.h"
#include "ui/components/app_styles.h"

#include <QApplication>
#include <QPalette>

namespace vl {

QString appStyleSheet() {
    const QString navy = AppStyles::css(AppStyles::primaryColor());
    // The scrollbar thumb is the primary colour at half alpha, turned into CSS text like the
    // primary colour itself.
    QColor half = AppStyles::primaryColor();
    half.setAlphaF(0.5);
    const QString thumb = AppStyles::css(half);
    QString css = AppStyles::inputBorderCss();
    // In the appended rules, %1 is the primary colour (the combo box focus border) and %2 the
    // half-transparent thumb. The input-border rules come first.
    css += QStringLiteral(
               // Scrollbars: thumb always shown, 8 thick, rounded, navy at half opacity.
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 1px; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 1px 2px; }"
               "QScrollBar::handle:vertical { background: %2; border-radius: 4px; min-height: 24px; width: 8px; }"
               "QScrollBar::handle:horizontal { background: %2; border-radius: 4px; min-width: 24px; height: 8px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QToolTip { font-family: \"Montserrat\"; }"
               "QComboBox { font-family: \"Montserrat\"; }"
               "QComboBox:focus { border: 2px solid %1; }")
               .arg(navy, thumb);
    return css;
}

void applyAppTheme(QApplication& app) {
    QFont base = AppStyles::bodyText().font();
    // Font and palette are set on the application itself, so widgets inherit them. The style sheet
    // is applied last, on top of them.
    app.setFont(base);
    QPalette p = app.palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(0xDD000000));
    p.setColor(QPalette::Text, QColor::fromRgba(0xDD000000));
    p.setColor(QPalette::ButtonText, QColor::fromRgba(0xDD000000));
    p.setColor(QPalette::Highlight, AppStyles::primaryColor());
    p.setColor(QPalette::Link, AppStyles::primaryColor());
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    app.setPalette(p);
    app.setStyleSheet(appStyleSheet());
}

} // namespace vl
