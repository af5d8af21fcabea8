#pragma once
// Printing through CUPS (Linux, macOS): printers and their papers from libcups,
// each paper's Windows id from its size, and the finished PDF sent as it is
// (vector) with copies, media and print-scaling=none, so nothing is scaled to fit.
// Calls that talk to the server run on Qt's thread pool.

#include "core/printing/print_service.h"

#include <QHash>
#include <QMutex>

#include <memory>

namespace vl {

class CupsPrintService : public PrintService {
public:
    QList<Printer> listPrinters() override;
    QCoro::Task<std::optional<PrinterCapabilities>> readWindowsCapabilities(QString printerName) override;
    QCoro::Task<> printPdf(QString printerName, QString pdfPath, int copies,
                           QList<PrintOption> options) override;

    QCoro::Task<std::optional<PrintableMargins>> readPrintableMargins(QString printerName, double widthMm,
                                                                      double heightMm) override;

    // Blocking forms of the two calls above (used off the UI thread).
    std::optional<PrinterCapabilities> queryCapabilities(const QString& printerName);
    static std::optional<PrintableMargins> queryPrintableMargins(const QString& printerName, double widthMm,
                                                                 double heightMm);
    // Returns the CUPS job id.
    int submit(const QString& printerName, const QString& pdfPath, int copies,
               const QList<PrintOption>& options);

    // CUPS media name of each Windows id, per printer, from the latest query.
    // Shared with the work on the thread pool, which may outlive the service
    // (the application can quit while a job is being handed over).
    struct MediaNames {
        QHash<QString, QHash<int, QByteArray>> byPrinter;
        QMutex lock;
    };

private:
    std::shared_ptr<MediaNames> _media = std::make_shared<MediaNames>();
};

} // namespace vl
