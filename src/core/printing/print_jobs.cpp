/*
 * Runs the three print jobs (one cropped page, a range of pages, and tiled sheets) and the saving
 * of a tiled PDF, as coroutines. Each print job builds a PDF for the chosen paper, composing it
 * off the calling thread where it is generated. It then asks the print service for the printer's
 * capabilities to pick a Windows paper id, sends the file and sets sent. Last, it logs an activity
 * record whose failure is swallowed. The print functions turn exceptions derived from
 * std::exception into a translated "Error during printing" message in the PrintResult. The
 * corrected and tiled files are deleted after the print call.
 */
#include "core/printing/print_jobs.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/number_format.h"
#include "core/common/run_off_thread.h"
#include "core/pdf/pdf_compose.h"
#include "core/pdf/print_plan.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/stale_print_files.h"
#include "core/printing/tiled_job.h"
#include "core/services/api_service.h"
#include "core/utils/printer_utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vl {
namespace {

// When the caller passes no service, the shared instance is used. If that is absent too, this
// throws a shown message, which each job's catch turns into its error text.
PrintService* serviceOrDefault(PrintService* service) {
    if (!service) service = PrintService::instance();
    if (!service) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "No print service is available")});
    return service;
}

// The paper option for `paperSize` on this printer, with its console line.
QList<PrintOption> paperOptions(const std::optional<PrinterCapabilities>& capabilities,
                                const QString& paperSize, double widthInches, double heightInches) {
    // The paper is matched by its size in inches, not by name. An empty option list lets the
    // printer fall back to its default paper.
    const std::optional<int> id = PrinterUtils::findWindowsPaperId(capabilities, widthInches, heightInches);
    if (!id) {
        consoleLine(QStringLiteral("Windows paper size not found for ") + paperSize +
                    QStringLiteral(", using printer default"));
        return {};
    }
    consoleLine(QStringLiteral("Windows paper size ID: ") + QString::number(*id) + QStringLiteral(" for ") +
                paperSize);
    return {PrintOption{*id}};
}

// A failed activity record never undoes the print.
QCoro::Task<> sendRecord(ActivityLogger logger, QString action, QString documentId, JsonFields details) {
    // A missing logger and a failing request both end in this catch, so a job whose print was
    // already sent still returns its success message.
    try {
        if (!logger) throw AppException(QStringLiteral("No activity logger"));
        auto task = logger(action, documentId, details);
        co_await task;
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Errore nel logAction: ") + failureText(e));
    }
}

} // namespace

namespace {

// The selected pages on sheets of the paper itself, placed as the print
// system would place them, then scaled by the printer's correction about the
// paper's printable corner.
void composeCorrectedPages(const MultiplePagesPrint& job, const PaperSize& paper, const QString& outPath) {
    // Sizes and the printable corner are turned into points at 72 per inch, so the scale
    // correction is applied about that corner in the plan's own units.
    PrintPlan plan = correctedPagesPlan(PlanDocument::open(job.selectedPagesFile), job.scale.across,
                                        job.scale.down, paper.width * 72.0, paper.height * 72.0,
                                        job.printableLeft * 72.0, job.printableTop * 72.0);
    composePrintPlan(plan, outPath);
}

} // namespace

ActivityLogger defaultActivityLogger() {
    // The arguments are moved into the API call; the returned task is what sendRecord awaits.
    return [](QString action, QString documentId, JsonFields details) -> QCoro::Task<> {
        return ApiService::logAction(std::move(action), std::move(documentId), std::move(details));
    };
}

