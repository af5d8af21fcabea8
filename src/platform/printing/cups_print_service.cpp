/*
 * Talks to the CUPS server through libcups to list printers, read each printer's media list, find
 * a paper's unprintable margins and submit a PDF job. Each server call opens its own Dests list,
 * which is freed on scope exit. query and submitJob share the service's MediaNames: query records,
 * per printer, the CUPS media name of each Windows paper id, and submitJob looks the first
 * option's id up there, querying the printer again when the id is missing. The coroutine forms
 * copy their arguments, and for query and submitJob the shared_ptr to MediaNames, into work handed
 * to runOffThread.
 */
#include "platform/printing/cups_print_service.h"

#include "core/common/app_exception.h"
#include "core/common/run_off_thread.h"

#include <QFileInfo>
#include <QPageSize>
#include <QSizeF>

#include <cmath>

#include <cups/cups.h>

namespace vl {
namespace {

// Meaningful only right after the failing CUPS call it describes.
QString cupsError() {
    return QString::fromUtf8(cupsLastErrorString());
}

// The destinations of the server, freed on scope exit.
struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    // Copying is deleted so that the list is freed exactly once.
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;
    // With a null instance, only the queue itself matches and not one of its saved instances; the
    // result is null when nothing matches.
    cups_dest_t* find(const QByteArray& name) const {
        return cupsGetDest(name.constData(), nullptr, count, list);
    }
};

// Declared ahead because the member functions below call them before their definitions at the end
// of the file.
std::optional<PrinterCapabilities> query(CupsPrintService::MediaNames& names, const QString& printerName);
int submitJob(CupsPrintService::MediaNames& names, const QString& printerName, const QString& pdfPath,
              int copies, const QList<PrintOption>& options);

} // namespace

QList<Printer> CupsPrintService::listPrinters() {
    Dests dests;
    // An empty list is an error only when CUPS reported a real failure: statuses up to
    // IPP_STATUS_OK_EVENTS_COMPLETE are successes, and NOT_FOUND leaves an empty list.
    if (dests.count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        throw AppException(cupsError());
    QList<Printer> printers;
    // Entries with an instance are option sets of an existing queue, so only base queues are
    // listed.
    for (int i = 0; i < dests.count; ++i)
        if (!dests.list[i].instance) printers.append(Printer{QString::fromUtf8(dests.list[i].name)});
    return printers;
}

std::optional<PrinterCapabilities> CupsPrintService::queryCapabilities(const QString& printerName) {
    return query(*_media, printerName);
}

int CupsPrintService::submit(const QString& printerName, const QString& pdfPath, int copies,
                             const QList<PrintOption>& options) {
    return submitJob(*_media, printerName, pdfPath, copies, options);
}

std::optional<PrintableMargins> CupsPrintService::queryPrintableMargins(const QString& printerName,
                                                                      double widthMm, double heightMm) {
    Dests dests;
    cups_dest_t* dest = dests.find(printerName.toUtf8());
    if (!dest) return std::nullopt;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info) return std::nullopt;
    // The printer's media database (media-col-database), matched by size: its
    // media-*-margin values are the edges the printer cannot reach.
    cups_size_t size{};
    // CUPS sizes are in hundredths of a millimetre, so a 210 mm width is passed as 21000.
    const int found = cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest, info, int(std::lround(widthMm * 100)),
                                             int(std::lround(heightMm * 100)), CUPS_MEDIA_FLAGS_DEFAULT, &size);
    // size was filled by value, so the info can be freed before it is read.
    cupsFreeDestInfo(info);
    if (!found) return std::nullopt;
    // One inch is 2540 hundredths of a millimetre and 72 points; a 500 (5 mm) margin becomes 500 ×
    // 72 / 2540 ≈ 14.17 points.
    constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;
    return PrintableMargins{size.left * kPointsPerHundredthMm, size.top * kPointsPerHundredthMm,
                            size.right * kPointsPerHundredthMm, size.bottom * kPointsPerHundredthMm};
}

