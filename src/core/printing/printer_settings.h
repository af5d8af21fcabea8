#pragma once
// What the print screens remember between runs, stored with the other
// preferences: the printer used last, the paper and orientation chosen for
// each printer, and each printer's measured scale correction.
//
//   PrinterSettings::setLastPrinter("Laser 400");
//   PrinterSettings::rememberPaper("Laser 400", "A4");
//   std::optional<QString> paper = PrinterSettings::forPrinter("Laser 400").paperSize;
//   PrinterScale c = PrinterSettings::scaleCorrection("Laser 400");   // 1.0 x 1.0 when none

#include <QList>
#include <QString>

#include <optional>

namespace vl {

class Preferences;
struct Printer;

// Factors by which every sheet sent to one printer is enlarged (> 1) or
// shrunk (< 1) across and down, so that the printer's own error cancels out.
struct PrinterScale {
    double across = 1.0;
    double down = 1.0;
    bool isNone() const { return across == 1.0 && down == 1.0; }
    bool operator==(const PrinterScale&) const = default;
};

// The largest printer error accepted either way (a ruler measured 5 % long or
// short): a printer that is further off is almost certainly scaling to fit.
inline constexpr double kMaxScaleCorrection = 0.05;

// "Scale correction: +0.80 % across, −0.40 % down", or "Scale correction: none".
QString scaleCorrectionText(const PrinterScale& correction);

struct RememberedChoices {
    std::optional<QString> paperSize;
    std::optional<bool> landscape;
};

class PrinterSettings {
public:
    // `preferences` null means Preferences::instance().
    static std::optional<QString> lastPrinter(Preferences* preferences = nullptr);
    static void setLastPrinter(const QString& name, Preferences* preferences = nullptr);

    static RememberedChoices forPrinter(const QString& name, Preferences* preferences = nullptr);
    static void rememberPaper(const QString& name, const QString& paperSize, Preferences* preferences = nullptr);
    static void rememberOrientation(const QString& name, bool landscape, Preferences* preferences = nullptr);

    static PrinterScale scaleCorrection(const QString& name, Preferences* preferences = nullptr);
    // Stores the factors; throws AppException (nothing stored) when either is
    // not a number or undoes a printer error of more than kMaxScaleCorrection.
    static void setScaleCorrection(const QString& name, PrinterScale correction,
                                   Preferences* preferences = nullptr);
    static void resetScaleCorrection(const QString& name, Preferences* preferences = nullptr);

    // The printer to select when a print screen opens: the last one used when
    // it is still offered, otherwise the first offered (none when none is).
    static std::optional<Printer> initialPrinter(const QList<Printer>& offered,
                                                 Preferences* preferences = nullptr);
};

} // namespace vl
