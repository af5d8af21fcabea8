#pragma once
// Where the single-page print's area lands on the sheet, and what of it the
// printer cannot reach. The area is cut from the page's top-left corner and
// placed at the sheet's corner (top-left in portrait; turned, at the top-right
// in landscape); "Keep inside printable area" moves it by the margins instead,
// never scaling it.
//
//   AreaOnSheet a{.sheetWidth = 8.5, .sheetHeight = 11, .landscape = false,
//                 .areaWidth = 8, .areaHeight = 10, .margins = m, .keepInside = false};
//   std::optional<QString> w = marginWarning(a, LengthUnit::Inches);
//   // "The printer cannot print 0.17 in at the left and top edges."

#include "core/common/length_units.h"
#include "core/printing/calibration_sheet.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace vl {

struct AreaOnSheet {
    double sheetWidth = 8.5;  // inches, portrait (the sheet is always fed portrait)
    double sheetHeight = 11.0;
    bool landscape = false;
    double areaWidth = 8.5; // the printing area on the page, inches
    double areaHeight = 11.0;
    PaperMargins margins;   // what the printer cannot reach, on the portrait sheet
    bool keepInside = false;
};

// Where the area's (the page's) top-left corner lands on the sheet, inches
// from the sheet's top-left: (0, 0) in portrait, (sheet width, 0) in landscape
// (the area turned a quarter turn clockwise), moved inside the margins when
// keepInside is set.
QPointF areaCornerOnSheet(const AreaOnSheet& a);
// The rectangle of the sheet the area covers.
QRectF areaRectOnSheet(const AreaOnSheet& a);
// A point of the page (inches from its top-left) on the sheet.
QPointF pageToSheet(const AreaOnSheet& a, QPointF page);

// The parts of the area the printer cannot print, in the page's inches (from
// its top-left corner): the hatched band of the preview. Empty when none.
QList<QRectF> unprintableBandsOnPage(const AreaOnSheet& a);

// "The printer cannot print 0.17 in at the left and top edges." (edges of the
// paper), or none when the area lies wholly inside the printable area.
std::optional<QString> marginWarning(const AreaOnSheet& a, LengthUnit unit);

// How much of the oriented paper the printer cannot reach along the area's
// width and along its height: with keepInside the area can be at most the
// paper less these.
QPointF reservedAlongArea(const AreaOnSheet& a);

class PrintService;
struct PrintableMargins;

// The print service's margins (points) in inches.
PaperMargins paperMarginsOf(const PrintableMargins& points);

// The margins of `printer` on the paper named `paperName` (a name of the
// paper table), from the printer's own description; none when it does not
// say. `service` null means PrintService::instance().
QCoro::Task<std::optional<PaperMargins>> readPaperMargins(QString printer, QString paperName,
                                                          PrintService* service = nullptr);

} // namespace vl
