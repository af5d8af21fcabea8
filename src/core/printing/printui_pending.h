/*
 * Declares the types the print screens use: named paper sizes, printers and their Windows paper
 * capabilities, and an abstract PrintService reached through static instance accessors. It also
 * declares the single-page and selected-pages job descriptions, which printSinglePage and
 * printSelectedPages take as coroutines that resolve to a PrintResult.
 */
#pragma once
// TEMPORARY stand-ins with the printing core's interface, until it lands on main.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace vl {
struct PaperSize {
    QString name;
    double width = 0.0;
    double height = 0.0;
};
const QList<PaperSize>& paperSizes();
std::optional<PaperSize> findPaperSize(const QString& name);

struct Printer {
    QString name;
    // Printer holds only its name, so the defaulted equality treats two printers as equal exactly
    // when their names match.
    bool operator==(const Printer&) const = default;
};
struct WindowsPaperSize {
    int id = 0;
    QString name;
    double widthMm = 0.0;
    double heightMm = 0.0;
};
struct PrinterCapabilities {
    QList<WindowsPaperSize> paperSizes;
};
struct PrintOption {
    int windowsPaperSizeId = 0;
};
class PrintService {
public:
    virtual ~PrintService() = default;
    virtual QList<Printer> listPrinters() = 0;
    virtual QCoro::Task<std::optional<PrinterCapabilities>> readWindowsCapabilities(QString printerName) = 0;
    virtual QCoro::Task<> printPdf(QString printerName, QString pdfPath, int copies, QList<PrintOption> options) = 0;
    static PrintService* instance();
    static void setInstance(PrintService* service);
};
class PrinterUtils {
public:
    static QList<Printer> getPrinters();
    static bool isSoftwarePrinter(const Printer& printer);
    static bool isPDFPrinter(const Printer& printer);
};


struct SinglePagePrint {
    QString pdfFile;
    QString documentId;
    QString printerName;
    QString paperSize;
    double paperWidth = 8.5;
    double paperHeight = 11.0;
    bool isLandscape = false;
    // The selection defaults equal the paper defaults, so an untouched job selects the whole
    // portrait paper.
    double selectionWidth = 8.5;
    double selectionHeight = 11.0;
    int copies = 1;
    QString documentsDir;
};
struct MultiplePagesPrint {
    QString selectedPagesFile;
    QString documentId;
    QString printerName;
    QString paperSize;
    // Both ends default to 1, so an untouched job names a one-page range.
    int fromPage = 1;
    int toPage = 1;
};
struct PrintResult {
    // A result stays unsent with an empty message until a print function fills it in.
    bool sent = false;
    QString message;
    QString croppedFile;
    QString paperFile;
};
QCoro::Task<PrintResult> printSinglePage(SinglePagePrint job);
QCoro::Task<PrintResult> printSelectedPages(MultiplePagesPrint job);
} // namespace vl
