#pragma once
// Printing through QPrinter (Windows, and wherever CUPS is absent): full-page
// mode on portrait paper, each page rendered by QtPdf at the printer's
// resolution so that one page point is exactly 1/72 inch on paper, drawn on
// white, never scaled: a page whose orientation differs from the paper's is
// turned a quarter turn, and the page is centred on the sheet.

#include "core/printing/print_service.h"

#include <QSizeF>
#include <QTransform>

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
    // Where a page of `page` points (as shown) lands on a sheet of `paper`
    // points (portrait): from the page's top-left space to the sheet's, in points.
    static QTransform pagePlacement(QSizeF page, QSizeF paper);
};

} // namespace vl
