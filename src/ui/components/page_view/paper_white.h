#pragma once
#include <QImage>
#include <QRect>

namespace vl {

// An engine drawing laid on white paper, in its own pixels (no second image
// is made); afterwards it is an opaque image. The engine leaves paper without
// content transparent, in colours not premultiplied; the result has exactly
// the pixels a QPainter gives when it draws the drawing onto white, in one
// pass and without converting the whole drawing first (the painter does,
// which on a page of text took about as long as the drawing itself).
void layOnWhite(QImage& drawing);

// `part` of `image` as an image of its own that shares the pixels (read only);
// they stay alive while any such part does.
QImage sharedPart(const QImage& image, QRect part);

} // namespace vl