QCoro::Task<PrintResult> printSinglePage(SinglePagePrint job, ActivityLogger logger, PrintService* service) {
    PrintResult result;
    // C++ keeps no stack trace; the failing step stands in for it.
    QString step = QStringLiteral("starting");
    try {
        consoleLine(QStringLiteral("Starting real print: printer=") + job.printerName +
                    QStringLiteral(", paper=") + job.paperSize + QStringLiteral(", copies=") +
                    QString::number(job.copies));
        PrintService* printers = serviceOrDefault(service);

        step = QStringLiteral("createCroppedPdf");
        auto cropping = createCroppedPdfAsync(job.pdfFile, job.isLandscape, job.selectionWidth,
                                              job.selectionHeight, job.documentsDir);
        result.croppedFile = co_await cropping;
        consoleLine(QStringLiteral("Cropped PDF path: ") + result.croppedFile);
        // If the cropping step returns a path with no file behind it, the job stops with a
        // message, sent stays false and no printer call is made.
        if (!QFileInfo::exists(result.croppedFile)) {
            consoleLine(QStringLiteral("ERROR: Cropped PDF not found"));
            result.message = QCoreApplication::translate("vl::Message", "Cropped document not found!");
            co_return result;
        }

        step = QStringLiteral("placeOnPaper");
        SheetAdjustment adjustment;
        // The shift and printable offsets are converted from inches to points; the correction
        // factors are ratios and are passed unchanged.
        adjustment.shiftX = job.shiftX * 72.0;
        adjustment.shiftY = job.shiftY * 72.0;
        adjustment.correctionX = job.scale.across;
        adjustment.correctionY = job.scale.down;
        adjustment.printableX = job.printableLeft * 72.0;
        adjustment.printableY = job.printableTop * 72.0;
        // The paper size goes in as points at 72 per inch, in the orientation the job carries.
        auto placing = placeOnPaperAsync(result.croppedFile, job.paperWidth * 72.0, job.paperHeight * 72.0,
                                         job.isLandscape, job.documentsDir, adjustment);
        result.paperFile = co_await placing;
        consoleLine(QStringLiteral("Paper PDF path: ") + result.paperFile);

        step = QStringLiteral("getPdfInfo");
        auto reading = getPdfInfo(result.paperFile);
        const PageInfo info = co_await reading;
        consoleLine(QStringLiteral("PDF to print: ") + formatReal(info.width) + QStringLiteral(" x ") +
                    formatReal(info.height) + QStringLiteral(" inches"));

        step = QStringLiteral("readWindowsCapabilities");
        auto querying = printers->readWindowsCapabilities(job.printerName);
        const std::optional<PrinterCapabilities> capabilities = co_await querying;
        // Always the portrait size of the chosen paper, as the sheet is.
        const double w = job.isLandscape ? job.paperHeight : job.paperWidth;
        const double h = job.isLandscape ? job.paperWidth : job.paperHeight;
        const QList<PrintOption> options = paperOptions(capabilities, job.paperSize, w, h);

        step = QStringLiteral("printPdf");
        auto printing = printers->printPdf(job.printerName, result.paperFile, job.copies, options);
        co_await printing;
        // sent is set as soon as the print call returns, so a later logging problem cannot clear
        // it.
        result.sent = true;

        step = QStringLiteral("logAction");
        JsonFields details{
            {QStringLiteral("printer"), job.printerName},   {QStringLiteral("paper_size"), job.paperSize},
            {QStringLiteral("width"), job.selectionWidth},  {QStringLiteral("height"), job.selectionHeight},
            {QStringLiteral("landscape"), job.isLandscape}, {QStringLiteral("copies"), job.copies}};
        auto recording = sendRecord(logger, QStringLiteral("PRINT_SINGLE"), job.documentId, details);
        co_await recording;
        result.message = QCoreApplication::translate("vl::Message", "Print job sent!");
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("ERROR during printing: ") + failureText(e));
        consoleLine(QStringLiteral("StackTrace: at ") + step);
        result.message = QCoreApplication::translate("vl::Message", "Error during printing: ") + shownFailureText(e);
    }
    co_return result;
}

QCoro::Task<PrintResult> printSelectedPages(MultiplePagesPrint job, ActivityLogger logger,
                                            PrintService* service) {
    PrintResult result;
    try {
        PrintService* printers = serviceOrDefault(service);
        auto querying = printers->readWindowsCapabilities(job.printerName);
        const std::optional<PrinterCapabilities> capabilities = co_await querying;
        // An unknown paper name falls back to Letter's size for the id lookup, while the console
        // line and the activity record keep the name as given.
        const PaperSize paper =
            findPaperSize(job.paperSize).value_or(*findPaperSize(QStringLiteral("Letter")));
        const QList<PrintOption> options =
            paperOptions(capabilities, job.paperSize, paper.width, paper.height);

        // A corrected copy goes to the printer; the preview's file stays as it is.
        QString file = job.selectedPagesFile;
        // With no correction the preview's own file is sent, and paperFile stays empty.
        if (!job.scale.isNone()) {
            // The copy sits next to the selected-pages file with a prefix, for example sel.pdf
            // becomes corrected_sel.pdf in the same folder.
            file = QDir(QFileInfo(job.selectedPagesFile).absolutePath())
                       .filePath(QStringLiteral("corrected_") + QFileInfo(job.selectedPagesFile).fileName());
            // The lambda captures copies of job, paper and file, so the worker thread reads
            // nothing from the coroutine's frame.
            auto work = [job, paper, file] { composeCorrectedPages(job, paper, file); };
            auto composing = runOffThread(std::move(work));
            co_await composing;
            result.paperFile = file;
        }
        // This job always asks for a single copy.
        auto printing = printers->printPdf(job.printerName, file, 1, options);
        // The failure is held rather than left to propagate, so the corrected copy is removed
        // whether printing succeeded or not. It is then rethrown into the outer catch.
        std::exception_ptr failure;
        try {
            co_await printing;
        } catch (...) {
            failure = std::current_exception();
        }
        // The print system has its own copy once the job is accepted.
        if (file != job.selectedPagesFile) QFile::remove(file);
        if (failure) std::rethrow_exception(failure);
        result.sent = true;

        JsonFields details{{QStringLiteral("printer"), job.printerName},
                           {QStringLiteral("paper_size"), job.paperSize},
                           {QStringLiteral("from_page"), job.fromPage},
                           {QStringLiteral("to_page"), job.toPage}};
        auto recording = sendRecord(logger, QStringLiteral("PRINT_MULTIPLE"), job.documentId, details);
        co_await recording;
        result.message = QCoreApplication::translate("vl::Message", "Print job sent!");
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Error during printing: ") + failureText(e));
        result.message = QCoreApplication::translate("vl::Message", "Error during printing: ") + shownFailureText(e);
    }
    co_return result;
}

