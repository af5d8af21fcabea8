/*
 * Drives the tiled print screen: one page of a PDF is split over a grid of sheets, previewed with
 * the sheets drawn on it, and printed or saved as PDF. The constructor reads the page size off the
 * UI thread, then composes a coarse and then a sharp picture of the page. Each change of paper,
 * orientation, overlap, margins, region or picture calls _relayout(), which runs the layout on a
 * one-thread pool and applies only the newest result. A shared request counter and a shared open
 * flag let queued work drop out once it has been superseded or the page is destroyed. redraw()
 * writes _state into the widgets and decides whether Print and Save may be used.
 */
#include "ui/print_tiled/print_tiled_page.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/number_format.h"
#include "core/common/run_off_thread.h"
#include "core/pdf/decode_limit.h"
#include "core/pdf/page_pictures.h"
#include "core/pdf/print_plan.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/print_area_selection.h"
#include "core/printing/print_jobs.h"
#include "core/printing/tiled_job.h"
#include "core/utils/path_utils.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"
#include "ui/components/primary_button.h"
#include "ui/components/secondary_button.h"
#include "core/printing/printer_settings.h"
#include "ui/components/print/paper_printer_options.h"
#include "ui/components/print/scale_check.h"
#include "ui/components/print/print_screen_parts.h"
#include "ui/components/print/printer_choice.h"
#include "ui/print_tiled/tile_preview_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QVBoxLayout>

namespace vl {

namespace {

const QColor kErrorRed = QColor::fromRgba(0xFFF44336);

struct PageRead {
    double width = 0, height = 0;
};

// Opens the file and reads the size of `page` (counted from 1, hence page - 1) in points. It runs
// off the UI thread; guardedPdf wraps the PDF calls, and a page over the decode bound throws
// before its size is read.
PageRead readShownSize(const QString& file, int page) {
    std::shared_ptr<PlanDocument> doc = PlanDocument::open(file);
    const PageGeometry g = guardedPdf([&] {
        // A page that unpacks beyond the bound never reaches the renderer.
        checkPageDecodedSize(doc->page(page - 1));
        return pageGeometry(doc->page(page - 1));
    });
    return {g.widthPoints(), g.heightPoints()};
}

// Converts points to the unit at 72 points per inch, so an 18-point margin is 0.25 in. The order
// is left, top, right, bottom, then the unit symbol.
QString marginsText(const PrintableMargins& m, LengthUnit unit) {
    auto n = [unit](double points) { return formatLengthNumber(points / 72.0, unit); };
    return QStringLiteral("%1, %2, %3, %4 %5").arg(n(m.left), n(m.top), n(m.right), n(m.bottom), unitSymbol(unit));
}

} // namespace

// Page numbers below 1 become 1. The layout pool has one thread, so two layouts never run at once.
PrintTiledPage::PrintTiledPage(QString file, QString documentId, int page, PrintLayers layers, QWidget* parent)
    : QWidget(parent), _documentId(std::move(documentId)), _layers(std::move(layers)) {
    setObjectName(QStringLiteral("printTiledPage"));
    _layoutPool = new QThreadPool(this);
    _layoutPool->setMaxThreadCount(1);
    _state.pdfFile = std::move(file);
    _state.page = std::max(1, page);
    _state.unit = preferredLengthUnit();
    buildUi();
    // Redraws before loading, so the loading message and disabled buttons show until the size
    // arrives.
    redraw();
    _load();
    _options.printers()->setPaper(_state.paper);
    _options.printers()->load();
}

// Tells work still queued that the screen is gone. The compose and sharpen tasks check _open, and
// a waiting layout finds the shared counter no longer holds its request.
PrintTiledPage::~PrintTiledPage() {
    _open->store(false);
    _latestLayout->store(0);
}

// When the page is on top of the navigation stack, popping it returns to the page below; otherwise
// the widget closes directly.
void PrintTiledPage::close() {
    if (auto* stack = NavigationStack::of(this); stack && stack->currentPage() == this) stack->pop();
    else QWidget::close();
}

void PrintTiledPage::buildUi() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* previewHolder = new QWidget;
    previewHolder->setObjectName(QStringLiteral("previewArea"));
    auto* holderLayout = new QVBoxLayout(previewHolder);
    holderLayout->setContentsMargins(12, 12, 12, 12);
    _preview = new TilePreviewView;
    holderLayout->addWidget(_preview, 1);
    _previewMessage = AppText::body(QString(), styled(AppStyles::primaryColor()));
    _previewMessage->setObjectName(QStringLiteral("previewMessage"));
    _previewMessage->setAlignment(Qt::AlignCenter);
    _previewMessage->setWordWrap(true);
    holderLayout->addWidget(_previewMessage);
    // A click switches one sheet on or off; a drag chooses a region of the page.
    connect(_preview, &TilePreviewView::sheetClicked, this, &PrintTiledPage::_onSheetClicked);
    connect(_preview, &TilePreviewView::regionDragged, this, &PrintTiledPage::_onRegionDragged);
    row->addWidget(previewHolder, 1);

