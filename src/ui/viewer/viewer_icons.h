#pragma once
#include <QColor>
#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace vl {

// Line icons of the viewer's side panel, drawn on a 24-unit grid so they stay
// sharp at any size and take any colour.
enum class ViewerIcon { Back, Document, Copy, Tiles, ZoomOut, ZoomIn, ChevronLeft, ChevronRight, ChevronDown,
                        ChevronUp, FitWidth, FitPage, Search, Ruler, Close };

QPixmap viewerIconPixmap(ViewerIcon icon, int size, const QColor& color, qreal devicePixelRatio = 2.0);
// Normal and disabled colours in one icon.
QIcon viewerIcon(ViewerIcon icon, int size, const QColor& color,
                 const QColor& disabledColor = QColor::fromRgba(0xFF9E9E9E));
// A round panel button with the icon in the panel's dark grey (lighter when disabled).
QToolButton* viewerIconButton(ViewerIcon icon, int size, const QString& tooltip, const QString& name,
                              QWidget* parent);

} // namespace vl