namespace {

void composeTiles(const TiledPrint& job, const QString& outPath, bool forThePrinter) {
    // A saved file is for printing elsewhere: no printer's correction in it.
    const ScaleCorrection correction =
        forThePrinter ? ScaleCorrection{job.scale.across, job.scale.down} : ScaleCorrection{};
    // job.page is 1-based and the plan takes a zero-based page index, so page 1 becomes 0.
    PrintPlan plan = tiledJobPlan(PlanDocument::open(job.sourceFile), job.page - 1, job.layout, job.layers,
                                  correction);
    composePrintPlan(plan, outPath);
}


} // namespace

QCoro::Task<PrintResult> printTiles(TiledPrint job, ActivityLogger logger, PrintService* service) {
    PrintResult result;
    QString file;
    try {
        // Checked before anything is composed or named, so a rejected job leaves no file behind.
        if (job.copies < 1) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The number of copies must be at least 1")});
        PrintService* printers = serviceOrDefault(service);
        consoleLine(QStringLiteral("Starting tiled print: printer=") + job.printerName +
                    QStringLiteral(", paper=") + job.paperSize + QStringLiteral(", sheets=") +
                    QString::number(job.layout.enabledCount()));
        // A run that quits mid-job leaves it behind; the start-up sweep knows the name.
        file = QDir(job.documentsDir)
                   .filePath(QLatin1String(kTilesPrefix) +
                             QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".pdf"));
        // The job and path are captured by copy for the worker thread; true keeps the printer's
        // scale correction in the composed sheets.
        auto work = [job, file] { composeTiles(job, file, true); };
        auto composing = runOffThread(std::move(work));
        co_await composing;
        result.paperFile = file;

        auto querying = printers->readWindowsCapabilities(job.printerName);
        const std::optional<PrinterCapabilities> capabilities = co_await querying;
        // The layout keeps the paper size in points; dividing by 72 gives the inches the paper-id
        // lookup expects.
        const double w = job.layout.paperWidth / 72.0, h = job.layout.paperHeight / 72.0;
        const QList<PrintOption> options = paperOptions(capabilities, job.paperSize, w, h);
        auto printing = printers->printPdf(job.printerName, file, job.copies, options);
        co_await printing;
        result.sent = true;

        // The overlap is recorded in inches, converted from the layout's points.
        JsonFields details{{QStringLiteral("printer"), job.printerName},
                           {QStringLiteral("paper_size"), job.paperSize},
                           {QStringLiteral("page"), job.page},
                           {QStringLiteral("sheets"), job.layout.enabledCount()},
                           {QStringLiteral("overlap"), job.layout.overlap / 72.0},
                           {QStringLiteral("landscape"), job.layout.landscape}};
        auto recording = sendRecord(logger, QStringLiteral("PRINT_TILED"), job.documentId, details);
        co_await recording;
        result.message = QCoreApplication::translate("vl::Message", "Print job sent!");
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Error during printing: ") + failureText(e));
        result.message = QCoreApplication::translate("vl::Message", "Error during printing: ") + shownFailureText(e);
    }
    // The print system has its own copy once the job is accepted.
    if (!file.isEmpty()) QFile::remove(file);
    co_return result;
}

QCoro::Task<void> saveTilesPdf(TiledPrint job, QString outPath) {
    // false leaves the printer's correction out of the saved file. Nothing catches here, so a
    // composing failure reaches whoever awaits the task.
    auto work = [job, outPath] { composeTiles(job, outPath, false); };
    auto task = runOffThread(std::move(work));
    co_await task;
}

} // namespace vl