    _panel = new PrintSidePanel;
    connect(_panel, &PrintSidePanel::closeRequested, this, &PrintTiledPage::close);
    row->addWidget(_panel);

    QVBoxLayout* column = nullptr;
    QWidget* content = makeOptionsCard(column);

    // Three orientations: index 0 is Auto, 1 Portrait, 2 Landscape. Copies start at 1.
    _options = PaperPrinterOptions({tr("Auto"), tr("Portrait"), tr("Landscape")}, 1,
                                   {PdfWriters::LeftOut, QStringLiteral("Printer margins unknown: ")});
    _options.addPaperRows(column);
    // Unknown paper names are ignored; otherwise the grid is laid out again and the printer list
    // is told the paper.
    connect(_options.paper(), &QComboBox::textActivated, this, [this](const QString& name) {
        if (!findPaperSize(name)) return;
        _state.paper = name;
        _relayout();
        _options.printers()->setPaper(name);
    });
    connect(_options.orientation(), &QComboBox::activated, this, [this](int index) {
        _state.orientation = index == 1 ? TileOrientation::Portrait
                             : index == 2 ? TileOrientation::Landscape
                                          : TileOrientation::Auto;
        _relayout();
    });
    _overlapLabel = AppText::body(tr("Overlap (%1)").arg(unitLabel(_state.unit)));
    _overlapLabel->setObjectName(QStringLiteral("overlapLabel"));
    addItem(column, _overlapLabel, 8);
    _overlapField = makeNumberField(QStringLiteral("overlapField"));
    _overlapField->setText(initialLengthText(_state.overlapInches, _state.unit));
    // textEdited fires only on user typing, so the setText above does not run the handler.
    connect(_overlapField, &QLineEdit::textEdited, this, &PrintTiledPage::_onOverlapEdited);
    addItem(column, _overlapField);
    _marginsLine = AppText::caption(QString());
    _marginsLine->setObjectName(QStringLiteral("marginsLine"));
    _marginsLine->setWordWrap(true);
    addItem(column, _marginsLine, 4);

