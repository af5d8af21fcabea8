#pragma once
// Measures the scale check sheet's rulers in a PDF by pixels: a thin strip
// across the long ticks is rendered at high resolution with pdftoppm and the
// centres of the first and last tick are found to a fraction of a pixel.

#include <QPointF>
#include <QString>

#include <optional>

namespace vl::test {

struct RulerReading {
    double start = 0; // centre of the first long tick, inches from the page's top-left (x across, y down)
    double end = 0;   // centre of the last long tick
    double length() const { return end - start; }
};

// The horizontal ruler whose baseline starts near `zeroMark` (inches): ticks
// hang down from the baseline; the strip is read `probe` inches below it,
// between `from` and `to` inches across.
std::optional<RulerReading> measureHorizontalRuler(const QString& pdf, QPointF zeroMark, double from, double to,
                                                   double probe, double dpi, QString* error);
// The vertical ruler: ticks point right from the baseline; read `probe` inches
// right of it, between `from` and `to` inches down.
std::optional<RulerReading> measureVerticalRuler(const QString& pdf, QPointF zeroMark, double from, double to,
                                                 double probe, double dpi, QString* error);

} // namespace vl::test
