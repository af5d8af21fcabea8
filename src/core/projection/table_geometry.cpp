/*
 * Converts projector pixels into table inches through the inverse of the calibration's
 * table-to-projector homography, and moves a placement so that a page point lands on a table
 * point. tablePointAt underlies projectedAreaCentre and tableDistance. It gives no point when the
 * calibration has no homography, the homography cannot be inverted, or the pixel lies beyond the
 * table plane's horizon.
 */
#include "core/projection/table_geometry.h"

namespace vl {

std::optional<QPointF> tablePointAt(const ProjectorCalibration& calibration, QPointF projectorPixel) {
    const std::optional<Homography> h = calibration.tableToProjector();
    if (!h) return std::nullopt;
    const std::optional<Homography> inv = h->inverted();
    if (!inv) return std::nullopt;
    // The inverse's weight has the sign the table's own corners give it on the lit side.
    if (!(inv->weight(projectorPixel) * inv->weight(calibration.corners[0]) > 0)) return std::nullopt;
    return inv->map(projectorPixel);
}

QPointF projectedAreaCentre(const ProjectorCalibration& calibration) {
    const QPointF screenCentre(calibration.screen.width() / 2.0, calibration.screen.height() / 2.0);
    if (const std::optional<QPointF> p = tablePointAt(calibration, screenCentre)) return *p;
    // Falls back to the centre of the surface rectangle, in the same table inches.
    return {calibration.surface.width() / 2, calibration.surface.height() / 2};
}

ProjectionPlacement placedAt(const ProjectionPlacement& placement, const QSizeF& pageInches, QPointF pagePoint,
                             QPointF tablePoint) {
    ProjectionPlacement out = placement;
    // With the offset zeroed, pageToTable maps the point by turn and mirror alone; the offset
    // needed to reach tablePoint is then the difference.
    out.offset = QPointF(0, 0);
    out.offset = tablePoint - out.pageToTable(pageInches).map(pagePoint);
    return out;
}

std::optional<double> tableDistance(const ProjectorCalibration& calibration, QPointF fromPixel, QPointF toPixel) {
    const std::optional<QPointF> a = tablePointAt(calibration, fromPixel), b = tablePointAt(calibration, toPixel);
    // If either pixel is off the plane, there is no distance.
    if (!a || !b) return std::nullopt;
    return QLineF(*a, *b).length();
}

} // namespace vl
