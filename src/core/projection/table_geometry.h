#pragma once
// Questions the operator's view asks about the table: where a page point must
// go to sit under the projector, and how far apart two projector pixels are
// on the table.
//
//   ProjectionPlacement p = placedAt(placement, pageInches, bookmarkPoint, projectedAreaCentre(calibration));
//   std::optional<double> inches = tableDistance(calibration, fromPixel, toPixel);

#include "core/projection/projection_frame.h"

#include <QPointF>

#include <optional>

namespace vl {

// The centre of what the projector lights on the table (its screen's centre
// seen on the table), in table inches; the table rectangle's centre when the
// screen's centre is not on the table's plane.
QPointF projectedAreaCentre(const ProjectorCalibration& calibration);

// `placement` moved, keeping its turn and mirror, so that `pagePoint` (page
// inches) lands on `tablePoint` (table inches).
ProjectionPlacement placedAt(const ProjectionPlacement& placement, const QSizeF& pageInches, QPointF pagePoint,
                             QPointF tablePoint);

// The projector pixel's point on the table, in inches; none past the plane's horizon.
std::optional<QPointF> tablePointAt(const ProjectorCalibration& calibration, QPointF projectorPixel);

// Distance on the table, inches, between the points two projector pixels light.
std::optional<double> tableDistance(const ProjectorCalibration& calibration, QPointF fromPixel, QPointF toPixel);

} // namespace vl
