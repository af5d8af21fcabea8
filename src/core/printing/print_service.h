#pragma once
// The operating system's printers as the application uses them. The real
// implementations live in platform/printing (CUPS; QPrinter); main installs one
// with setInstance(createPlatformPrintService()). Tests install their own.
//
//   QList<Printer> all = PrintService::instance()->listPrinters();     // blocks briefly
//   auto caps = co_await PrintService::instance()->readWindowsCapabilities(name);
//   co_await PrintService::instance()->printPdf(name, path, copies, {PrintOption{9}});
//
// Most callers go through PrinterUtils (core/utils/printer_utils.h) and the
// print routines (core/printing/print_jobs.h) instead.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace vl {

// A printer; its name is its identity in every call.
struct Printer {
    QString name;
    bool operator==(const Printer&) const = default;
};

// One paper the printer offers, as Windows identifies it: the DMPAPER number
// and the size in millimetres in the driver's own orientation.
struct WindowsPaperSize {
    int id = 0;
    QString name;
    double widthMm = 0.0;
    double heightMm = 0.0;
};

// The printer's papers, in the driver's order.
struct PrinterCapabilities {
    QList<WindowsPaperSize> paperSizes;
};

// The only print option the application creates: the paper, by Windows id.
struct PrintOption {
    int windowsPaperSizeId = 0;
};

// The edges of a paper the printer cannot print on, in points, on the paper
// as it is fed (portrait).
struct PrintableMargins {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PrintableMargins&) const = default;
};

// What tiles keep clear when the printer does not say: a quarter inch each side.
inline constexpr PrintableMargins kDefaultPrintableMargins{18.0, 18.0, 18.0, 18.0};

class PrintService {
public:
    virtual ~PrintService() = default;

    // The installed printers in the system's order. Blocks while the system
    // enumerates them; throws AppException when it cannot.
    virtual QList<Printer> listPrinters() = 0;
    // The printer's papers, or none when the printer cannot be queried.
    // Does not block the caller's thread.
    virtual QCoro::Task<std::optional<PrinterCapabilities>> readWindowsCapabilities(QString printerName) = 0;
    // Sends the PDF as it is, `copies` times, on the paper of the option when
    // one is given, never scaled to fit. Completes when the system has accepted
    // the job; throws AppException carrying the system's own text otherwise.
    virtual QCoro::Task<> printPdf(QString printerName, QString pdfPath, int copies,
                                   QList<PrintOption> options) = 0;

    // The unprintable margins of the paper widthMm x heightMm (portrait) on
    // this printer, from the printer's own media description; none when the
    // printer does not say. Does not block the caller's thread.
    virtual QCoro::Task<std::optional<PrintableMargins>> readPrintableMargins(QString printerName,
                                                                              double widthMm, double heightMm);

    // The process-wide service; null until main (or a test) sets one.
    static PrintService* instance();
    static void setInstance(PrintService* service);
};

} // namespace vl
