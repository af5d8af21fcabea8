#pragma once
// The pixel work behind every projector frame, done by hand because it runs on
// every move, turn and line-weight change: the rendered page warped onto the
// frame by inverse mapping (the homography evaluated along each row, bilinear
// sampling), and the line-weight filter. Both split their rows over a few
// threads of their own.

#include <QImage>
#include <QRect>
#include <QTransform>

#include <vector>

namespace vl {

// Pixels [begin, end) of one frame row that show the page; begin == end when none do.
struct FrameSpan {
    int begin = 0;
    int end = 0;
};

// Draws `source` (RGB32) onto `frame` (RGB32, same size kept) through
// `sourceToFrame`, a projective map from source pixels to frame pixels whose
// homogeneous weight is positive on the source's side of the horizon. Pixels
// whose centre falls outside the source (or past the horizon) are black; the
// others are sampled bilinearly and written inverted when `invert`. Returns,
// for every frame row, the run of pixels that show the source (a convex
// picture, so one run per row).
std::vector<FrameSpan> warpOntoFrame(const QImage& source, const QTransform& sourceToFrame, QImage& frame, bool invert);

// Lightest value of each colour channel over a (2·radius+1)² square, inside
// `area` of an RGB32 image: light lines on black grow by `radius` pixels each
// side (a separable max filter; the cost does not grow with the radius).
void thickenLight(QImage& image, int radius, const QRect& area);

// Makes row `y` of an RGB32 image opaque black outside [span.begin, span.end).
void blackenOutside(QImage& image, int y, FrameSpan span);

} // namespace vl
