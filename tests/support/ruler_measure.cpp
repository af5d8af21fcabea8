/*
 * Measures ruler ticks in a PDF from pixels. measure picks a thin rectangle across the ticks, and
 * renderStrip rasterises only that rectangle with pdftoppm. The pixels are summed into a darkness
 * profile along the ruler. runCentres then finds a weighted centre for each dark run, and the
 * first and last centres are turned back into page inches.
 */
#include "support/ruler_measure.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace vl::test {
namespace {

// Renders the strip x, y, w, h (inches) of page 1 in grey.
QImage renderStrip(const QString& pdf, double x, double y, double w, double h, double dpi, QString* error) {
    QTemporaryDir dir;
    QProcess p;
    // pdftoppm takes its crop box in pixels at the chosen resolution, so each inch value is scaled
    // and rounded; measure undoes the same rounding of the start edge.
    const auto px = [dpi](double inches) { return QString::number(qRound(inches * dpi)); };
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-x"), px(x), QStringLiteral("-y"), px(y),
             QStringLiteral("-W"), px(w), QStringLiteral("-H"), px(h), QStringLiteral("-gray"),
             QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("strip"))});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        if (error) *error = QStringLiteral("pdftoppm failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QImage image(dir.filePath(QStringLiteral("strip.png")));
    if (image.isNull() && error) *error = QStringLiteral("pdftoppm wrote no image");
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Centres of the dark runs of a darkness profile, weighted, in profile units.
std::vector<double> runCentres(const std::vector<double>& darkness) {
    double peak = 0;
    for (double d : darkness) peak = std::max(peak, d);
    std::vector<double> centres;
    // Only pixels darker than a fifth of the peak belong to a tick, so faint edges start no run;
    // an all-white profile has peak 0, so nothing passes and no centres come back.
    const double threshold = peak * 0.2;
    double sum = 0, weighted = 0;
    // The step past the end reads as white, so a run that touches the last pixel is still closed
    // and recorded.
    for (size_t i = 0; i <= darkness.size(); ++i) {
        const double d = i < darkness.size() ? darkness[i] : 0;
        if (d > threshold) {
            sum += d;
            // Each pixel is weighted at its centre, i + 0.5: the profile 0, 10, 10, 0 has
            // threshold 2 and gives (10·1.5 + 10·2.5) / 20 = 2.0.
            weighted += d * (double(i) + 0.5);
        } else if (sum > 0) {
            centres.push_back(weighted / sum);
            sum = weighted = 0;
        }
    }
    return centres;
}

std::optional<RulerReading> measure(const QString& pdf, bool horizontal, QPointF zeroMark, double from, double to,
                                    double probe, double dpi, QString* error) {
    constexpr double kBand = 0.04; // inches of tick read on either side of the probe line
    // A horizontal ruler is read along x from `from` to `to`, inside a 0.08-inch band around the
    // probe line in y; a vertical ruler swaps the axes.
    const double x = horizontal ? from : zeroMark.x() + probe - kBand;
    const double y = horizontal ? zeroMark.y() + probe - kBand : from;
    const double w = horizontal ? to - from : 2 * kBand;
    const double h = horizontal ? 2 * kBand : to - from;
    const QImage strip = renderStrip(pdf, x, y, w, h, dpi, error);
    if (strip.isNull()) return std::nullopt;
    std::vector<double> darkness(horizontal ? strip.width() : strip.height(), 0.0);
    for (int row = 0; row < strip.height(); ++row) {
        const uchar* line = strip.constScanLine(row);
        for (int col = 0; col < strip.width(); ++col) darkness[horizontal ? col : row] += 255 - line[col];
    }
    const std::vector<double> centres = runCentres(darkness);
    if (centres.size() < 2) {
        if (error) *error = QStringLiteral("fewer than two ticks found");
        return std::nullopt;
    }
    // Profile index 0 sits at the rounded crop edge along the ruler. At 1.0 inch and 600 dpi the
    // origin is 600, so a centre at 12.5 becomes 612.5 / 600 ≈ 1.0208 inch.
    const double origin = horizontal ? qRound(from * dpi) : qRound(from * dpi);
    return RulerReading{(origin + centres.front()) / dpi, (origin + centres.back()) / dpi};
}

} // namespace

std::optional<RulerReading> measureHorizontalRuler(const QString& pdf, QPointF zeroMark, double from, double to,
                                                   double probe, double dpi, QString* error) {
    return measure(pdf, true, zeroMark, from, to, probe, dpi, error);
}

std::optional<RulerReading> measureVerticalRuler(const QString& pdf, QPointF zeroMark, double from, double to,
                                                 double probe, double dpi, QString* error) {
    return measure(pdf, false, zeroMark, from, to, probe, dpi, error);
}

} // namespace vl::test
