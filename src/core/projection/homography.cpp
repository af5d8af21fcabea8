/*
 * Builds a plane projective map from four point pairs and evaluates it. fromCorrespondences
 * rejects non-convex quads, moves each point set through its own Normaliser, solves the eight
 * linear equations with the last entry fixed at 1, then multiplies the normalisations back out and
 * rescales so h[8] is 1. map, weight and localScale all read the same row-major h. inverted goes
 * through invert3 and normalised, and toTransform transposes h into Qt's row-vector layout.
 */
#include "core/projection/homography.h"

#include <cmath>

namespace vl {

namespace {

// z-component of (b − a) × (c − b), the turn taken at b. Its sign gives the winding and it is zero
// when the three points are collinear. Example: a=(0,0), b=(1,0), c=(1,1) gives 1·1 − 0·0 = 1.
double cross(const QPointF& a, const QPointF& b, const QPointF& c) {
    return (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
}

// Hartley's normalisation: centroid to the origin, mean distance sqrt(2). It
// keeps the solve well conditioned when inches meet thousands of pixels.
struct Normaliser {
    // apply() maps p to s·p + (tx, ty).
    double s = 1, tx = 0, ty = 0;
    explicit Normaliser(const Quad& q) {
        double cx = 0, cy = 0;
        for (const QPointF& p : q) cx += p.x(), cy += p.y();
        cx /= 4, cy /= 4;
        double d = 0;
        for (const QPointF& p : q) d += std::hypot(p.x() - cx, p.y() - cy);
        d /= 4;
        // d is zero only when all four points coincide; scale 1 then avoids a division by zero.
        // Example: unit square, centroid (0.5, 0.5), each distance 0.707, so s = 2 and tx = ty =
        // −1, and (0,0) goes to (−1,−1).
        s = d > 0 ? std::sqrt(2.0) / d : 1;
        tx = -s * cx;
        ty = -s * cy;
    }
    QPointF apply(const QPointF& p) const { return {s * p.x() + tx, s * p.y() + ty}; }
};

using M3 = std::array<double, 9>;

// Row-major 3×3 product r = a·b.
M3 multiply(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

// Inverse by cofactors: A, B, C are the first row's cofactors, so det comes from expanding along
// that row. The threshold scales with the largest entry cubed, so multiplying the whole matrix by
// any factor gives the same verdict.
std::optional<M3> invert3(const M3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    double scale = 0;
    for (double v : m) scale = std::max(scale, std::abs(v));
    // Written negated so that a NaN determinant also yields none.
    if (!(std::abs(det) > 1e-12 * scale * scale * scale)) return std::nullopt;
    M3 r{A, -(b * i - c * h), b * f - c * e, B, a * i - c * g, -(a * f - c * d), C, -(a * h - b * g), a * e - b * d};
    for (double& v : r) v /= det;
    return r;
}

// Brings the matrix back to the h[8] = 1 form; when h[8] is about zero it is left unscaled.
M3 normalised(M3 m) {
    if (std::abs(m[8]) > 1e-15)
        for (double& v : m) v /= m[8];
    return m;
}

} // namespace

// Convex with no collinear triple means all four turns are nonzero and share one sign. A
// self-crossing bow-tie mixes signs, and NaN or infinite points fail the isfinite test.
bool isConvexQuad(const Quad& q) {
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const double c = cross(q[i], q[(i + 1) % 4], q[(i + 2) % 4]);
        if (!std::isfinite(c) || std::abs(c) < 1e-9) return false;
        const int s = c > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

std::optional<Homography> Homography::fromCorrespondences(const Quad& from, const Quad& to) {
    if (!isConvexQuad(from) || !isConvexQuad(to)) return std::nullopt;
    const Normaliser nf(from), nt(to);
    // The eight equations of the direct linear transform, h8 = 1, solved by
    // Gaussian elimination with partial pivoting.
    double a[8][9];
    for (int i = 0; i < 4; ++i) {
        const QPointF p = nf.apply(from[i]), q = nt.apply(to[i]);
        const double x = p.x(), y = p.y(), u = q.x(), v = q.y();
        // From u = (h0·x + h1·y + h2)/(h6·x + h7·y + 1), multiplied out: h0·x + h1·y + h2 − h6·x·u
        // − h7·y·u = u. The ninth column holds the right-hand side.
        const double r0[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
        const double r1[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
        for (int k = 0; k < 9; ++k) a[2 * i][k] = r0[k], a[2 * i + 1][k] = r1[k];
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        // A pivot at or below 1e-12, or NaN, means the system has no single solution.
        if (!(std::abs(a[pivot][col]) > 1e-12)) return std::nullopt;
        if (pivot != col)
            for (int k = 0; k < 9; ++k) std::swap(a[col][k], a[pivot][k]);
        for (int r = col + 1; r < 8; ++r) {
            const double f = a[r][col] / a[col][col];
            if (f == 0) continue;
            for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
        }
    }
    double x[8];
    // Back substitution on the upper-triangular system.
    for (int r = 7; r >= 0; --r) {
        double s = a[r][8];
        for (int k = r + 1; k < 8; ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    const M3 hn{x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], 1};
    // Undo the normalisations: H = Tto^-1 · Hn · Tfrom.
    const M3 tf{nf.s, 0, nf.tx, 0, nf.s, nf.ty, 0, 0, 1};
    // Inverse of [s 0 t; 0 s t; 0 0 1]: scale by 1/s and shift by −t/s.
    const M3 ttInv{1 / nt.s, 0, -nt.tx / nt.s, 0, 1 / nt.s, -nt.ty / nt.s, 0, 0, 1};
    Homography result;
    result.h = normalised(multiply(ttInv, multiply(hn, tf)));
    // A near-singular solve can still overflow; any non-finite entry yields none.
    for (double v : result.h)
        if (!std::isfinite(v)) return std::nullopt;
    return result;
}

double Homography::weight(const QPointF& p) const { return h[6] * p.x() + h[7] * p.y() + h[8]; }

// Divides by the weight without a check; callers test weight() where the horizon matters, as
// screenOnTable does.
QPointF Homography::map(const QPointF& p) const {
    const double w = weight(p);
    return {(h[0] * p.x() + h[1] * p.y() + h[2]) / w, (h[3] * p.x() + h[4] * p.y() + h[5]) / w};
}

std::optional<Homography> Homography::inverted() const {
    const std::optional<M3> inv = invert3(h);
    if (!inv) return std::nullopt;
    Homography r;
    r.h = normalised(*inv);
    return r;
}

QTransform Homography::toTransform() const {
    // QTransform multiplies row vectors: its matrix is the transpose of h.
    return QTransform(h[0], h[3], h[6], h[1], h[4], h[7], h[2], h[5], h[8]);
}

// Jacobian of (u/w, v/w) by the quotient rule. Example: with the identity h, w = 1 and J is the
// identity, so the result is 1; with the top-left 2×2 doubled it is 2.
double Homography::localScale(const QPointF& p) const {
    const double w = weight(p);
    const double u = h[0] * p.x() + h[1] * p.y() + h[2];
    const double v = h[3] * p.x() + h[4] * p.y() + h[5];
    const double w2 = w * w;
    const double j00 = (h[0] * w - u * h[6]) / w2, j01 = (h[1] * w - u * h[7]) / w2;
    const double j10 = (h[3] * w - v * h[6]) / w2, j11 = (h[4] * w - v * h[7]) / w2;
    // Largest singular value of the 2x2 Jacobian.
    const double a = j00 * j00 + j10 * j10, b = j00 * j01 + j10 * j11, c = j01 * j01 + j11 * j11;
    // Largest eigenvalue of the symmetric matrix [a b; b c], which is JᵀJ. Its square root is the
    // largest singular value.
    const double t = (a + c) / 2, d = std::sqrt(std::max(0.0, (a - c) * (a - c) / 4 + b * b));
    return std::sqrt(t + d);
}

} // namespace vl
