#pragma once
// Pieces of the white side panels (the viewer's panel and find bar): Montserrat
// at a pixel size, the thin grey divider, the small spaced-out section headings,
// the round icon buttons and the small outlined fields.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace vl {

// The grey of the thin dividers and the panel's edge.
QColor panelDividerColor();
// Montserrat at `pixelSize` pixels.
QFont panelFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// A 1-pixel line across, in the divider grey.
QWidget* panelDivider(QWidget* parent);
// "PRINT", "NAVIGATION": 11 px bold, spaced out, grey.
QLabel* panelHeading(const QString& text, QWidget* parent);
// A flat round button showing `icon` at `size` pixels, named `name`, with
// `tooltip` as its tooltip and accessible name; it never takes the focus.
QToolButton* panelIconButton(const QIcon& icon, int size, const QString& tooltip, const QString& name,
                             QWidget* parent);
// A small field with a thin outline that turns navy with the focus; `padding`
// as in a style sheet ("3px 2px").
void stylePanelField(QLineEdit* field, const QString& padding);

} // namespace vl