    _options.addPrinterRows(column);
    connect(_options.copies(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto n = parseWholeNumberText(text)) _state.copies = *n;
        redraw();
    });
    PrinterChoice* printers = _options.printers();
    // A fresh list and a new choice both copy the printers into _state and redraw. Changing the
    // printer does not by itself lay out again; only the margins it reports do.
    auto takePrinter = [this, printers] {
        _state.printers = printers->printers();
        _state.selectedPrinter = printers->selected();
        redraw();
    };
    connect(printers, &PrinterChoice::loaded, this, takePrinter);
    connect(printers, &PrinterChoice::chosen, this, takePrinter);
    // Margins, or their absence, change the usable part of every sheet, so the grid is laid out
    // again.
    connect(printers, &PrinterChoice::marginsRead, this, [this](std::optional<PrintableMargins> margins) {
        _state.printerMargins = margins;
        _relayout();
    });

    addItem(column, AppText::h3(tr("Sheets")), 18);
    addItem(column, makeDivider());
    _sheetsLine = AppText::body(QString(), styled(AppStyles::primaryColor(), 600));
    _sheetsLine->setObjectName(QStringLiteral("sheetsLine"));
    addItem(column, _sheetsLine, 8);
    // Information ("5 x 5 sheets, portrait") in the panel's own colour; only an error is red.
    _noteLine = AppText::caption(QString(), styled(AppStyles::primaryColor()));
    _noteLine->setObjectName(QStringLiteral("tilesNote"));
    _noteLine->setWordWrap(true);
    addItem(column, _noteLine);
    if (QLabel* layers = makeLayersLine(_layers)) addItem(column, layers, 8);
    auto* hint = AppText::caption(
        tr("Click a sheet to switch it on or off. Drag on the page to print one part only."));
    hint->setWordWrap(true);
    addItem(column, hint, 4);
    // Drops the region and every hand switch, then lays out the whole page.
    _wholePageButton = new SecondaryButton(tr("Whole page"), [this] {
        _state.region.reset();
        _state.switched.clear();
        _relayout();
    }, true, false);
    _wholePageButton->setObjectName(QStringLiteral("wholePageButton"));
    column->addSpacing(6);
    column->addWidget(_wholePageButton, 0, Qt::AlignLeft);

    addItem(column, makeDivider(), 18);
    _printButton = new PrimaryButton(tr("Print"), [this] { _print(); }, false, false, printIcon());
    _printButton->setObjectName(QStringLiteral("printButton"));
    column->addSpacing(12);
    column->addWidget(_printButton, 0, Qt::AlignHCenter);
    _saveButton = new SecondaryButton(tr("Save as PDF..."), [this] {
        QPointer<PrintTiledPage> self(this);
        savePdfChooser()(this, [self](QString path) {
            if (self && !path.isEmpty()) self->_save(path);
        });
    }, false, false);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    column->addSpacing(8);
    column->addWidget(_saveButton, 0, Qt::AlignHCenter);

    _panel->cardLayout()->addWidget(makeCardScrollArea(content));
    const QList<QWidget*> order{_options.paper(),  _options.orientation(),          _overlapField,
                                _options.copies(), _options.printers()->dropdown(), _options.scale(),
                                _wholePageButton,  _printButton,                    _saveButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Gives tile geometry in points: inches times 72, so Letter 8.5 x 11 in becomes 612 x 792. An
// unknown paper name falls back to Letter, and unknown printer margins use
// kDefaultPrintableMargins.
TileOptions PrintTiledPage::options() const {
    const PaperSize paper = findPaperSize(_state.paper).value_or(*findPaperSize(QStringLiteral("Letter")));
    TileOptions o;
    o.paperWidth = paper.width * 72.0;
    o.paperHeight = paper.height * 72.0;
    o.orientation = _state.orientation;
    o.overlap = _state.overlapInches * 72.0;
    o.margins = _state.printerMargins.value_or(kDefaultPrintableMargins);
    o.region = _state.region;
    return o;
}

// While loading or after a read error, this only redraws. Otherwise it publishes a new request
// number to the shared counter before starting, so any older layout still waiting is dropped;
// layoutPending keeps Print and Save off until the result is applied.
void PrintTiledPage::_relayout() {
    if (_state.isLoading || _state.error) return redraw();
    // While the preview is drawn the ink is not known: every sheet starts on.
    const QImage image = _state.isRendering ? QImage() : _preview->image();
    const quint64 request = ++_layoutRequest;
    _latestLayout->store(request);
    _state.layoutPending = true;
    redraw();
    _layOut(request, options(), image, _state.switched);
}

// Runs relayTiledJob on the layout pool with its own copies of the inputs. The result is applied
// only if the screen still exists and `request` is still the newest. A stale result leaves
// layoutPending set, and the newer request clears it.
QCoro::Task<void> PrintTiledPage::_layOut(quint64 request, TileOptions options, QImage image,
                                          std::map<QString, bool> byHand) {
    struct Outcome {
        bool skipped = false;
        TiledRelayout relaid;
        std::optional<QString> error;
    };
    QPointer<PrintTiledPage> self(this);
    // The counter is captured through a shared pointer, so the check stays valid even if the page
    // is destroyed meanwhile. The current grid goes along as `previous`.
    auto work = [latest = _latestLayout, request, w = _state.pageWidth, h = _state.pageHeight, options,
                 image, byHand, previous = _state.layout] {
        Outcome out;
        // A newer change came while this one waited: its grid would never be shown.
        if (latest->load() != request) {
            out.skipped = true;
            return out;
        }
        try {
            out.relaid = relayTiledJob(w, h, options, image, byHand, previous);
        } catch (const std::exception& e) {
            // An exception becomes a message, and the grid on screen stays as it was.
            out.error = shownFailureMessage(e);
        }
        return out;
    };
    auto task = runOffThread(_layoutPool, std::move(work));
    Outcome out = co_await task;
    if (!self || request != _layoutRequest || out.skipped) co_return;
    _state.layoutPending = false;
    if (out.error) {
        _state.layoutError = out.error;
    } else {
        // relayTiledJob reports when the hand switches were not kept; they are then cleared here
        // too, and the user is told.
        if (out.relaid.handCleared) {
            _state.switched.clear();
            showMessage(this, tr("The sheets were laid out again: sheets switched on or off by hand "
                                 "are back as they started."));
        }
        _state.layout = std::move(out.relaid.laid.layout);
        _state.ink = std::move(out.relaid.laid.ink);
        // A bad overlap in the field stays an error until it is corrected,
        // whatever else lays the sheets out again meanwhile.
        _state.layoutError = _state.overlapError;
    }
    redraw();
    // layoutApplied fires after every applied layout. previewReady fires once, after the first
    // layout made once rendering has finished.
    emit layoutApplied();
    if (!_state.isRendering && !_previewAnnounced) {
        _previewAnnounced = true;
        emit previewReady();
    }
}

void PrintTiledPage::redraw() {
    // Maps the orientation back to its dropdown index: Portrait 1, Landscape 2, Auto 0.
    _options.showChoices(_state.paper,
                         _state.orientation == TileOrientation::Portrait    ? 1
                         : _state.orientation == TileOrientation::Landscape ? 2
                                                                            : 0,
                         _state.selectedPrinter, _state.unit);
    const PrintableMargins m = _state.printerMargins.value_or(kDefaultPrintableMargins);
    // With unknown margins, the default left margin is shown as applying on each side.
    _marginsLine->setText(
        _state.printerMargins
            ? tr("Printer margins: ") + marginsText(m, _state.unit)
            : tr("Printer margins: %1 on each side (the printer does not say)")
                  .arg(formatLength(m.left / 72.0, _state.unit)));

    // Counts and the grid are shown only when the page was read and neither a read error nor a
    // layout error is set.
    const bool ready = !_state.isLoading && !_state.error && !_state.layoutError;
    const int chosen = ready ? _state.layout.enabledCount() : 0;
    if (_state.error) {
        _previewMessage->setText(tr("The page could not be read: ") + *_state.error);
        _previewMessage->setStyleSheet(QStringLiteral("color: #F44336;"));
    } else if (_state.isLoading || _state.isRendering) {
        // Once the coarse picture is on screen, only the ink search remains to mention.
        _previewMessage->setText(_state.hasCoarsePreview
                                     ? tr("Finding empty sheets...")
                                     : tr("Preparing the preview and finding empty sheets..."));
    } else {
        _previewMessage->setText(QString());
    }
    _previewMessage->setVisible(!_previewMessage->text().isEmpty());
    // For example "Sheets to print: 7 of 9".
    _sheetsLine->setText(ready ? tr("Sheets to print: %1 of %2")
                                     .arg(chosen)
                                     .arg(_state.layout.sheets.size())
                               : tr("Sheets to print: -"));
    // A layout error wins; otherwise a one-sheet note, or rows x columns and orientation, such as
    // "3 x 2 sheets, portrait".
    QString note;
    if (_state.layoutError) note = *_state.layoutError;
    else if (ready && _state.layout.fitsOneSheet())
        note = _state.region ? tr("The region fits on one sheet: it prints as one.")
                             : tr("The page fits on one sheet: it prints as one.");
    else if (ready)
        note = tr("%1 x %2 sheets, %3").arg(_state.layout.rows).arg(_state.layout.columns)
                   .arg(_state.layout.landscape ? tr("landscape") : tr("portrait"));
    _noteLine->setText(note);
    _noteLine->setStyleSheet(_state.layoutError ? QStringLiteral("color: #F44336;") : QString());
    _wholePageButton->setVisible(_state.region.has_value());
    // A grid reaches the preview only when ready, so after an error the last grid passed in stays
    // drawn.
    if (ready) _preview->setLayout(_state.layout);

    const bool busy = _state.isPrinting || _state.isSaving;
    // Only the grid of the current choices may be sent.
    const bool canSend = ready && !_state.isRendering && !_state.layoutPending && chosen > 0 && !busy;
    _printButton->setLabel(_state.isPrinting ? tr("Printing...") : tr("Print"));
    _printButton->setEnabledState(canSend && _state.selectedPrinter.has_value());
    _saveButton->setLabel(_state.isSaving ? tr("Saving...") : tr("Save as PDF..."));
    // Saving needs no printer, so it depends on canSend alone.
    _saveButton->setEnabledState(canSend);
}

// Three steps, each off the UI thread and each followed by a check that the screen still exists.
// First it reads the page size and lays out a first grid with no picture. Then it composes the
// page with the layers and draws it coarse. Finally it draws it sharp and lays out again with that
// picture so empty sheets are found. A failed size read sets the error; a failed composition only
// leaves the picture out.
QCoro::Task<void> PrintTiledPage::_load() {
    QPointer<PrintTiledPage> self(this);
    const QString file = _state.pdfFile;
    const int page = _state.page;
    try {
        auto reading = [file, page] { return readShownSize(file, page); };
        auto readTask = runOffThread(std::move(reading));
        const PageRead size = co_await readTask;
        if (!self) co_return;
        _state.pageWidth = size.width;
        _state.pageHeight = size.height;
        _state.isLoading = false;
        _preview->setPageSize(size.width, size.height);
        _relayout();

        // The preview and the empty sheets follow the chosen layers: the page
        // is composed as it prints once, drawn coarse at once, then sharp.
        struct Coarse {
            std::shared_ptr<PrintedPagePictures> printed;
            QImage image;
        };
        auto composing = [file, page, layers = _layers, open = _open] {
            Coarse coarse;
            // Skips the work if the screen closed while this task waited in the pool.
            if (!*open) return coarse;
            try {
                coarse.printed = PrintedPagePictures::compose(file, page - 1, layers);
                coarse.image = coarse.printed->draw(kTileCoarseLongSide);
            } catch (const std::exception&) {
                // No picture: every sheet starts on, as for a blank rendering.
            }
            return coarse;
        };
        auto composeTask = runOffThread(pagePicturePool(), std::move(composing));
        const Coarse coarse = co_await composeTask;
        if (!self) co_return;
        // A null coarse image leaves the longer preparing message in place.
        if (!coarse.image.isNull()) {
            _preview->setImage(coarse.image);
            _state.hasCoarsePreview = true;
            redraw();
        }
        auto sharpening = [printed = coarse.printed, open = _open] {
            // Returns an empty image when nothing was composed or the screen has closed.
            return printed && *open ? printed->draw(kTileInkLongSide, PagePictures::Edges::Hard) : QImage();
        };
        auto sharpTask = runOffThread(pagePicturePool(), std::move(sharpening));
        const QImage image = co_await sharpTask;
        if (!self) co_return;
        _preview->setImage(image);
        _state.isRendering = false;
        // previewReady follows once the sheets are laid out with their ink.
        _relayout();
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Error reading the page: ") + failureText(e));
        if (!self) co_return;
        _state.error = shownFailureMessage(e);
        _state.isLoading = false;
        _state.isRendering = false;
        redraw();
    }
}

// Takes the limit from kMaxTileOverlap in points. A value that does not parse, or lies outside 0
// to the limit, sets both errors and keeps the last good overlap. A valid value clears the overlap
// error and lays out again, and that layout's result then clears layoutError.
void PrintTiledPage::_onOverlapEdited(const QString& text) {
    const double maxInches = kMaxTileOverlap / 72.0;
    std::optional<double> v = parseLengthText(text, _state.unit);
    // 5.08 cm is the 2 in limit even where the division rounds a hair above it.
    if (v && *v > maxInches && *v < maxInches + 1e-9) v = maxInches;
    // Empty or unparsable text counts as out of range.
    if (!v || *v < 0 || *v > maxInches) {
        _state.overlapError = _state.unit == LengthUnit::Inches
                                  ? tr("The overlap must be between 0 and 2 inches")
                                  : tr("The overlap must be between 0 and %1")
                                        .arg(formatLength(maxInches, _state.unit));
        _state.layoutError = _state.overlapError;
        return redraw();
    }
    _state.overlapError.reset();
    _state.overlapInches = *v;
    _relayout();
}

void PrintTiledPage::_onSheetClicked(int index) {
    // A click on a grid that is about to be replaced would switch a part of
    // the page the customer no longer sees there.
    if (_state.layoutPending || index < 0 || size_t(index) >= _state.layout.sheets.size() || _state.isPrinting)
        return;
    // A hand choice wins over the ink (as layTiledJob applies it): switching
    // one sheet needs no new layout.
    TileSheet& s = _state.layout.sheets[size_t(index)];
    s.enabled = !s.enabled;
    // Recorded by label and passed to each later layout as byHand.
    _state.switched[s.label] = s.enabled;
    redraw();
}

void PrintTiledPage::_onRegionDragged(PlanRect region) {
    // Tiny drags are slips, not regions.
    if (region.width < 36 || region.height < 36) return;
    // A new region starts with no hand switches.
    _state.region = region;
    _state.switched.clear();
    _relayout();
}

// Refuses without a printer, while printing, with a layout error or a pending layout, and with
// fewer than 1 copy. Otherwise it copies the choices into a TiledPrint, awaits printTiles, and
// reports the result where it can.
QCoro::Task<void> PrintTiledPage::_print() {
    if (!_state.selectedPrinter || _state.isPrinting || _state.layoutError || _state.layoutPending) co_return;
    if (_state.copies < 1) {
        showMessage(this, tr("Please enter 1 or more copies."));
        co_return;
    }
    QPointer<PrintTiledPage> self(this);
    QPointer<QWidget> window(this->window());
    TiledPrint job;
    job.sourceFile = _state.pdfFile;
    job.page = _state.page;
    job.documentId = _documentId;
    job.printerName = _state.selectedPrinter->name;
    job.paperSize = _state.paper;
    job.layout = _state.layout;
    job.copies = _state.copies;
    job.documentsDir = getAppDocumentsDirectory();
    job.scale = PrinterSettings::scaleCorrection(job.printerName);
    job.layers = _layers;
    _state.isPrinting = true;
    redraw();
    QString outcome;
    try {
        auto printing = printTiles(job);
        const PrintResult result = co_await printing;
        outcome = result.message;
    } catch (const std::exception& e) {
        outcome = tr("Error during printing: ") + shownFailureText(e);
    }
    // Messages go to this screen if it still exists, else to its window, else nowhere.
    QWidget* where = self ? static_cast<QWidget*>(self.data()) : window.data();
    if (where && !outcome.isEmpty()) showMessage(where, outcome);
    if (self) {
        _state.isPrinting = false;
        redraw();
    }
}

// Refuses while saving, loading, with a layout error or a pending layout. The success message
// counts the enabled sheets through countedText, which picks the plural form for the count.
QCoro::Task<void> PrintTiledPage::_save(QString path) {
    if (_state.isSaving || _state.layoutError || _state.isLoading || _state.layoutPending) co_return;
    QPointer<PrintTiledPage> self(this);
    QPointer<QWidget> window(this->window());
    TiledPrint job;
    job.sourceFile = _state.pdfFile;
    job.page = _state.page;
    job.layout = _state.layout;
    job.layers = _layers;
    _state.isSaving = true;
    redraw();
    QString outcome;
    bool ok = false;
    try {
        auto saving = saveTilesPdf(job, path);
        co_await saving;
        ok = true;
        outcome = countedText("vl::PrintTiledPage", QT_TRANSLATE_N_NOOP("vl::PrintTiledPage", "Saved %1 sheets to %2"),
                              "Saved %1 sheets to %2", job.layout.enabledCount(), QLocale::c())
                      .arg(path);
    } catch (const std::exception& e) {
        outcome = tr("Could not save the sheets: ") + shownFailureText(e);
    }
    QWidget* where = self ? static_cast<QWidget*>(self.data()) : window.data();
    if (where) showMessage(where, outcome);
    if (self) {
        _state.isSaving = false;
        redraw();
        emit saveFinished(ok);
    }
}

} // namespace vl
