#pragma once
// Printer helpers shared by both print screens.
//
//   QList<Printer> printers = PrinterUtils::getPrinters();   // physical first
//   printers.removeIf(PrinterUtils::isPDFPrinter);            // single-page screen
//   std::optional<int> id = PrinterUtils::findWindowsPaperId(caps, 8.5, 11.0);

#include "core/printing/print_service.h"

#include <optional>

namespace vl {

class PrinterUtils {
public:
    PrinterUtils() = delete;

    // The installed printers (PrintService::instance()): printers that are not
    // software printers first, then software printers, each group in the
    // system's order. Throws AppException when listing fails.
    static QList<Printer> getPrinters();
    // The ordering rule of getPrinters on a given list.
    static QList<Printer> orderPrinters(QList<Printer> printers);

    // The name marks a software or virtual printer (PDF, XPS, OneNote, fax...).
    static bool isSoftwarePrinter(const Printer& printer);
    // The name marks a printer that writes PDF (or similar) files.
    static bool isPDFPrinter(const Printer& printer);

    // Id of the first paper within 5 mm of the wanted size in both directions,
    // width against width and height against height (never turned).
    static std::optional<int> findWindowsPaperId(const std::optional<PrinterCapabilities>& capabilities,
                                                 double widthInches, double heightInches);
};

} // namespace vl
