/*
 * Drives the single-page print screen: a preview of one PDF page with a draggable printing area,
 * and a side panel of paper, orientation, printer, quality, copies, unit and size controls. All
 * choices live in one PrintPreviewPageState; each handler changes that state and then calls
 * redraw(), which writes the whole state back into the widgets. Changes of paper, orientation,
 * margins or size also go through _applyKeepInside(), _clampSelectionToPaper() and _initPreview()
 * to refit the area and reload the page view. Reading the page size, printing and saving are
 * coroutines that check through a QPointer, after each await, that the screen still exists, and
 * fall back to the window for their messages.
 */
#include "ui/print_single/print_preview_page.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/number_format.h"
#include "core/pdf/pdf_compose.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/print_jobs.h"
#include "core/printing/printer_settings.h"
#include "core/utils/path_utils.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/app_text.h"
#include "ui/components/primary_button.h"
#include "ui/components/secondary_button.h"
#include "ui/components/spinner.h"
#include "ui/components/print/paper_printer_options.h"
#include "ui/components/print/print_screen_parts.h"
#include "ui/components/print/printer_choice.h"
#include "ui/components/print/scale_check.h"
#include "ui/print_single/page_selection_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoreApplication>

namespace vl {

namespace {

// Used by both the orientation warning and the margin warning, so the two captions look alike.
const QColor kWarningOrange = QColor::fromRgba(0xFFFF9800);

// This is a free function, so tr() is not available here; the class's translation context is
// passed by hand so it shares the class's translations.
QString paperLineText(double width, double height, LengthUnit unit) {
    return QCoreApplication::translate("vl::PrintPreviewPage", "Width: %1    Height: %2").arg(formatLength(width, unit), formatLength(height, unit));
}

// Adds `widget` to `column` after a gap.
} // namespace

// The unit is read from the saved preference before buildUi() so the labels are built in it; the
// fields can only be filled after buildUi(), because the QLineEdits are created there.
PrintPreviewPage::PrintPreviewPage(QString file, QString documentId, PrintLayers layers, QWidget* parent)
    : QWidget(parent), _documentId(std::move(documentId)), _layers(std::move(layers)) {
    setObjectName(QStringLiteral("printPreviewPage"));
    _state.unit = preferredLengthUnit();
    buildUi();

    // Start-up, in order.
    _state.pdfFile = std::move(file);
    // Reading the page size and listing the printers go on while the remaining
    // steps run. They are done first here because a small file can be read
    // before the reading coroutine first suspends, and its result must land on
    // a finished start.
    _state.isLoadingPrinters = true;
    // Letter in portrait is the starting paper until _applyRememberedChoices finds a remembered
    // choice for the selected printer.
    _state.area.choosePaper(QStringLiteral("Letter"));
    _state.area.chooseOrientation(false);
    _widthController->setText(initialLengthText(_state.area.selectionWidth, _state.unit));
    _heightController->setText(initialLengthText(_state.area.selectionHeight, _state.unit));
    // The filter sends FocusOut of either size field to _onSizeFieldLeft, which rewrites that
    // field from the stored area.
    _widthController->installEventFilter(this);
    _heightController->installEventFilter(this);
    // Clamps before the first redraw so the first frame never shows an area larger than the
    // starting paper.
    _clampSelectionToPaper();
    redraw();
    // The returned task is not kept; the coroutine's own QPointer check covers the page being
    // destroyed before it resumes.
    _loadPdfInfoAndPreview();
    // The printer list is given the current paper before load() starts listing.
    _options.printers()->setPaper(_state.area.selectedPaperSize);
    _options.printers()->load();
}

PrintPreviewPage::~PrintPreviewPage() {
    // However the screen goes (close button, the stack's back action, the
    // window closing), the line is written once.
    logClosing();
}

// _closeLogged makes a second call do nothing, so close() followed by destruction still writes the
// console line just once.
void PrintPreviewPage::logClosing() {
    if (_closeLogged) return;
    _closeLogged = true;
    consoleLine(QStringLiteral("Tasto back intercettato!"));
}

// When this page is on top of the navigation stack, popping it returns to the page below;
// otherwise (no stack, or another page above it) the widget is closed directly. Logging comes
// first, so the line is written even if popping destroys the page.
void PrintPreviewPage::close() {
    logClosing();
    if (auto* stack = NavigationStack::of(this); stack && stack->currentPage() == this) stack->pop();
    else QWidget::close();
}

// Creates every widget once. The widgets hold no choices of their own: redraw() fills them from
// _state, so this must run before anything that touches the member pointers it assigns, all of
// which start as null.
void PrintPreviewPage::buildUi() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Preview area: spinner until the page size is read, then the page view.
    _previewArea = new QStackedWidget;
    _previewArea->setObjectName(QStringLiteral("previewArea"));
    // Page 0 of the stack: the spinner, plus the error label that redraw() shows when the page
    // cannot be read.
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    auto* spinner = new Spinner(nullptr, 36, QColor::fromRgba(0xFF1D2A61), 3);
    spinner->setObjectName(QStringLiteral("previewSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    _previewMessage = AppText::body(QString(), styled(QColor::fromRgba(0xFFF44336)));
    _previewMessage->setObjectName(QStringLiteral("previewMessage"));
    _previewMessage->setWordWrap(true);
    _previewMessage->setAlignment(Qt::AlignCenter);
    _previewMessage->hide();
    loadingLayout->addWidget(_previewMessage);
    loadingLayout->addStretch();
    _previewArea->addWidget(loading);
    // Page 1: the page view, shown once _state.isLoading is false.
    auto* previewHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(previewHolder);
    holderLayout->setContentsMargins(12, 12, 12, 12);
    _preview = new PageSelectionView;
    holderLayout->addWidget(_preview);
    _previewArea->addWidget(previewHolder);
    // Handle drags arrive as deltas together with the view's box size, and are passed on unchanged
    // to PrintAreaSelection::dragHandle.
    connect(_preview, &PageSelectionView::handleDragged, this, &PrintPreviewPage::_onHandleDragged);
    // Stretch 1 gives the preview all the width the side panel does not take.
    row->addWidget(_previewArea, 1);

    _panel = new PrintSidePanel;
    connect(_panel, &PrintSidePanel::closeRequested, this, &PrintPreviewPage::close);
    row->addWidget(_panel);

    QVBoxLayout* column = nullptr;
    // makeOptionsCard sets `column` through the reference; every later row goes into it.
    QWidget* content = makeOptionsCard(column);

    // Two orientation entries: index 0 is portrait and 1 is landscape, matching the index == 1
    // test below and the isLandscape ? 1 : 0 in redraw().
    _options = PaperPrinterOptions({tr("Portrait"), tr("Landscape")}, _state.copies,
                                   {PdfWriters::LeftOut, QStringLiteral("Could not read the printable area: ")});
    _options.addPaperRows(column);
    connect(_options.paper(), &QComboBox::textActivated, this, &PrintPreviewPage::_onPaperChosen);
    connect(_options.orientation(), &QComboBox::activated, this, [this](int index) { _onOrientationChosen(index == 1); });
    _warning = AppText::caption(QString(), styled(kWarningOrange, 600));
    _warning->setObjectName(QStringLiteral("orientationWarning"));
    _warning->setWordWrap(true);
    addItem(column, _warning);
    _paperLine = AppText::body(QString());
    _paperLine->setObjectName(QStringLiteral("paperSizeLine"));
    addItem(column, _paperLine, 4);
    _marginWarning = AppText::caption(QString(), styled(kWarningOrange, 600));
    _marginWarning->setObjectName(QStringLiteral("marginWarning"));
    _marginWarning->setWordWrap(true);
    addItem(column, _marginWarning, 4);
    _keepInside = new QCheckBox(tr("Keep inside printable area"));
    _keepInside->setObjectName(QStringLiteral("keepInsideCheck"));
    connect(_keepInside, &QCheckBox::toggled, this, &PrintPreviewPage::_onKeepInsideToggled);
    addItem(column, _keepInside);

    // The callback adds the quality label and dropdown to the same column as the printer rows.
    _options.addPrinterRows(column, [this, column] {
        addItem(column, AppText::body(tr("Quality ")), 8);
        _qualityDropdown = makeDropdown(QStringLiteral("qualityDropdown"));
        _qualityDropdown->addItem(tr("Normal"));
        _qualityDropdown->addItem(tr("High"));
        connect(_qualityDropdown, &QComboBox::textActivated, this, &PrintPreviewPage::_onQualityChosen);
        addItem(column, _qualityDropdown);
    });
    // textEdited fires only on user typing, not on setText, so redraw() rewriting the field never
    // loops back here.
    connect(_options.copies(), &QLineEdit::textEdited, this, &PrintPreviewPage::_onCopiesTextChanged);
    connect(_options.printers(), &PrinterChoice::loaded, this, &PrintPreviewPage::_onPrintersLoaded);
    connect(_options.printers(), &PrinterChoice::chosen, this, &PrintPreviewPage::_onPrinterChosen);
    connect(_options.printers(), &PrinterChoice::marginsRead, this, &PrintPreviewPage::_onMarginsRead);

    addItem(column, AppText::h3(tr("Printing Area")), 18);
    addItem(column, makeDivider());
    addItem(column, AppText::body(tr("Units:")), 8);
    _unitsDropdown = makeUnitsDropdown(_state.unit);
    // activated carries the row index, which unitOfRow maps back to a LengthUnit.
    connect(_unitsDropdown, &QComboBox::activated, this, [this](int row) { _onUnitChosen(unitOfRow(row)); });
    addItem(column, _unitsDropdown);
    _widthLabel = AppText::body(tr("Width (%1)").arg(unitLabel(_state.unit)));
    _widthLabel->setObjectName(QStringLiteral("widthLabel"));
    addItem(column, _widthLabel, 8);
    _widthController = makeNumberField(QStringLiteral("widthField"));
    // Typing updates the area live. Because textEdited ignores setText, setFieldTextsFixed can
    // rewrite the fields without re-parsing them.
    connect(_widthController, &QLineEdit::textEdited, this, [this](const QString& t) { _onSizeTextChanged(true, t); });
    // Enter replaces the typed text with the stored value and moves focus on.
    connect(_widthController, &QLineEdit::returnPressed, this, [this] { _onSizeEditingCompleted(true); });
    addItem(column, _widthController);
    _heightLabel = AppText::body(tr("Height (%1)").arg(unitLabel(_state.unit)));
    _heightLabel->setObjectName(QStringLiteral("heightLabel"));
    addItem(column, _heightLabel, 8);
    _heightController = makeNumberField(QStringLiteral("heightField"));
    connect(_heightController, &QLineEdit::textEdited, this, [this](const QString& t) { _onSizeTextChanged(false, t); });
    connect(_heightController, &QLineEdit::returnPressed, this, [this] { _onSizeEditingCompleted(false); });
    addItem(column, _heightController);

    // The layers line is added only when makeLayersLine returns a label.
    if (QLabel* layers = makeLayersLine(_layers)) addItem(column, layers, 18);

    addItem(column, makeDivider(), 18);
    // Clicks go through _onPrintPressed, which checks the copies before starting the _print
    // coroutine.
    _printButton = new PrimaryButton(tr("Print"), [this] { _onPrintPressed(); }, false, false, printIcon());
    _printButton->setObjectName(QStringLiteral("printButton"));
    column->addSpacing(12);
    column->addWidget(_printButton, 0, Qt::AlignHCenter);
    // While a job runs the icon is a small white spinner drawn over the icon's place.
    _printSpinner = new Spinner(_printButton, 18, Qt::white, 2);
    _printSpinner->setObjectName(QStringLiteral("printingSpinner"));
    _printSpinner->hide();
    // The page as it is, true size and vector, for a copy shop.
    _savePageButton = new SecondaryButton(tr("Save page as PDF..."), [this] {
        // A QPointer is used because the chooser answers later and the screen may be gone by then;
        // an empty path saves nothing.
        QPointer<PrintPreviewPage> self(this);
        savePdfChooser()(this, [self](QString path) {
            if (self && !path.isEmpty()) self->_savePage(path);
        });
    }, true, false);
    _savePageButton->setObjectName(QStringLiteral("savePageButton"));
    column->addSpacing(8);
    column->addWidget(_savePageButton, 0, Qt::AlignHCenter);

    _scroll = makeCardScrollArea(content);
    _panel->cardLayout()->addWidget(_scroll);
    // The tab order follows the panel top to bottom.
    const QList<QWidget*> order{_options.paper(),  _options.orientation(),          _keepInside,
                                _qualityDropdown,  _options.copies(),               _options.printers()->dropdown(),
                                _options.scale(),  _unitsDropdown,                  _widthController,
                                _heightController, _printButton,                    _savePageButton};
    // Links each widget to the next: i + 1 < size stops at the last pair, so 12 widgets give 11
    // setTabOrder calls.
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

// Writes every part of _state into the widgets and is called after each change. The
// QSignalBlockers stop the programmatic setCurrentText and setChecked from running the handlers
// again.
void PrintPreviewPage::redraw() {
    const PrintAreaSelection& area = _state.area;
    // Index 0 is the spinner page and 1 is the page view.
    _previewArea->setCurrentIndex(_state.isLoading ? 0 : 1);
    _previewMessage->setVisible(_state.pdfInfoError.has_value());
    if (_state.pdfInfoError) _previewMessage->setText(*_state.pdfInfoError);
    // Orientation index 1 is landscape, as set up in buildUi.
    _options.showChoices(area.selectedPaperSize, area.isLandscape ? 1 : 0, _state.selectedPrinter, _state.unit);
    {
        const QSignalBlocker b(_qualityDropdown);
        _qualityDropdown->setCurrentText(_state.quality);
    }
    const auto warning = area.orientationMismatchWarning();
    _warning->setVisible(warning.has_value());
    _warning->setText(warning.value_or(QString()));
    _paperLine->setText(paperLineText(area.paperWidth, area.paperHeight, _state.unit));
    syncUnitsDropdown(_unitsDropdown, _state.unit);
    _widthLabel->setText(tr("Width (%1)").arg(unitLabel(_state.unit)));
    _heightLabel->setText(tr("Height (%1)").arg(unitLabel(_state.unit)));

    {
        // The area as placed on the sheet, with width and height swapped for landscape.
        const AreaOnSheet onSheet = _state.areaOnSheet();
        // No margin warning while the printer's margins are unknown.
        const auto marginText = _state.margins ? marginWarning(onSheet, _state.unit) : std::nullopt;
        _marginWarning->setVisible(marginText.has_value());
        _marginWarning->setText(marginText.value_or(QString()));
        // Offered while the margins are known and not nil, or while it is on.
        _keepInside->setVisible((_state.margins && !_state.margins->isZero()) || _state.keepInside);
        const QSignalBlocker b(_keepInside);
        _keepInside->setChecked(_state.keepInside);
        // Unprintable bands are drawn only when margins are known; an empty list clears them.
        _preview->setUnprintableBands(_state.margins ? unprintableBandsOnPage(onSheet) : QList<QRectF>{});
    }
    _printButton->setLabel(_state.isPrinting ? tr("Printing...") : tr("Print"));
    // Print needs a selected printer and no job running; _onPrintPressed checks both again.
    _printButton->setEnabledState(_state.selectedPrinter.has_value() && !_state.isPrinting);
    if (_state.isPrinting) {
        // Keep the icon's place empty and show the spinner there.
        QPixmap blank(20, 20);
        blank.fill(Qt::transparent);
        // A transparent 20x20 icon keeps the icon's width in the button, so the label does not
        // jump when the spinner appears.
        _printButton->setButtonIcon(QIcon(blank));
        _printButton->adjustSize();
        const QFontMetrics fm(_printButton->font());
        // The content is the text width plus the 20 px icon and an 8 px gap. For example, 80 px of
        // text gives 108; on a 160 px button x is (160 - 108) / 2 + 1 = 27, the left edge of the
        // centred content where the icon sits.
        const int contentWidth = fm.horizontalAdvance(_printButton->displayedText()) + 20 + 8;
        const int x = (_printButton->width() - contentWidth) / 2 + 1;
        // Centres the 18 px spinner vertically.
        _printSpinner->move(x, (_printButton->height() - 18) / 2);
        // The spinner follows the button's foreground: white stays white, and anything else takes
        // the primary colour.
        _printSpinner->setColor(_printButton->currentForeground() == QColor(Qt::white)
                                    ? QColor(Qt::white)
                                    : AppStyles::primaryColor());
        _printSpinner->show();
    } else {
        _printButton->setButtonIcon(printIcon());
        _printSpinner->hide();
    }
    _preview->setSelection(area.selectionWidth, area.selectionHeight);
}

// Runs when the printer list arrives. It clears the loading flag and applies the paper and
// orientation remembered for the selected printer.
void PrintPreviewPage::_onPrintersLoaded() {
    _state.printers = _options.printers()->printers();
    _state.selectedPrinter = _options.printers()->selected();
    _state.isLoadingPrinters = false;
    _applyRememberedChoices();
}

// Reads the page size without blocking the UI. On success it stores the page info, leaves the
// spinner page, clamps the area to the paper and loads the page view. Any exception instead leaves
// a message under the spinner. The QPointer check after the await covers the screen being
// destroyed while the file was read.
QCoro::Task<void> PrintPreviewPage::_loadPdfInfoAndPreview() {
    QPointer<PrintPreviewPage> self(this);
    const QString file = _state.pdfFile;
    std::optional<QString> failure;
    QString shownFailure;
    try {
        auto reading = getPdfInfo(file);
        const PageInfo info = co_await reading;
        if (!self) co_return;
        _state.area.setPageInfo(info);
        _state.isLoading = false;
        redraw();
        _clampSelectionToPaper();
        _initPreview();
        co_return;
    } catch (const std::exception& e) {
        // failureText goes to the console; shownFailureText is what the user sees.
        failure = failureText(e);
        shownFailure = shownFailureText(e);
    } catch (...) {
        failure = QStringLiteral("Exception: unknown error");
        shownFailure = tr("Exception: unknown error");
    }
    // The page stays unread (no printing area can be measured); say why
    // instead of leaving the spinner turning for ever.
    consoleLine(QStringLiteral("Error reading the page: ") + *failure);
    if (!self) co_return;
    _state.pdfInfoError = tr("The page could not be read: ") + shownFailure;
    redraw();
}

// clampSelectionToPaper returns true only when it shrank the area. Only then are the widgets and
// both fields rewritten, since the fields would otherwise still show the larger values.
void PrintPreviewPage::_clampSelectionToPaper() {
    if (!_state.area.clampSelectionToPaper()) return;
    redraw();
    setFieldTextsFixed();
}

// Writes both fields from the stored area with setText, which does not emit textEdited, so no
// handler parses them again.
void PrintPreviewPage::setFieldTextsFixed() {
    _widthController->setText(formatLengthNumber(_state.area.selectionWidth, _state.unit));
    _heightController->setText(formatLengthNumber(_state.area.selectionHeight, _state.unit));
}

// Example: Letter 8.5 x 11 in landscape gives a sheet 11 wide and 8.5 high, while the area keeps
// its own width and height.
AreaOnSheet PrintPreviewPageState::areaOnSheet() const {
    AreaOnSheet a;
    a.landscape = area.isLandscape;
    a.sheetWidth = area.isLandscape ? area.paperHeight : area.paperWidth;
    a.sheetHeight = area.isLandscape ? area.paperWidth : area.paperHeight;
    a.areaWidth = area.selectionWidth;
    a.areaHeight = area.selectionHeight;
    a.margins = margins.value_or(PaperMargins{});
    // With margins unknown, keep-inside is off even if the box is ticked, so the area stays at the
    // sheet's corner.
    a.keepInside = keepInside && margins.has_value();
    return a;
}

// Stores in the area how much room the margins take along it while keep-inside is in effect, and
// zero otherwise. Every handler calls this before _clampSelectionToPaper, so the clamp sees the
// current reservation.
void PrintPreviewPage::_applyKeepInside() {
    const QPointF reserved = _state.areaOnSheet().keepInside ? reservedAlongArea(_state.areaOnSheet()) : QPointF();
    _state.area.reservedWidth = reserved.x();
    _state.area.reservedHeight = reserved.y();
}

// Order for every layout change: reserve, redraw, clamp the area into what is left, then reload
// the page view at the new size.
void PrintPreviewPage::_onKeepInsideToggled(bool on) {
    _state.keepInside = on;
    _applyKeepInside();
    redraw();
    _clampSelectionToPaper();
    _initPreview();
}

// Null margins (the printer did not report them) clear _state.margins, which turns keep-inside off
// in areaOnSheet and hides the bands and the margin warning.
void PrintPreviewPage::_onMarginsRead(std::optional<PrintableMargins> margins) {
    _state.margins = margins ? std::optional<PaperMargins>(paperMarginsOf(*margins)) : std::nullopt;
    _applyKeepInside();
    redraw();
    _clampSelectionToPaper();
    _initPreview();
}

void PrintPreviewPage::_applyRememberedChoices() {
    // The paper and orientation last chosen for the printer, when there are any.
    const QString paperBefore = _state.area.selectedPaperSize;
    const bool landscapeBefore = _state.area.isLandscape;
    if (_state.selectedPrinter) {
        const RememberedChoices choices = PrinterSettings::forPrinter(_state.selectedPrinter->name);
        if (choices.paperSize) _state.area.choosePaper(*choices.paperSize); // a name no longer offered changes nothing
        if (choices.landscape) _state.area.chooseOrientation(*choices.landscape);
    }
    redraw();
    // Only a real change of paper or orientation redoes the reservation, clamp and page view. A
    // printer with no remembered choices only causes a redraw.
    if (_state.area.selectedPaperSize != paperBefore || _state.area.isLandscape != landscapeBefore) {
        _applyKeepInside();
        _clampSelectionToPaper();
        _initPreview();
    }
    // The printer list always gets the final paper, whether it was remembered or kept.
    _options.printers()->setPaper(_state.area.selectedPaperSize);
}

// Choosing the same unit does nothing. The new unit is saved as the preference, so later screens
// open in it.
void PrintPreviewPage::_onUnitChosen(LengthUnit unit) {
    if (unit == _state.unit) return;
    _state.unit = unit;
    setPreferredLengthUnit(unit);
    // The fields show the area again in the new unit; the area itself (in
    // inches) is untouched, so switching back and forth never moves it.
    setFieldTextsFixed();
    redraw();
}

// Reloads the page view at the current paper and orientation size and reapplies the selection. The
// ratio is only logged, as "null" when previewRatio gives none.
void PrintPreviewPage::_initPreview() {
    const auto ratio = _state.area.previewRatio();
    consoleLine(QStringLiteral("Initializing PDF preview with ratio: ") +
                (ratio ? formatReal(*ratio) : QStringLiteral("null")));
    _preview->setPage(_state.pdfFile, _state.area.previewPageWidth(), _state.area.previewPageHeight());
    _preview->setSelection(_state.area.selectionWidth, _state.area.selectionHeight);
}

// choosePaper returns false for a name it does not take, and then nothing changes. The choice is
// remembered for the printer only when one is selected.
void PrintPreviewPage::_onPaperChosen(const QString& name) {
    if (!_state.area.choosePaper(name)) return;
    if (_state.selectedPrinter) PrinterSettings::rememberPaper(_state.selectedPrinter->name, name);
    _applyKeepInside();
    redraw();
    _clampSelectionToPaper();
    _initPreview();
    _options.printers()->setPaper(name);
}

// Same order as for paper, but with no refusal step: every orientation choice redoes the layout.
void PrintPreviewPage::_onOrientationChosen(bool landscape) {
    _state.area.chooseOrientation(landscape);
    if (_state.selectedPrinter) PrinterSettings::rememberOrientation(_state.selectedPrinter->name, landscape);
    _applyKeepInside();
    redraw();
    _clampSelectionToPaper();
    _initPreview();
}

// Parses on each keystroke but never rewrites the field, so typing is not disturbed. The field is
// rewritten from the area on Enter or when focus leaves it. Nothing is redrawn when the area did
// not change.
void PrintPreviewPage::_onSizeTextChanged(bool isWidth, const QString& text) {
    const bool changed = isWidth ? _state.area.setWidthFromText(text, _state.unit)
                                 : _state.area.setHeightFromText(text, _state.unit);
    if (!changed) return;
    redraw();
    _initPreview();
}

// Replaces whatever was typed with the stored value in the current unit. Moving focus on then
// raises FocusOut, which writes the same value once more.
void PrintPreviewPage::_onSizeEditingCompleted(bool isWidth) {
    QLineEdit* field = isWidth ? _widthController : _heightController;
    field->setText(formatLengthNumber(isWidth ? _state.area.selectionWidth : _state.area.selectionHeight, _state.unit));
    if (field->hasFocus()) focusNextChild();
}

// Drops any text that was never accepted, showing the stored area again.
void PrintPreviewPage::_onSizeFieldLeft(bool isWidth) {
    redraw();
    QLineEdit* field = isWidth ? _widthController : _heightController;
    field->setText(formatLengthNumber(isWidth ? _state.area.selectionWidth : _state.area.selectionHeight, _state.unit));
}

// Only the two size fields have this filter installed. The base result is returned, so the filter
// only watches and the fields still get their focus events.
bool PrintPreviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == _widthController) _onSizeFieldLeft(true);
        else if (watched == _heightController) _onSizeFieldLeft(false);
    }
    return QWidget::eventFilter(watched, event);
}

