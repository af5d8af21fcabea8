#pragma once
// The print actions of the two print screens, as routines the screens await.
// Each writes its console lines, never throws, and returns the short message
// the screen shows ("Print job sent!", "Cropped document not found!" or
// "Error during printing: ..."). The screen keeps its own busy flag and checks
// that it is still shown before showing the message.
//
//   SinglePagePrint job{.pdfFile = _pdfFile, .documentId = documentId, .printerName = printer.name,
//                       .paperSize = _selectedPaperSize, .paperWidth = _paperWidth,
//                       .paperHeight = _paperHeight, .isLandscape = _isLandscape,
//                       .selectionWidth = _selectionWidth, .selectionHeight = _selectionHeight,
//                       .copies = _copies, .documentsDir = getAppDocumentsDirectory()};
//   PrintResult r = co_await printSinglePage(job);
//
//   PrintResult r = co_await printSelectedPages({.selectedPagesFile = file, .documentId = id,
//                       .printerName = name, .paperSize = paper, .fromPage = from, .toPage = to});

#include "core/common/json_fields.h"
#include "core/pdf/print_layers.h"
#include "core/printing/print_service.h"
#include "core/printing/printer_settings.h"
#include "core/printing/tile_layout.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace vl {

// Sends one activity record. The default is ApiService::logAction.
using ActivityLogger = std::function<QCoro::Task<>(QString action, QString documentId, JsonFields details)>;
ActivityLogger defaultActivityLogger();

struct SinglePagePrint {
    QString pdfFile;    // the one-page PDF of the screen
    QString documentId; // "unknown" when there is none
    QString printerName;
    QString paperSize;       // a name of paperSizes()
    double paperWidth = 8.5; // inches, in the chosen orientation
    double paperHeight = 11.0;
    bool isLandscape = false;
    double selectionWidth = 8.5; // the printing area, inches
    double selectionHeight = 11.0;
    int copies = 1;
    QString documentsDir; // where the cropped_ and paper_ files go
    // The printer's measured correction; the activity record keeps the page's inches.
    PrinterScale scale;
    // How far the area is moved from the sheet's corner to keep it inside the
    // printable area (inches, on the sheet), and the printable area's top-left
    // corner, the fixed point of the correction.
    double shiftX = 0.0, shiftY = 0.0;
    double printableLeft = 0.0, printableTop = 0.0;
};

struct MultiplePagesPrint {
    QString selectedPagesFile; // the selected-pages document shown in the preview
    QString documentId;
    QString printerName;
    QString paperSize; // a name of paperSizes(); unknown names mean "Letter"
    int fromPage = 1;
    int toPage = 1;
    PrinterScale scale; // the printer's measured correction
    double printableLeft = 0.0, printableTop = 0.0; // its fixed point on every page, inches
};

struct TiledPrint {
    QString sourceFile; // the document
    int page = 1;       // 1-based
    QString documentId;
    QString printerName;
    QString paperSize; // a name of paperSizes(), for the record and the paper lookup
    TileLayout layout; // its enabled sheets are printed
    int copies = 1;
    QString documentsDir; // where the working "tiles_<ms>.pdf" goes (deleted once the job has it)
    // The printer's measured correction, about each sheet's printable corner;
    // printing only (a saved PDF is for printing elsewhere).
    PrinterScale scale;
    // The layers chosen in the viewer; the others' content is left off the sheets.
    PrintLayers layers;
};

struct PrintResult {
    bool sent = false;   // the job reached the print system
    QString message;     // the short message to show
    QString croppedFile; // single page: the files written, when they were
    QString paperFile;
};

// Crop, place on paper, look up the paper, print, record "PRINT_SINGLE".
// `service` null means PrintService::instance().
QCoro::Task<PrintResult> printSinglePage(SinglePagePrint job, ActivityLogger logger = defaultActivityLogger(),
                                         PrintService* service = nullptr);

// Look up the paper, print the selected pages once, record "PRINT_MULTIPLE".
QCoro::Task<PrintResult> printSelectedPages(MultiplePagesPrint job,
                                            ActivityLogger logger = defaultActivityLogger(),
                                            PrintService* service = nullptr);

// Compose the chosen sheets, look up the paper, print them as one job,
// record "PRINT_TILED".
QCoro::Task<PrintResult> printTiles(TiledPrint job, ActivityLogger logger = defaultActivityLogger(),
                                    PrintService* service = nullptr);

// The chosen sheets written to `outPath` (replaced in one step), off the UI thread.
QCoro::Task<void> saveTilesPdf(TiledPrint job, QString outPath);

} // namespace vl
