#pragma once
// TEMPORARY stand-ins until the printing core lands on main; replaced by its headers.
#include <QList>
#include <QString>
#include <optional>

namespace vl {
struct PaperSize {
    QString name;
    double width;
    double height;
};
inline const QList<PaperSize>& paperSizes() {
    static const QList<PaperSize> table{{"A4", 8.27, 11.69}, {"Letter", 8.5, 11.0}, {"Legal", 8.5, 14.0},
                                        {"Tabloid", 11.0, 17.0}, {"SuperB", 13.0, 19.0}};
    return table;
}
inline const PaperSize* findPaperSize(const QString& name) {
    for (const auto& p : paperSizes())
        if (p.name == name) return &p;
    return nullptr;
}
struct Printer {
    QString name;
};
} // namespace vl

#include "core/models/document_info.h"
#include <QCoroTask>
#include <functional>
namespace vl {
// TEMPORARY: listing seam until the printing core's service lands.
struct PrinterUtils {
    static std::function<QList<Printer>()>& lister() {
        static std::function<QList<Printer>()> f = [] { return QList<Printer>{}; };
        return f;
    }
    static QList<Printer> getPrinters() { return lister()(); }
    static bool isPDFPrinter(const Printer& p) {
        const QString n = p.name.toLower();
        return n.contains("pdf") || n.contains("document writer");
    }
};
QCoro::Task<PageInfo> getPdfInfo(QString path);
struct SinglePagePrintRequest {
    QString pdfFile;
    QString documentId;
    bool isLandscape = false;
    double selectionWidth = 0, selectionHeight = 0;
    QString paperName;
    double paperWidth = 0, paperHeight = 0;
    QString printerName;
    int copies = 1;
};
QCoro::Task<void> printSinglePage(SinglePagePrintRequest request);
QCoro::Task<int> getPageCount(QString path);
QCoro::Task<QString> generateSelectedPagesPdfAsync(QString sourcePath, int fromPage, int toPage, QString documentsDir);
struct MultiplePagesPrintRequest {
    QString selectedPagesFile;
    QString documentId;
    QString paperName;
    QString printerName;
    int fromPage = 1, toPage = 1;
};
QCoro::Task<void> printSelectedPages(MultiplePagesPrintRequest request);
} // namespace vl