// dragHandle returns false when the drag changed nothing. The fields are rewritten because drags
// bypass them, then the area is clamped so a drag past the paper edge is pulled back.
void PrintPreviewPage::_onHandleDragged(double dx, double dy, double boxWidth, double boxHeight) {
    if (!_state.area.dragHandle(dx, dy, boxWidth, boxHeight)) return;
    redraw();
    setFieldTextsFixed();
    _clampSelectionToPaper();
    _initPreview();
}

// A different printer may bring its own remembered paper and orientation.
void PrintPreviewPage::_onPrinterChosen() {
    _state.selectedPrinter = _options.printers()->selected();
    _applyRememberedChoices();
}

// Text that does not parse keeps the previous count and leaves the field as typed. Counts below 1
// are stored here and refused only when Print is pressed.
void PrintPreviewPage::_onCopiesTextChanged(const QString& text) {
    if (const auto n = parseWholeNumberText(text)) _state.copies = *n;
    redraw();
}

void PrintPreviewPage::_onQualityChosen(const QString& quality) {
    _state.quality = quality;
    redraw();
}

void PrintPreviewPage::_onPrintPressed() {
    // Without a printer, or with a job already running, the press is ignored.
    if (!_state.selectedPrinter || _state.isPrinting) return;
    // The copies field takes any whole number; a job of no copies (or fewer)
    // is refused here rather than left to each printer driver's guess.
    if (_state.copies < 1) {
        showMessage(this, tr("Please enter 1 or more copies."));
        return;
    }
    _print();
}

