#include "core/projection/frame_warp.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl {

namespace {

// Runs work(begin, end) over [0, count) split into one band per thread; the
// calling thread takes the last band. Small jobs stay on the calling thread.
void forBands(int count, int minPerBand, const std::function<void(int, int)>& work) {
    const int threads = std::clamp(std::min(QThread::idealThreadCount(), count / std::max(1, minPerBand)), 1, 4);
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int i = 0; i + 1 < threads; ++i)
        helpers.emplace_back(work, count * i / threads, count * (i + 1) / threads);
    work(count * (threads - 1) / threads, count);
    for (std::thread& t : helpers) t.join();
}

// a + (b - a)·f / 256 on every byte lane, f in 0..256.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0xFF00FFu) * g + (b & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
    const uint32_t ag = (((a >> 8) & 0xFF00FFu) * g + ((b >> 8) & 0xFF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

// Where a + b·x >= 0 holds for x in [lo, hi]: narrows the interval.
void keepWhereNonNegative(double a, double b, double& lo, double& hi) {
    if (b > 0) lo = std::max(lo, -a / b);
    else if (b < 0) hi = std::min(hi, -a / b);
    else if (a < 0) hi = -std::numeric_limits<double>::infinity();
}

// Opaque black over `count` pixels: most of a frame is the surround.
void fillBlack(uint32_t* p, int count) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i black = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), black);
#endif
    for (; i < count; ++i) p[i] = 0xFF000000u;
}

// d[j] = max(d[j], d[j + shift]) for j in [0, count).
void maxShifted(uint8_t* d, size_t count, size_t shift) {
    size_t j = 0;
#if defined(__SSE2__)
    for (; j + 16 <= count; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j + shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), _mm_max_epu8(a, b));
    }
#endif
    for (; j < count; ++j) d[j] = std::max(d[j], d[j + shift]);
}

// Sliding maximum over n = 2·radius+1 elements of `count` elements spaced
// `stride` bytes apart, for every byte lane, by log-doubling windows. `buf`
// holds the data padded with `radius` black elements at both ends; the result
// is written to its front.
void slidingMax(uint8_t* buf, size_t stride, int count, int radius) {
    const int n = 2 * radius + 1;
    const int padded = count + 2 * radius;
    int span = 1;
    while (span * 2 <= n) {
        maxShifted(buf, size_t(padded - span) * stride, size_t(span) * stride);
        span *= 2;
    }
    // max over [i, i+n) = max(B[i], B[i+n-span]).
    maxShifted(buf, size_t(count) * stride, size_t(n - span) * stride);
}

// Pixels of a row between two exact evaluations of the homography.
constexpr int kChunk = 16;

// Columns handled together by the vertical pass: a strip of the picture's
// full height that stays in the cache.
constexpr int kStripPixels = 64;

} // namespace

