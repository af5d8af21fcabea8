#pragma once
#include <QImage>
#include <QRect>

namespace vl {

// `part` of an engine drawing laid on white paper, as an opaque image. The
// engine leaves paper without content transparent, in colours not
// premultiplied; the result has exactly the pixels a QPainter gives when it
// draws that part onto white, in one pass and without converting the whole
// drawing first (the painter does, which on a page of text took about as long
// as the drawing itself).
QImage onWhite(const QImage& drawing, QRect part);

// The same for the whole drawing, in its own pixels (no second image is made):
// afterwards it is an opaque image.
void layOnWhite(QImage& drawing);

// `part` of `image` as an image of its own that shares the pixels (read only);
// they stay alive while any such part does.
QImage sharedPart(const QImage& image, QRect part);

} // namespace vl
