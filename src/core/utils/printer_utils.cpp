/*
 * Lists the print service's printers and orders them, physical printers ahead of software ones,
 * optionally dropping PDF writers first. Printers are recognised only by substrings of their
 * lower-cased names. findWindowsPaperId matches a wanted size in inches against the millimetre
 * paper sizes in the capabilities.
 */
#include "core/utils/printer_utils.h"

#include "core/common/app_exception.h"

#include <algorithm>
#include <cmath>

namespace vl {

QList<Printer> PrinterUtils::getPrinters() {
    return getPrinters(PrintService::instance());
}

QList<Printer> PrinterUtils::getPrinters(PrintService* service) {
    // A null service throws an AppException whose text is translatable.
    if (!service) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "No print service is available")});
    return orderPrinters(service->listPrinters());
}

QList<Printer> PrinterUtils::orderPrinters(QList<Printer> printers) {
    std::stable_sort(printers.begin(), printers.end(), [](const Printer& a, const Printer& b) {
        // True only for a physical printer before a software one, so stable_sort keeps the
        // system's order inside each group.
        return !isSoftwarePrinter(a) && isSoftwarePrinter(b);
    });
    return printers;
}

QList<Printer> PrinterUtils::offeredPrinters(QList<Printer> listed, PdfWriters pdfWriters) {
    // PDF writers are dropped before ordering; with Offered the list is only reordered.
    if (pdfWriters == PdfWriters::LeftOut) listed.removeIf([](const Printer& p) { return isPDFPrinter(p); });
    return orderPrinters(std::move(listed));
}

bool PrinterUtils::isSoftwarePrinter(const Printer& printer) {
    const QString name = printer.name.toLower();
    // Substring tests on the lower-cased name: "Office Fax 2" counts as software.
    for (const char* word : {"pdf", "xps", "onenote", "fax", "virtual", "document writer"})
        if (name.contains(QLatin1String(word))) return true;
    return false;
}

bool PrinterUtils::isPDFPrinter(const Printer& printer) {
    const QString name = printer.name.toLower();
    return name.contains(QLatin1String("pdf")) || name.contains(QLatin1String("document writer"));
}

std::optional<int> PrinterUtils::findWindowsPaperId(const std::optional<PrinterCapabilities>& capabilities,
                                                    double widthInches, double heightInches) {
    if (!capabilities) return std::nullopt;
    // 25.4 mm per inch: 8.5 x 11 becomes 215.9 x 279.4 mm, which a 216 x 279 mm paper matches.
    const double wantedW = widthInches * 25.4, wantedH = heightInches * 25.4;
    // The first paper in the capabilities' order that is strictly less than 5 mm off in both
    // directions wins.
    for (const WindowsPaperSize& paper : capabilities->paperSizes)
        if (std::fabs(paper.widthMm - wantedW) < 5.0 && std::fabs(paper.heightMm - wantedH) < 5.0)
            return paper.id;
    return std::nullopt;
}

} // namespace vl