std::vector<FrameSpan> warpOntoFrame(const QImage& source, const QTransform& sourceToFrame, QImage& frame, bool invert) {
    Q_ASSERT(frame.format() == QImage::Format_RGB32 && source.format() == QImage::Format_RGB32);
    const int fw = frame.width(), fh = frame.height();
    std::vector<FrameSpan> spans(size_t(std::max(0, fh)));
    bool invertible = false;
    const QTransform t = sourceToFrame.inverted(&invertible);
    if (!invertible || source.isNull()) {
        frame.fill(Qt::black);
        return spans;
    }
    const int sw = source.width(), sh = source.height();
    const uint32_t flip = invert ? 0x00FFFFFFu : 0u;
    const uchar* bits = source.constBits();
    const qsizetype bpl = source.bytesPerLine();
    // Row addresses taken once: scanLine() on a shared image is not for several threads.
    uchar* frameBits = frame.bits();
    const qsizetype frameBpl = frame.bytesPerLine();
    forBands(fh, 64, [&](int rowBegin, int rowEnd) {
        for (int y = rowBegin; y < rowEnd; ++y) {
            // Homogeneous source coordinates along the row's pixel centres: base + step·x.
            const double cy = y + 0.5;
            const double u0 = t.m11() * 0.5 + t.m21() * cy + t.dx(), du = t.m11();
            const double v0 = t.m12() * 0.5 + t.m22() * cy + t.dy(), dv = t.m12();
            const double w0 = t.m13() * 0.5 + t.m23() * cy + t.m33(), dw = t.m13();
            // Inside: w > 0, 0 <= u/w <= sw, 0 <= v/w <= sh, all linear in x once w > 0.
            double lo = 0, hi = fw - 1;
            keepWhereNonNegative(w0 - 1e-12 * std::abs(w0 + dw * fw), dw, lo, hi);
            keepWhereNonNegative(u0, du, lo, hi);
            keepWhereNonNegative(sw * w0 - u0, sw * dw - du, lo, hi);
            keepWhereNonNegative(v0, dv, lo, hi);
            keepWhereNonNegative(sh * w0 - v0, sh * dw - dv, lo, hi);
            int begin = 0, end = 0;
            if (lo <= hi) {
                begin = std::clamp(int(std::ceil(lo - 1e-9)), 0, fw);
                end = std::clamp(int(std::floor(hi + 1e-9)) + 1, begin, fw);
            }
            spans[size_t(y)] = {begin, end};
            auto* out = reinterpret_cast<uint32_t*>(frameBits + frameBpl * y);
            fillBlack(out, begin);
            fillBlack(out + end, fw - end);
            // Exact source positions every kChunk pixels, straight lines between:
            // over so few pixels the homography's bend is far below a hundredth
            // of a pixel, and the pixels cost integer steps instead of a division.
            const int32_t maxU = (sw - 1) << 16, maxV = (sh - 1) << 16;
            auto fixedAt = [&](int x, int32_t& fu, int32_t& fv) {
                const double inv = 1.0 / (w0 + dw * x);
                const double su = (u0 + du * x) * inv - 0.5, sv = (v0 + dv * x) * inv - 0.5;
                fu = std::clamp(int32_t(std::lround(su * 65536)), int32_t(0), maxU);
                fv = std::clamp(int32_t(std::lround(sv * 65536)), int32_t(0), maxV);
            };
            for (int x0 = begin; x0 < end; x0 += kChunk) {
                const int n = std::min(kChunk, end - x0);
                int32_t fu, fv, lastU, lastV;
                fixedAt(x0, fu, fv);
                fixedAt(x0 + n - 1, lastU, lastV);
                const int32_t stepU = n > 1 ? (lastU - fu) / (n - 1) : 0, stepV = n > 1 ? (lastV - fv) / (n - 1) : 0;
                for (int x = x0; x < x0 + n; ++x, fu += stepU, fv += stepV) {
                    const int ix = fu >> 16, iy = fv >> 16;
                    const uint32_t fx = uint32_t(fu >> 8) & 0xFFu, fy = uint32_t(fv >> 8) & 0xFFu;
                    const int ix1 = std::min(ix + 1, sw - 1);
                    const auto* r0 = reinterpret_cast<const uint32_t*>(bits + bpl * iy);
                    const auto* r1 = reinterpret_cast<const uint32_t*>(bits + bpl * std::min(iy + 1, sh - 1));
                    const uint32_t p = mix(mix(r0[ix], r0[ix1], fx), mix(r1[ix], r1[ix1], fx), fy);
                    out[x] = (p ^ flip) | 0xFF000000u;
                }
            }
        }
    });
    return spans;
}

void thickenLight(QImage& image, int radius, const QRect& area) {
    if (radius <= 0 || image.isNull()) return;
    Q_ASSERT(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty()) return;
    const int w = r.width(), h = r.height();
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    auto line = [&](int y) { return bits + bpl * y; };
    // Along each row.
    forBands(h, 64, [&](int begin, int end) {
        std::vector<uint8_t> buf(size_t(w + 2 * radius) * 4);
        for (int y = r.top() + begin; y < r.top() + end; ++y) {
            uint8_t* row = line(y) + size_t(r.left()) * 4;
            std::fill(buf.begin(), buf.end(), 0);
            std::memcpy(buf.data() + size_t(radius) * 4, row, size_t(w) * 4);
            slidingMax(buf.data(), 4, w, radius);
            std::memcpy(row, buf.data(), size_t(w) * 4);
        }
    });
    // Down each column, a strip of columns at a time.
    const int strips = (w + kStripPixels - 1) / kStripPixels;
    forBands(strips, 2, [&](int begin, int end) {
        std::vector<uint8_t> buf;
        for (int s = begin; s < end; ++s) {
            const int x0 = r.left() + s * kStripPixels, sw = std::min(kStripPixels, r.right() + 1 - x0);
            const size_t rowBytes = size_t(sw) * 4;
            buf.assign(size_t(h + 2 * radius) * rowBytes, 0);
            for (int y = 0; y < h; ++y)
                std::memcpy(buf.data() + size_t(y + radius) * rowBytes, line(r.top() + y) + size_t(x0) * 4,
                            rowBytes);
            slidingMax(buf.data(), rowBytes, h, radius);
            for (int y = 0; y < h; ++y)
                std::memcpy(line(r.top() + y) + size_t(x0) * 4, buf.data() + size_t(y) * rowBytes, rowBytes);
        }
    });
}

void blackenOutside(QImage& image, int y, FrameSpan span) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const int w = image.width(), begin = std::clamp(span.begin, 0, w), end = std::clamp(span.end, begin, w);
    fillBlack(line, begin);
    fillBlack(line + end, w - end);
}

} // namespace vl
