/*
 * Renders the viewer's line icons. Each enum value maps to a path string, which linePath turns
 * into a path. That path is drawn with a LineIconPen built over the painter, the icon's square and
 * the colour. viewerIconPixmap makes one transparent pixmap at a device pixel ratio. viewerIcon
 * pairs a normal and a disabled pixmap in one QIcon, and viewerIconButton passes such an icon, in
 * the panel's colours, to panelIconButton.
 */
#include "ui/viewer/viewer_icons.h"

#include "ui/components/line_icons.h"
#include "ui/components/panel_parts.h"

#include <QPainter>
#include <QToolButton>

namespace vl {
namespace {

// The panel's icon colours: the first for normal buttons, the second shown when a button is
// disabled.
const QColor kIconColor = QColor::fromRgba(0xDD000000);
const QColor kIconDisabled = QColor::fromRgba(0x61000000);

// The coordinates are in the icon's own grid; drawing fits them to the requested square, so one
// string serves every size.
const char* iconPath(ViewerIcon icon) {
    switch (icon) {
    case ViewerIcon::Back: return "M20 12 L4.5 12 M11 5 L4 12 L11 19";
    case ViewerIcon::Document:
        return "M6 2.5 L14 2.5 L19.5 8 L19.5 21.5 L6 21.5 Z M14 2.5 L14 8 L19.5 8 M9 13 L16.5 13 M9 17 L16.5 17";
    case ViewerIcon::Copy: return "R8.5 7 11.5 14.5 1.5 M4.5 17 L4.5 4.5 Q4.5 2.5 6.5 2.5 L16 2.5";
    // A sheet cut into four.
    case ViewerIcon::Tiles: return "R3.5 3.5 17 17 1.5 M12 3.5 L12 20.5 M3.5 12 L20.5 12";
    case ViewerIcon::ZoomOut: return "E10 10 6.5 6.5 M14.8 14.8 L21 21 M7 10 L13 10";
    case ViewerIcon::ZoomIn: return "E10 10 6.5 6.5 M14.8 14.8 L21 21 M7 10 L13 10 M10 7 L10 13";
    case ViewerIcon::ChevronLeft: return "M15 5 L8 12 L15 19";
    case ViewerIcon::ChevronRight: return "M9 5 L16 12 L9 19";
    case ViewerIcon::ChevronDown: return "M5 9 L12 16 L19 9";
    case ViewerIcon::ChevronUp: return "M5 15 L12 8 L19 15";
    // A page with arrows reaching to both sides.
    case ViewerIcon::FitWidth:
        return "B7 3 10 18 M2 12 L22 12 M4.5 9.5 L2 12 L4.5 14.5 M19.5 9.5 L22 12 L19.5 14.5";
    // A page inside a frame's corners.
    case ViewerIcon::FitPage:
        return "B8 6 8 12 M3 7 L3 3 L7 3 M17 3 L21 3 L21 7 M21 17 L21 21 L17 21 M7 21 L3 21 L3 17";
    case ViewerIcon::Search: return "E10 10 6.5 6.5 M14.8 14.8 L21 21";
    // A ruler laid across, with its marks.
    case ViewerIcon::Ruler:
        return "M2.5 16 L16 2.5 L21.5 8 L8 21.5 Z M5.2 13.3 L7.4 15.5 M7.9 10.6 L11.3 14 M10.6 7.9 L12.8 10.1 "
               "M13.3 5.2 L16.7 8.6";
    case ViewerIcon::Close: return "M6 6 L18 18 M18 6 L6 18";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

} // namespace

QPixmap viewerIconPixmap(ViewerIcon icon, int size, const QColor& color, qreal devicePixelRatio) {
    // The buffer holds size×ratio pixels, and setDevicePixelRatio makes it paint as size logical
    // pixels: size 22 at ratio 2 gives a 44×44 buffer shown at 22×22.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Cleared to transparent before drawing, because a new pixmap's contents are undefined.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const LineIconPen pen(painter, QRectF(0, 0, size, size), color);
    painter.drawPath(linePath(QString::fromLatin1(iconPath(icon))));
    return pixmap;
}

QIcon viewerIcon(ViewerIcon icon, int size, const QColor& color, const QColor& disabledColor) {
    QIcon result;
    // Both pixmaps use the default ratio of 2.0; QIcon shows the Disabled one while its widget is
    // disabled.
    result.addPixmap(viewerIconPixmap(icon, size, color), QIcon::Normal);
    result.addPixmap(viewerIconPixmap(icon, size, disabledColor), QIcon::Disabled);
    return result;
}

QToolButton* viewerIconButton(ViewerIcon icon, int size, const QString& tooltip, const QString& name,
                              QWidget* parent) {
    return panelIconButton(viewerIcon(icon, size, kIconColor, kIconDisabled), size, tooltip, name, parent);
}

} // namespace vl
