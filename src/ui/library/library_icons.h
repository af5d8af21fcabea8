#pragma once
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>

namespace vl::library_icons {

// Line icons of the library screen, drawn as vectors so they stay sharp at any
// scale. Each paints into the given square.
void paintBook(QPainter& p, const QRectF& r, const QColor& color);
void paintBrokenImage(QPainter& p, const QRectF& r, const QColor& color);
void paintError(QPainter& p, const QRectF& r, const QColor& color);
void paintRefresh(QPainter& p, const QRectF& r, const QColor& color);
void paintLogout(QPainter& p, const QRectF& r, const QColor& color);
void paintDownload(QPainter& p, const QRectF& r, const QColor& color);

using Painter = void (*)(QPainter&, const QRectF&, const QColor&);
// An icon of `size` logical pixels (rendered for high-DPI screens too).
QIcon icon(Painter painter, const QColor& color, int size);

} // namespace vl::library_icons
