#pragma once
// The scale check: a sheet of rulers and squares that the customer prints at
// true size and measures, and the reading of those measurements into a
// per-printer scale correction (core/printing/printer_settings.h).
//
//   CalibrationSheet sheet{.printerName = "Laser 400", .paperName = "A4",
//                          .paperWidth = 8.27, .paperHeight = 11.69, .date = QDate::currentDate()};
//   writeCalibrationSheet(sheet, dir + "/scale_check.pdf");
//   const CalibrationLayout l = calibrationLayout(sheet);
//   CalibrationReading r = readCalibrationMeasurements("18.1", "24.95", LengthUnit::Centimetres,
//                                                      l.rulerLength(LengthUnit::Centimetres, true),
//                                                      l.rulerLength(LengthUnit::Centimetres, false));
//   if (r.correction) PrinterSettings::setScaleCorrection("Laser 400", *r.correction);
//   else showMessage(r.message);

#include "core/common/length_units.h"
#include "core/printing/printer_settings.h"

#include <QDate>
#include <QRectF>
#include <QString>

#include <optional>

namespace vl {

// What the printer cannot reach at each edge of the paper, in inches.
struct PaperMargins {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    bool isZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const PaperMargins&) const = default;
};

struct CalibrationSheet {
    QString printerName;
    QString paperName;
    double paperWidth = 8.5;  // inches, portrait
    double paperHeight = 11.0;
    // The printer's unprintable margins when known; none means the sheet keeps
    // a quarter inch from every edge, which every common printer can reach.
    std::optional<PaperMargins> margins;
    QDate date;
};

// Where the sheet's marks sit, in inches from the paper's top-left corner, so
// tests and the measuring customer agree on what "the 0 mark" is. The rulers
// are as long as the paper and the printer's margins allow: the inch rulers
// along the top (across) and the left (down), the centimetre rulers along the
// bottom and the right, each marked every 1/16 in or every millimetre.
struct CalibrationLayout {
    QPointF origin;              // top-left of the drawing (inside the printable area)
    QPointF inchRulerAcross;     // the 0 mark of the horizontal inch ruler (on its baseline)
    QPointF cmRulerAcross;       // the 0 mark of the horizontal centimetre ruler
    QPointF inchRulerDown;       // the 0 mark of the vertical inch ruler
    QPointF cmRulerDown;         // the 0 mark of the vertical centimetre ruler
    double inchAcross = 0, inchDown = 0; // the inch rulers' lengths, inches (half-inch steps)
    double cmAcross = 0, cmDown = 0;     // the centimetre rulers' lengths, whole centimetres
    QRectF inchSquare;           // the 1 in square
    QRectF cmSquare;             // the 5 cm square
    QRectF extent;               // everything drawn

    // The length of the horizontal (across) or vertical ruler of `unit`, in that unit.
    double rulerLength(LengthUnit unit, bool across) const;
};

inline constexpr double kMajorTickLength = 0.30;            // inches; the 0, whole-inch, whole-cm and last ticks
inline constexpr double kUnknownMarginInches = 0.25;

CalibrationLayout calibrationLayout(const CalibrationSheet& sheet);

// Writes the sheet as a one-page vector PDF of the paper's portrait size.
// Throws AppException when the drawing does not fit inside the printable area.
void writeCalibrationSheet(const CalibrationSheet& sheet, const QString& outPath);

struct CalibrationReading {
    std::optional<PrinterScale> correction; // set when both lengths were accepted
    QString message;                           // why not, otherwise
};

// The lengths the customer measured on the horizontal and the vertical ruler
// of the chosen unit, as typed, for rulers printed `acrossLength` and
// `downLength` long (in that unit: CalibrationLayout::rulerLength). Empty, not
// a length, zero or negative, far from the ruler's length, measured in the
// other unit, or more than 5 % off: a message and no correction. The
// correction is the ratio printed / measured, whatever the rulers' lengths.
CalibrationReading readCalibrationMeasurements(const QString& acrossText, const QString& downText, LengthUnit unit,
                                               double acrossLength, double downLength);

} // namespace vl
