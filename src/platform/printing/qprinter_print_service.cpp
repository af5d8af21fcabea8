/*
 * Prints a PDF through QPrinter by rasterising its pages. qpdf supplies each page's shown size in
 * points with /UserUnit applied, QtPdf renders the page at the printer's resolution onto a white
 * image, and pagePlacement centres it on the portrait sheet, turning it when the orientations
 * differ. Both readers must agree on the page count before a job starts. queryCapabilities lists
 * the printer's standard papers with their Windows ids. The coroutine forms run the blocking
 * static calls through runOffThread with copied arguments.
 */
#include "platform/printing/qprinter_print_service.h"

#include "core/common/app_exception.h"
#include "core/common/run_off_thread.h"
#include "core/pdf/page_geometry.h"

#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>

namespace vl {
namespace {

// Shown page sizes in points, /UserUnit included (QtPdf ignores it).
QList<QSizeF> shownPageSizes(const QString& path) {
    // AppException is rethrown unchanged; any other std::exception from qpdf is wrapped with the
    // file's path.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // qpdf takes a narrow file name, so the path is converted to the local 8-bit encoding.
        pdf.processFile(QFileInfo(path).absoluteFilePath().toLocal8Bit().constData());
        QList<QSizeF> sizes;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            const PageGeometry g = pageGeometry(page);
            sizes.append(QSizeF(g.widthPoints(), g.heightPoints()));
        }
        return sizes;
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        throw AppException(
            QStringLiteral("%1 is not a readable PDF document: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

} // namespace

QTransform QPrinterPrintService::pagePlacement(QSizeF page, QSizeF paper) {
    const bool pageLandscape = page.width() > page.height();
    const bool paperLandscape = paper.width() > paper.height();
    // A turn happens only when page and paper are both non-square and differ in orientation; a
    // square page or sheet is never turned.
    const bool turn = page.width() != page.height() && paper.width() != paper.height() &&
                      pageLandscape != paperLandscape;
    const QSizeF placed = turn ? page.transposed() : page;
    // Centred on the sheet, at its own size: a smaller page gets equal white
    // margins, a larger one loses equal parts on either side, as on the CUPS path.
    const double left = (paper.width() - placed.width()) / 2;
    const double top = (paper.height() - placed.height()) / 2;
    if (!turn) return QTransform::fromTranslate(left, top);
    // A quarter turn clockwise: the page's top edge runs down the right side of
    // the placed area, its top-left corner at that area's top-right corner.
    QTransform t;
    // Example: an A4 landscape page of 842 × 595 on a 595 × 842 sheet gives left = top = 0. Page
    // point (0,0) goes to (595,0), (842,0) goes to (595,842) and (0,595) goes to (0,0).
    t.translate(left + placed.width(), top);
    t.rotate(90);
    return t;
}

QList<Printer> QPrinterPrintService::listPrinters() {
    QList<Printer> printers;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        printers.append(Printer{name});
    return printers;
}

std::optional<PrinterCapabilities> QPrinterPrintService::queryCapabilities(const QString& printerName) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) return std::nullopt;
    PrinterCapabilities caps;
    for (const QPageSize& size : info.supportedPageSizes()) {
        const int id = size.windowsId();
        // Custom sizes and sizes without a Windows id are skipped, so every listed paper can be
        // chosen by id.
        if (id <= 0 || size.id() == QPageSize::Custom) continue;
        const QSizeF mm = size.size(QPageSize::Millimeter);
        caps.paperSizes.append(WindowsPaperSize{id, size.name(), mm.width(), mm.height()});
    }
    return caps;
}

void QPrinterPrintService::print(const QString& printerName, const QString& pdfPath, int copies,
                                 const QList<PrintOption>& options) {
    const QList<QSizeF> sizes = shownPageSizes(pdfPath);
    QPdfDocument document;
    // Equal page counts keep sizes[i] and render(i) on the same page.
    if (document.load(pdfPath) != QPdfDocument::Error::None || document.pageCount() != sizes.size())
        throw AppException(QStringLiteral("Cannot open %1 for printing").arg(pdfPath));
    if (QPrinterInfo::printerInfo(printerName).isNull())
        throw AppException(QStringLiteral("The printer %1 does not exist").arg(printerName));

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerName);
    // The value actually in effect is read back below from printer.resolution() rather than
    // assuming kResolution.
    printer.setResolution(kResolution);
    // Full-page mode puts the painter's origin at the sheet's corner, which is what pagePlacement
    // measures from.
    printer.setFullPage(true);
    printer.setCopyCount(copies);
    printer.setDocName(QFileInfo(pdfPath).fileName());
    // Only the first option's Windows paper id sets the paper.
    if (!options.isEmpty()) printer.setPageSize(QPageSize(QPageSize::id(options.first().windowsPaperSizeId)));
    // Always portrait paper: the printer's own default orientation must not turn
    // the sheet behind our back; pages are turned here instead, page by page.
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter;
    if (!painter.begin(&printer))
        throw AppException(QStringLiteral("Cannot start a print job on %1").arg(printerName));
    const double dpi = printer.resolution();
    // The sheet size in points, read after the paper and the portrait orientation are set.
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > 0 && !printer.newPage()) throw AppException(QStringLiteral("The printer refused a new page"));
        // A 612-point width at 300 dpi gives 2550 pixels; qMax keeps at least one pixel for a
        // degenerate page.
        const QSize pixels(qMax(1, int(std::lround(sizes[i].width() * dpi / 72.0))),
                           qMax(1, int(std::lround(sizes[i].height() * dpi / 72.0))));
        // QtPdf leaves empty areas transparent: paper is white.
        QImage page(pixels, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter onWhite(&page);
            // Rendered at exactly the image's size, so nothing is scaled; drawing it onto the
            // white image fills transparent areas with white.
            onWhite.drawImage(0, 0, document.render(i, pixels));
        }
        const QTransform placement = pagePlacement(sizes[i], paper);
        painter.save();
        // Placement is in points; the painter draws in device pixels.
        painter.setTransform(QTransform::fromScale(72.0 / dpi, 72.0 / dpi) * placement *
                             QTransform::fromScale(dpi / 72.0, dpi / 72.0));
        painter.drawImage(QPointF(0, 0), page);
        painter.restore();
    }
    // end() returns false when the job could not be completed.
    if (!painter.end()) throw AppException(QStringLiteral("The print job on %1 failed").arg(printerName));
}

QCoro::Task<std::optional<PrinterCapabilities>>
QPrinterPrintService::readWindowsCapabilities(QString printerName) {
    // queryCapabilities is static, so the work carries only the copied printer name.
    auto work = [printerName] { return queryCapabilities(printerName); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<> QPrinterPrintService::printPdf(QString printerName, QString pdfPath, int copies,
                                             QList<PrintOption> options) {
    // print is static too, so the work needs nothing of the service object.
    auto work = [printerName, pdfPath, copies, options] { print(printerName, pdfPath, copies, options); };
    auto task = runOffThread(std::move(work));
    co_await task;
}

} // namespace vl
