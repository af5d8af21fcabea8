#pragma once
// Printer helpers shared by the print screens.
//
//   QList<Printer> printers = PrinterUtils::getPrinters();   // physical first
//   QList<Printer> offered = PrinterUtils::offeredPrinters(printers, PdfWriters::LeftOut);
//   std::optional<int> id = PrinterUtils::findWindowsPaperId(caps, 8.5, 11.0);

#include "core/printing/print_service.h"

#include <optional>

namespace vl {

// Whether a print screen offers the printers that write PDF files. A screen
// that composes a sheet at the paper's true size (one page's area, tiles)
// leaves them out: a file is not paper, and its sheets are saved with "Save as
// PDF" instead. The multiple-pages screen sends the pages as they are and
// offers them too, after the physical printers.
enum class PdfWriters { LeftOut, Offered };

class PrinterUtils {
public:
    PrinterUtils() = delete;

    // The installed printers (PrintService::instance()): printers that are not
    // software printers first, then software printers, each group in the
    // system's order. Throws AppException when listing fails.
    static QList<Printer> getPrinters();
    // The same from a given service (null: no print service, which throws).
    static QList<Printer> getPrinters(PrintService* service);
    // The ordering rule of getPrinters on a given list.
    static QList<Printer> orderPrinters(QList<Printer> printers);
    // The printers a print screen offers, from what the system listed: ordered
    // as getPrinters orders them, PDF writers left out or kept.
    static QList<Printer> offeredPrinters(QList<Printer> listed, PdfWriters pdfWriters);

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
