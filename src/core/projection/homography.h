#pragma once
// A plane projective map (homography) x' ~ H·x, made from four point
// correspondences. The projector maps the table's plane to its pixels through
// one: keystone and lens tilt are projective, so four corners fix it exactly.

#include <QPointF>
#include <QTransform>

#include <array>
#include <optional>

namespace vl {

using Quad = std::array<QPointF, 4>;

// Whether the four points, in order, form a convex quadrilateral with no three
// on a line (either winding: a projector mounted mirrored turns it over).
bool isConvexQuad(const Quad& quad);

class Homography {
public:
    Homography() = default; // identity

    // The map sending from[i] to to[i] for i = 0..3; none when either set is not a
    // convex quadrilateral (the map would send part of it to infinity).
    static std::optional<Homography> fromCorrespondences(const Quad& from, const Quad& to);

    QPointF map(const QPointF& p) const;
    // The homogeneous weight of p's image: positive on the side of the plane the
    // corners were given on; at or below zero the point has no finite image.
    double weight(const QPointF& p) const;
    std::optional<Homography> inverted() const;
    // The same map for QPainter (QTransform holds projective maps too).
    QTransform toTransform() const;
    // Largest stretch of the map at p (output units per input unit).
    double localScale(const QPointF& p) const;

    // Row-major, h[8] normalised to 1 where the solve allows.
    std::array<double, 9> h{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

} // namespace vl
