/*
 * Stores each printer's remembered paper, orientation and scale factors in one map in Preferences,
 * with the maps keyed by printer name under a single key, next to the name of the last printer
 * used. Every writer reads the whole map, changes one printer's entry and writes it back. It skips
 * the write when nothing would change and drops a printer's entry once it is empty. Scale factors
 * are checked by the same acceptable() when stored and when read back, so a value edited by hand
 * beyond the limit reads as no correction.
 */
#include "core/printing/printer_settings.h"

#include "core/common/app_exception.h"
#include "core/common/number_format.h"
#include "core/common/preferences.h"
#include "core/printing/print_service.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <cmath>

namespace vl {
namespace {

// One map per printer under one key, so printer names (which may hold any
// character, "/" and "\" included) never become parts of a settings path.
const QString kLastPrinterKey = QStringLiteral("last_printer");
const QString kPrintersKey = QStringLiteral("printer_settings");
const QString kPaper = QStringLiteral("paper_size");
const QString kLandscape = QStringLiteral("landscape");
const QString kAcross = QStringLiteral("scale_across");
const QString kDown = QStringLiteral("scale_down");

// Every function here passes its preferences through this, so null means the global instance.
Preferences* orInstance(Preferences* preferences) {
    return preferences ? preferences : Preferences::instance();
}

// A missing key or printer yields an empty map.
QVariantMap printerMap(Preferences* preferences, const QString& name) {
    return orInstance(preferences)->value(kPrintersKey).toMap().value(name).toMap();
}

void storePrinterMap(Preferences* preferences, const QString& name, const QVariantMap& map) {
    Preferences* p = orInstance(preferences);
    QVariantMap all = p->value(kPrintersKey).toMap();
    // Removing a printer whose map became empty keeps no empty entries in the stored map.
    if (map.isEmpty()) all.remove(name);
    else all.insert(name, map);
    p->setValue(kPrintersKey, all);
}

// The limit is on the printer's own error (a ruler measured 5 % long or
// short), which the factor undoes: factor = 1 / (measured / true).
bool acceptable(double factor) {
    // The check is on the printer's error, not on the factor: 1.05 undoes 1/1.05 - 1 = -4.76 % and
    // passes, while 0.95 undoes +5.26 % and is rejected. The 1e-9 lets an error of exactly 5 %
    // through despite rounding.
    return std::isfinite(factor) && factor > 0 && std::abs(1.0 / factor - 1.0) <= kMaxScaleCorrection + 1e-9;
}

// A factor of 1.008 reads "+0.80 %"; a magnitude that rounds to 0.00 is shown without a sign.
QString percentText(double factor) {
    const double percent = (factor - 1.0) * 100.0;
    const QString magnitude = displayFixed(std::abs(percent), 2);
    if (formatFixed(std::abs(percent), 2) == QLatin1String("0.00")) return magnitude + QStringLiteral(" %");
    // A real minus sign, as typeset text writes it.
    return (percent > 0 ? QStringLiteral("+") : QString(QChar(0x2212))) + magnitude + QStringLiteral(" %");
}

} // namespace

QString scaleCorrectionText(const PrinterScale& correction) {
    if (correction.isNone()) return QCoreApplication::translate("vl::PrinterSettings", "Scale correction: none");
    return QCoreApplication::translate("vl::PrinterSettings", "Scale correction: %1 across, %2 down")
        .arg(percentText(correction.across), percentText(correction.down));
}

std::optional<QString> PrinterSettings::lastPrinter(Preferences* preferences) {
    const QString name = orInstance(preferences)->value(kLastPrinterKey).toString();
    // An empty stored name counts as no last printer.
    if (name.isEmpty()) return std::nullopt;
    return name;
}

void PrinterSettings::setLastPrinter(const QString& name, Preferences* preferences) {
    if (lastPrinter(preferences) == name) return;
    orInstance(preferences)->setValue(kLastPrinterKey, name);
}

RememberedChoices PrinterSettings::forPrinter(const QString& name, Preferences* preferences) {
    const QVariantMap map = printerMap(preferences, name);
    RememberedChoices choices;
    // Absent keys leave the optionals empty, so callers can tell "never chosen" from portrait or
    // an empty name.
    if (map.contains(kPaper)) choices.paperSize = map.value(kPaper).toString();
    if (map.contains(kLandscape)) choices.landscape = map.value(kLandscape).toBool();
    return choices;
}

void PrinterSettings::rememberPaper(const QString& name, const QString& paperSize, Preferences* preferences) {
    QVariantMap map = printerMap(preferences, name);
    // A missing paper reads as an empty string, so storing an empty paper name for a printer with
    // none stored writes nothing.
    if (map.value(kPaper).toString() == paperSize) return;
    map.insert(kPaper, paperSize);
    storePrinterMap(preferences, name, map);
}

void PrinterSettings::rememberOrientation(const QString& name, bool landscape, Preferences* preferences) {
    QVariantMap map = printerMap(preferences, name);
    // The contains() check is needed because a missing key reads as false, which would otherwise
    // skip storing portrait.
    if (map.contains(kLandscape) && map.value(kLandscape).toBool() == landscape) return;
    map.insert(kLandscape, landscape);
    storePrinterMap(preferences, name, map);
}

PrinterScale PrinterSettings::scaleCorrection(const QString& name, Preferences* preferences) {
    const QVariantMap map = printerMap(preferences, name);
    bool okAcross = false, okDown = false;
    // A missing key fails the conversion, so a printer with no stored correction returns the
    // default 1.0 x 1.0.
    const double across = map.value(kAcross).toDouble(&okAcross);
    const double down = map.value(kDown).toDouble(&okDown);
    // A stored value that was edited by hand into nonsense counts as none.
    if (!okAcross || !okDown || !acceptable(across) || !acceptable(down)) return {};
    return {across, down};
}

void PrinterSettings::setScaleCorrection(const QString& name, PrinterScale correction,
                                         Preferences* preferences) {
    // The check runs before the map is read, so a rejected correction leaves the stored settings
    // as they were.
    if (!acceptable(correction.across) || !acceptable(correction.down))
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "A difference this large usually means the printer is set "
                                                                    "to fit the page. Check its scaling setting and print "
                                                                    "the sheet again.")});
    QVariantMap map = printerMap(preferences, name);
    map.insert(kAcross, correction.across);
    map.insert(kDown, correction.down);
    storePrinterMap(preferences, name, map);
}

void PrinterSettings::resetScaleCorrection(const QString& name, Preferences* preferences) {
    QVariantMap map = printerMap(preferences, name);
    // With neither factor stored there is nothing to remove, and nothing is written.
    if (!map.contains(kAcross) && !map.contains(kDown)) return;
    map.remove(kAcross);
    map.remove(kDown);
    storePrinterMap(preferences, name, map);
}

// Matching is by name only, since the name is the printer's identity.
std::optional<Printer> PrinterSettings::initialPrinter(const QList<Printer>& offered, Preferences* preferences) {
    if (offered.isEmpty()) return std::nullopt;
    if (const auto last = lastPrinter(preferences))
        for (const Printer& p : offered)
            if (p.name == *last) return p;
    return offered.first();
}

} // namespace vl