// Copies every choice into a SinglePagePrint, marks the screen busy, awaits printSinglePage and
// shows its message. The busy flag is cleared only if the screen still exists.
QCoro::Task<void> PrintPreviewPage::_print() {
    QPointer<PrintPreviewPage> self(this);
    // Messages after the screen has closed still reach the user in the window.
    QPointer<QWidget> window(this->window());
    // The choices are taken once, here: changes made while the job is
    // prepared and sent belong to the next job.
    SinglePagePrint job;
    job.pdfFile = _state.pdfFile;
    job.documentId = _documentId;
    // Safe to dereference: _onPrintPressed returns before this when no printer is selected.
    job.printerName = _state.selectedPrinter->name;
    job.paperSize = _state.area.selectedPaperSize;
    job.paperWidth = _state.area.paperWidth;
    job.paperHeight = _state.area.paperHeight;
    job.isLandscape = _state.area.isLandscape;
    job.selectionWidth = _state.area.selectionWidth;
    job.selectionHeight = _state.area.selectionHeight;
    job.copies = _state.copies;
    job.documentsDir = getAppDocumentsDirectory();
    // The printer's stored scale correction goes with the job.
    job.scale = PrinterSettings::scaleCorrection(job.printerName);
    {
        // The shift is how far keep-inside moves the area's corner away from where it sits with
        // keep-inside off. For example, a corner at (0.25, 0.25) against (0, 0) gives shiftX =
        // shiftY = 0.25; with keep-inside off or margins unknown, both are zero.
        const AreaOnSheet onSheet = _state.areaOnSheet();
        AreaOnSheet atCorner = onSheet;
        atCorner.keepInside = false;
        const QPointF shift = areaCornerOnSheet(onSheet) - areaCornerOnSheet(atCorner);
        job.shiftX = shift.x();
        job.shiftY = shift.y();
        job.printableLeft = onSheet.margins.left;
        job.printableTop = onSheet.margins.top;
    }
    // Recorded before sending, so it is kept even if the job fails.
    PrinterSettings::setLastPrinter(job.printerName);

    _state.isPrinting = true;
    redraw();
    QString outcome;
    try {
        auto printing = printSinglePage(job);
        const PrintResult result = co_await printing;
        outcome = result.message;
    } catch (const std::exception& e) {
        outcome = tr("Error during printing: ") + shownFailureText(e);
    } catch (...) {
        outcome = tr("Error during printing: Exception: unknown error");
    }
    // Messages go to this screen if it still exists, otherwise to the window it was in, otherwise
    // nowhere.
    QWidget* where = self ? static_cast<QWidget*>(self.data()) : window.data();
    if (where && !outcome.isEmpty()) showMessage(where, outcome);
    if (self) {
        _state.isPrinting = false;
        redraw();
    }
}

// Writes page 0 of the composed file to `path`. _isSavingPage turns away a second save while one
// runs; the flag, the button and the pageSaved signal are reset or sent only if the screen
// survived the await.
QCoro::Task<void> PrintPreviewPage::_savePage(QString path) {
    if (_isSavingPage) co_return;
    QPointer<PrintPreviewPage> self(this);
    QPointer<QWidget> window(this->window());
    _isSavingPage = true;
    _savePageButton->setLoading(true);
    QString outcome;
    bool ok = false;
    try {
        auto writing = writeSinglePagePdfAsync(_state.pdfFile, 0, path);
        co_await writing;
        ok = true;
        outcome = tr("Page saved to ") + path;
    } catch (const std::exception& e) {
        outcome = tr("Could not save the page: ") + shownFailureText(e);
    }
    QWidget* where = self ? static_cast<QWidget*>(self.data()) : window.data();
    if (where) showMessage(where, outcome);
    if (self) {
        _isSavingPage = false;
        _savePageButton->setLoading(false);
        emit pageSaved(ok);
    }
}

} // namespace vl
