// TEMPORARY stand-ins until the printing core lands on main.
#include "core/printing/printui_pending.h"
#include "core/common/app_exception.h"
namespace vl {
const QList<PaperSize>& paperSizes() {
    // Widths and heights are in inches, portrait.
    static const QList<PaperSize> table{{"A4", 8.27, 11.69}, {"Letter", 8.5, 11.0}, {"Legal", 8.5, 14.0},
                                        {"Tabloid", 11.0, 17.0}, {"SuperB", 13.0, 19.0}};
    return table;
}
// The match is exact and case-sensitive; an unknown name gives none.
std::optional<PaperSize> findPaperSize(const QString& name) {
    for (const auto& p : paperSizes())
        if (p.name == name) return p;
    return std::nullopt;
}
namespace { PrintService* gService = nullptr; }
// Here the service is held in a plain pointer, not an atomic.
PrintService* PrintService::instance() { return gService; }
void PrintService::setInstance(PrintService* s) { gService = s; }
QList<Printer> PrinterUtils::getPrinters() {
    // With no service installed the list is empty and no query is made.
    if (!gService) return {};
    QList<Printer> printers = gService->listPrinters();
    // The stable sort moves software printers after physical ones and keeps the system's order
    // within each group.
    std::stable_sort(printers.begin(), printers.end(),
                     [](const Printer& a, const Printer& b) { return !isSoftwarePrinter(a) && isSoftwarePrinter(b); });
    return printers;
}
bool PrinterUtils::isSoftwarePrinter(const Printer& p) {
    const QString n = p.name.toLower();
    // A case-insensitive substring match, so a printer named "My PDF Writer" counts as a software
    // printer.
    for (const char* w : {"pdf", "xps", "onenote", "fax", "virtual", "document writer"})
        if (n.contains(QLatin1String(w))) return true;
    return false;
}
bool PrinterUtils::isPDFPrinter(const Printer& p) {
    const QString n = p.name.toLower();
    return n.contains("pdf") || n.contains("document writer");
}
// Reports every job as not sent, with an error message, and reaches no printer.
QCoro::Task<PrintResult> printSinglePage(SinglePagePrint) {
    co_return PrintResult{false, QStringLiteral("Error during printing: Exception: not available yet"), {}, {}};
}
QCoro::Task<PrintResult> printSelectedPages(MultiplePagesPrint) {
    co_return PrintResult{false, QStringLiteral("Error during printing: Exception: not available yet"), {}, {}};
}
} // namespace vl
