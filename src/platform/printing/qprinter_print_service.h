#pragma once
// Printing through QPrinter (Windows, and wherever CUPS is absent): full-page
// mode, each page rendered by QtPdf at the printer's resolution so that one
// page point is exactly 1/72 inch on paper, drawn on white from the paper's
// top-left corner.

#include "core/printing/print_service.h"

namespace vl {

class QPrinterPrintService : public PrintService {
public:
    // Resolution used for the page images; high enough for patterns, low
    // enough that a Letter page stays a few tens of megabytes.
    static constexpr int kResolution = 300;

    QList<Printer> listPrinters() override;
    QCoro::Task<std::optional<PrinterCapabilities>> readWindowsCapabilities(QString printerName) override;
    QCoro::Task<> printPdf(QString printerName, QString pdfPath, int copies,
                           QList<PrintOption> options) override;

    static std::optional<PrinterCapabilities> queryCapabilities(const QString& printerName);
    static void print(const QString& printerName, const QString& pdfPath, int copies,
                      const QList<PrintOption>& options);
};

} // namespace vl
