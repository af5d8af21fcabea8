#pragma once
// The scale check: a sheet of rulers and squares that the customer prints at
// true size and measures, and the reading of those measurements into a
// per-printer scale correction (core/printing/printer_settings.h).
//
//   CalibrationSheet sheet{.printerName = "Laser 400", .paperName = "A4",
//                          .paperWidth = 8.27, .paperHeight = 11.69, .date = QDate::currentDate()};
//   writeCalibrationSheet(sheet, dir + "/scale_check.pdf");
//   CalibrationReading r = readCalibrationMeasurements("15.1", "14.95", LengthUnit::Centimetres);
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
// tests and the measuring customer agree on what "the 0 mark" is.
struct CalibrationLayout {
    QPointF origin;              // top-left of the drawing (inside the printable area)
    QPointF inchRulerAcross;     // the 0 mark of the 6 in horizontal ruler (on its baseline)
    QPointF cmRulerAcross;       // the 0 mark of the 15 cm horizontal ruler
    QPointF inchRulerDown;       // the 0 mark of the 6 in vertical ruler
    QPointF cmRulerDown;         // the 0 mark of the 15 cm vertical ruler
    QRectF inchSquare;           // the 1 in square
    QRectF cmSquare;             // the 5 cm square
    QRectF extent;               // everything drawn
};

inline constexpr double kInchRulerLength = 6.0;             // inches
inline constexpr double kCmRulerLength = 15.0;              // centimetres
inline constexpr double kMajorTickLength = 0.30;            // inches; the 0, whole-inch and whole-cm ticks
inline constexpr double kUnknownMarginInches = 0.25;

CalibrationLayout calibrationLayout(const CalibrationSheet& sheet);

// Writes the sheet as a one-page vector PDF of the paper's portrait size.
// Throws AppException when the drawing does not fit inside the printable area.
void writeCalibrationSheet(const CalibrationSheet& sheet, const QString& outPath);

// The length of the ruler the customer measures in `unit`, in that unit:
// 6 (inches) or 15 (centimetres).
double calibrationRulerLength(LengthUnit unit);

struct CalibrationReading {
    std::optional<PrinterScale> correction; // set when both lengths were accepted
    QString message;                           // why not, otherwise
};

// The lengths the customer measured on the horizontal and the vertical ruler
// of the chosen unit, as typed. Empty, not a length, zero or negative, far
// from the ruler's length, measured in the other unit, or more than 5 % off:
// a message and no correction.
CalibrationReading readCalibrationMeasurements(const QString& acrossText, const QString& downText,
                                               LengthUnit unit);

} // namespace vl