namespace {

std::optional<PrinterCapabilities> query(CupsPrintService::MediaNames& names, const QString& printerName) {
    Dests dests;
    cups_dest_t* dest = dests.find(printerName.toUtf8());
    if (!dest) return std::nullopt;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info) return std::nullopt;
    PrinterCapabilities caps;
    QHash<int, QByteArray> media;
    // Flags 0 ask for the printer's ordinary media list.
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, 0);
    for (int i = 0; i < count; ++i) {
        cups_size_t size;
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, 0, &size)) continue;
        // For example an A4 entry of 21000 × 29700 becomes 210 × 297 mm.
        const double w = size.width / 100.0, h = size.length / 100.0; // hundredths of a millimetre
        const QPageSize pageSize(QSizeF(w, h), QPageSize::Millimeter);
        // Sizes that match no standard QPageSize come out as Custom and are skipped, so every
        // listed paper carries a Windows id.
        const int id = pageSize.windowsId();
        if (id <= 0 || pageSize.id() == QPageSize::Custom) continue; // no Windows identifier
        caps.paperSizes.append(WindowsPaperSize{id, QString::fromUtf8(size.media), w, h});
        // Several entries can share one id; all go into paperSizes, but the name map keeps the
        // first one listed.
        if (!media.contains(id)) media.insert(id, QByteArray(size.media));
    }
    cupsFreeDestInfo(info);
    // The whole map of this printer is replaced. The lock guards only the map, and the CUPS calls
    // above run outside it.
    QMutexLocker lock(&names.lock);
    names.byPrinter.insert(printerName, media);
    return caps;
}

int submitJob(CupsPrintService::MediaNames& names, const QString& printerName, const QString& pdfPath,
              int copies, const QList<PrintOption>& options) {
    // Checked before the server is contacted, so a missing file gives a translatable message.
    if (!QFileInfo(pdfPath).isFile()) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "File not found: %1"), {pdfPath}});
    const QByteArray name = printerName.toUtf8();
    // cupsPrintFile2 reports an unknown queue as a bare errno text; asking for
    // the destination first gives the server's own words for it.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) throw AppException(cupsError());
    // The destination only proves that the queue exists and is freed straight away.
    cupsFreeDests(1, dest);
    QByteArray media;
    if (!options.isEmpty()) {
        // Only the first option's paper id decides the media.
        const int id = options.first().windowsPaperSizeId;
        {
            // This lock is released before query runs, because query takes the same non-recursive
            // mutex.
            QMutexLocker lock(&names.lock);
            media = names.byPrinter.value(printerName).value(id);
        }
        if (media.isEmpty()) {
            // A miss, for example a print before any capabilities read, refreshes the map; the
            // returned capabilities are not needed.
            query(names, printerName);
            QMutexLocker lock(&names.lock);
            media = names.byPrinter.value(printerName).value(id);
        }
        // A paper this printer did not list: its standard name, which CUPS understands.
        if (media.isEmpty()) media = QPageSize(QPageSize::id(id)).key().toUtf8();
    }
    cups_option_t* opts = nullptr;
    int n = 0;
    const QByteArray copiesText = QByteArray::number(copies);
    // cupsAddOption grows the array and returns the new count, so n must be threaded through each
    // call.
    n = cupsAddOption("copies", copiesText.constData(), n, &opts);
    if (!media.isEmpty()) n = cupsAddOption("media", media.constData(), n, &opts);
    // The document is already the paper's size: never let the system shrink it.
    n = cupsAddOption("print-scaling", "none", n, &opts);
    const QByteArray file = QFileInfo(pdfPath).absoluteFilePath().toUtf8();
    // The queue shows only the file name as the job title.
    const QByteArray title = QFileInfo(pdfPath).fileName().toUtf8();
    const int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), file.constData(), title.constData(), n, opts);
    cupsFreeOptions(n, opts);
    // Job id 0 means the submission failed.
    if (job == 0) throw AppException(cupsError());
    return job;
}

} // namespace

QCoro::Task<std::optional<PrinterCapabilities>>
CupsPrintService::readWindowsCapabilities(QString printerName) {
    // The copied shared_ptr keeps MediaNames alive for the work even if the service is destroyed
    // first.
    auto work = [names = _media, printerName] { return query(*names, printerName); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<std::optional<PrintableMargins>>
CupsPrintService::readPrintableMargins(QString printerName, double widthMm, double heightMm) {
    // Uses nothing of the service, so it may outlive it.
    auto work = [printerName, widthMm, heightMm] { return queryPrintableMargins(printerName, widthMm, heightMm); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<> CupsPrintService::printPdf(QString printerName, QString pdfPath, int copies,
                                         QList<PrintOption> options) {
    // The job id that submitJob returns is discarded here.
    auto work = [names = _media, printerName, pdfPath, copies, options] {
        submitJob(*names, printerName, pdfPath, copies, options);
    };
    auto task = runOffThread(std::move(work));
    co_await task;
}

} // namespace vl
