/*
 * Builds the shared widgets of the side panels: a font at a pixel size, a one-pixel divider
 * painted through its palette, spaced-out headings, flat icon buttons and outlined line edits.
 * Each factory creates its widget under the given parent and returns it, and the style sheets take
 * their accent from AppStyles::primaryColor().
 */
#include "ui/components/panel_parts.h"

#include "ui/components/app_styles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>
#include <QWidget>

namespace vl {

QColor panelDividerColor() {
    return QColor::fromRgba(0xFFE0E0E0);
}

QFont panelFont(int pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("Montserrat"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QWidget* panelDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // Without autoFillBackground the palette's Window colour is never painted, and the one-pixel
    // line would not show.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, panelDividerColor());
    line->setPalette(pal);
    return line;
}

QLabel* panelHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = panelFont(11, QFont::Bold);
    // Absolute spacing adds 1.2 pixels between letters whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyles::css(QColor::fromRgba(0xFF757575))));
    return label;
}

QToolButton* panelIconButton(const QIcon& icon, int size, const QString& tooltip, const QString& name,
                             QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize({size, size});
    button->setToolTip(tooltip);
    // The tooltip doubles as the accessible name, since an icon-only button has no text for screen
    // readers to read.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was (on the page, for its keys).
    button->setFocusPolicy(Qt::TabFocus);
    // On focus the 6px padding becomes a 2px border plus 4px padding, so the icon keeps its place
    // when the ring appears.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px; border-radius: 16px; }"
                                         "QToolButton:hover:enabled { background: rgba(0,0,0,18); }"
                                         "QToolButton:pressed { background: rgba(0,0,0,36); }"
                                         "QToolButton:focus { border: 2px solid %1; padding: 4px; }")
                              .arg(AppStyles::css(AppStyles::primaryColor())));
    return button;
}

void stylePanelField(QLineEdit* field, const QString& padding) {
    // The focused border keeps its 1px width and only changes colour, so the field's size stays
    // the same.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgba(0,0,0,97); border-radius: 4px;"
                                        " padding: %1; background: white; }"
                                        "QLineEdit:focus { border: 1px solid %2; }")
                             .arg(padding, AppStyles::css(AppStyles::primaryColor())));
}

} // namespace vl
