#include "ui/components/page_view/paper_white.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl {
namespace {

// x * a / 255, rounded as the painter does.
inline uint mul(uint x, uint a) {
    const uint t = x * a;
    return (t + (t >> 8) + 0x80) >> 8;
}

inline QRgb pixelOnWhite(QRgb pixel) {
    const uint a = qAlpha(pixel);
    if (a == 255) return pixel;
    if (a == 0) return 0xffffffffu;
    const uint paper = 255 - a;
    return qRgb(int(mul(uint(qRed(pixel)), a) + paper), int(mul(uint(qGreen(pixel)), a) + paper),
                int(mul(uint(qBlue(pixel)), a) + paper));
}

void rowOnWhite(QRgb* line, int width) {
    int x = 0;
#if defined(__SSE2__)
    // Most of a page is empty paper or solid ink: four pixels at a time while
    // they are all one or the other (solid ink stays as it is).
    const __m128i alphaMask = _mm_set1_epi32(int(0xff000000u));
    const __m128i white = _mm_set1_epi32(-1);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const __m128i alpha = _mm_and_si128(four, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), white);
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) != 0xffff) {
            for (int k = x; k < x + 4; ++k)
                line[k] = pixelOnWhite(line[k]);
        }
    }
#endif
    for (; x < width; ++x)
        line[x] = pixelOnWhite(line[x]);
}

} // namespace

void layOnWhite(QImage& drawing) {
    if (drawing.isNull()) return;
    if (drawing.format() != QImage::Format_ARGB32) drawing.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < drawing.height(); ++y) {
        rowOnWhite(reinterpret_cast<QRgb*>(drawing.scanLine(y)), drawing.width());
    }
    drawing.reinterpretAsFormat(QImage::Format_RGB32);
}

QImage sharedPart(const QImage& image, QRect part) {
    part = part.intersected(image.rect());
    if (part.isEmpty()) return QImage();
    // The part holds a reference to the whole image until it is gone.
    auto* owner = new QImage(image);
    const uchar* first = owner->constBits() + part.y() * owner->bytesPerLine() +
                         part.x() * (owner->depth() / 8);
    return QImage(
        first, part.width(), part.height(), owner->bytesPerLine(), owner->format(),
        [](void* whole) { delete static_cast<QImage*>(whole); }, owner);
}

} // namespace vl
