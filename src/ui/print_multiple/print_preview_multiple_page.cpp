#include "ui/print_multiple/print_preview_multiple_page.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/run_off_thread.h"
#include "core/pdf/page_pictures.h"
#include "core/pdf/pdf_compose.h"
#include "core/printing/paper_sizes.h"
#include "core/printing/print_jobs.h"
#include "core/printing/printable_area.h"
#include "core/printing/printer_settings.h"
#include "core/printing/page_range_rules.h"
#include "core/utils/path_utils.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/app_text.h"
#include "ui/components/primary_button.h"
#include "ui/components/spinner.h"
#include "ui/components/outlined_field.h"
#include "ui/components/print/print_screen_parts.h"
#include "ui/components/print/printer_choice.h"
#include "ui/components/print/scale_check.h"
#include "ui/components/page_view/pdf_page_view.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPdfPageNavigator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace vl {

namespace {

const QColor kErrorRed = QColor::fromRgba(0xFFF44336);

// The failure in English for the console, or as the screen shows it.
QString describe(const std::exception_ptr& error, bool shown = false) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return shown ? shownFailureText(e) : failureText(e);
    } catch (...) {
        return shown ? QCoreApplication::translate("vl::PrintPreviewMultiplePage", "Exception: unknown error")
                     : QStringLiteral("Exception: unknown error");
    }
}

// Selected-pages documents are made on a worker of their own: the shared pool
// may be held for seconds by the page views' engine calls (one drawing a heavy
// page, others waiting for the engine's lock), and a new range must not wait
// for the drawing of the one it replaces.
struct SelectedPagesWork;
QThreadPool* compositionPool() { return singleThreadPool<SelectedPagesWork>(); }

} // namespace

void PrintPreviewMultiplePage::WorkingFiles::release(const QString& path) {
    if (printing.contains(path)) deleteWhenPrinted.insert(path);
    else QFile::remove(path);
}

void PrintPreviewMultiplePage::WorkingFiles::printed(const QString& path) {
    if (--printing[path] > 0) return;
    printing.remove(path);
    if (deleteWhenPrinted.remove(path)) QFile::remove(path);
}

PrintPreviewMultiplePage::PrintPreviewMultiplePage(QString file, QString documentId, int initialPage,
                                                   PrintLayers layers, QWidget* parent)
    : QWidget(parent), _file(std::move(file)), _documentId(std::move(documentId)), _initialPage(initialPage),
      _layers(std::move(layers)) {
    setObjectName(QStringLiteral("printPreviewMultiplePage"));
    const int start = initialRangePage(_initialPage);
    _state.fromPage = start;
    _state.toPage = start;
    _state.unit = preferredLengthUnit();
    _state.isLoadingPrinters = true;
    buildUi();
    _printers->load();
    // The count always arrives through the event loop, after the screen is
    // up: a small file could otherwise be counted before the constructor
    // returns, and the order of start-up would depend on the machine's load.
    QTimer::singleShot(0, this, [this] { _loadDocumentPageCount(); });
    redraw();
}

PrintPreviewMultiplePage::~PrintPreviewMultiplePage() {
    // Pictures still queued for this screen are never drawn.
    _latestGeneration->store(0);
    // The current selected-pages document goes with the screen (the view, a
    // child, closes its copy on a worker when it goes).
    if (_state.tempSelectedPagesFile) _files->release(*_state.tempSelectedPagesFile);
}

void PrintPreviewMultiplePage::close() {
    if (auto* stack = NavigationStack::of(this); stack && stack->currentPage() == this) stack->pop();
    else QWidget::close();
}

void PrintPreviewMultiplePage::buildUi() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Preview: a black rounded box holding a spinner, the failure text, or the
    // selected pages in a single-page viewer on grey.
    auto* previewBox = new QFrame;
    previewBox->setObjectName(QStringLiteral("previewBox"));
    previewBox->setStyleSheet(
        QStringLiteral("QFrame#previewBox { background: black; border: 1px solid #9E9E9E; border-radius: 8px; }"));
    auto* boxLayout = new QVBoxLayout(previewBox);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    _previewArea = new QStackedWidget;
    _previewArea->setObjectName(QStringLiteral("previewArea"));
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new Spinner(nullptr, 36, Qt::white, 3);
    spinner->setObjectName(QStringLiteral("previewSpinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _previewArea->addWidget(spinnerPage);
    auto* failurePage = new QWidget;
    auto* failureLayout = new QVBoxLayout(failurePage);
    _previewFailure = AppText::body(tr("No preview for these pages."), styled(Qt::white));
    _previewFailure->setObjectName(QStringLiteral("previewUnavailable"));
    _previewFailure->setAlignment(Qt::AlignCenter);
    failureLayout->addWidget(_previewFailure, 0, Qt::AlignCenter);
    _previewArea->addWidget(failurePage);
    boxLayout->addWidget(_previewArea);
    auto* previewHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(previewHolder);
    holderLayout->setContentsMargins(12, 12, 12, 12);
    holderLayout->addWidget(previewBox);
    row->addWidget(previewHolder, 1);

    _panel = new PrintSidePanel;
    connect(_panel, &PrintSidePanel::closeRequested, this, &PrintPreviewMultiplePage::close);
    row->addWidget(_panel);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("printOptions"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(AppText::h3(tr("Print Options")));
    column->addSpacing(8);
    column->addWidget(makeDivider());
    column->addSpacing(18);
    column->addWidget(AppText::body(tr("Paper size:")));
    column->addSpacing(4);
    _paperDropdown = makePaperDropdown();
    connect(_paperDropdown, &QComboBox::textActivated, this, [this](const QString& name) {
        if (name.isEmpty()) return;
        _state.selectedPaperSize = name;
        if (_state.selectedPrinter) PrinterSettings::rememberPaper(_state.selectedPrinter->name, name);
        redraw();
    });
    column->addWidget(_paperDropdown);
    column->addSpacing(18);
    column->addWidget(AppText::body(tr("Printer: ")));
    column->addSpacing(4);
    // PDF writers stay offered here: the pages go to the printer as they are.
    _printers = new PrinterChoice({PdfWriters::Offered, QString()});
    connect(_printers, &PrinterChoice::loaded, this, &PrintPreviewMultiplePage::_onPrinterChosen);
    connect(_printers, &PrinterChoice::chosen, this, &PrintPreviewMultiplePage::_onPrinterChosen);
    column->addWidget(_printers);
    column->addSpacing(18);
    column->addWidget(AppText::body(tr("Pages:")));
    column->addSpacing(5);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(12);
    // Compact outlined fields, their labels in the outline like the other outlined fields.
    auto rangeField = [](const QString& label, const QString& name, int page) {
        auto* field = new OutlinedField(label, QPixmap());
        field->setCompact(true);
        field->setObjectName(name);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setText(QString::number(page));
        return field;
    };
    _fromField = rangeField(tr("From"), QStringLiteral("fromField"), _state.fromPage);
    _toField = rangeField(tr("To"), QStringLiteral("toField"), _state.toPage);
    rangeRow->addWidget(_fromField, 1);
    rangeRow->addWidget(_toField, 1);
    column->addLayout(rangeRow);
    connect(_fromField, &QLineEdit::textEdited, this, &PrintPreviewMultiplePage::_onFromTextChanged);
    connect(_toField, &QLineEdit::textEdited, this, &PrintPreviewMultiplePage::_onToTextChanged);
    connect(_fromField, &QLineEdit::returnPressed, this, [this] {
        _updatePreview();
        _toField->setFocus(Qt::TabFocusReason);
    });
    connect(_toField, &QLineEdit::returnPressed, this, [this] {
        _updatePreview();
        _toField->clearFocus();
    });
    _rangeMessage = AppText::caption(QString(), styled(kErrorRed, 600));
    _rangeMessage->setObjectName(QStringLiteral("rangeMessage"));
    _rangeMessage->setWordWrap(true);
    column->addSpacing(6);
    column->addWidget(_rangeMessage);
    if (QLabel* layers = makeLayersLine(_layers)) {
        column->addSpacing(12);
        column->addWidget(layers);
    }
    column->addSpacing(18);
    column->addWidget(AppText::body(tr("Scale:")));
    column->addSpacing(4);
    _scaleRow = new ScaleCorrectionRow;
    column->addWidget(_scaleRow);
    column->addSpacing(12);
    column->addWidget(AppText::body(tr("Units:")));
    column->addSpacing(4);
    _unitsDropdown = makeUnitsDropdown(_state.unit);
    connect(_unitsDropdown, &QComboBox::activated, this, [this](int row) {
        _state.unit = unitOfRow(row);
        setPreferredLengthUnit(_state.unit);
        redraw();
    });
    column->addWidget(_unitsDropdown);
    column->addSpacing(24);

    auto* scroll = makeCardScrollArea(content);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _panel->cardLayout()->addWidget(scroll, 1);

    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 0, 16, 16);
    bottomLayout->setSpacing(0);
    bottomLayout->addWidget(makeDivider());
    bottomLayout->addSpacing(18);
    _printButton = new PrimaryButton(tr("Print"), [this] { _onPrintPressed(); }, true, false, printIcon());
    _printButton->setObjectName(QStringLiteral("printButton"));
    bottomLayout->addWidget(_printButton, 0, Qt::AlignHCenter);
    _panel->cardLayout()->addWidget(bottom);
}

void PrintPreviewMultiplePage::redraw() {
    const auto& file = _state.tempSelectedPagesFile;
    consoleLine(QStringLiteral("Building PrintPreviewMultiplePage with __tempSelectedPagesFile = ") +
                (file ? *file : QStringLiteral("null")));
    {
        const QSignalBlocker b1(_paperDropdown);
        _paperDropdown->setCurrentText(_state.selectedPaperSize);
    }
    syncUnitsDropdown(_unitsDropdown, _state.unit);
    _scaleRow->setTarget(_state.selectedPrinter ? std::optional<QString>(_state.selectedPrinter->name)
                                                : std::nullopt,
                         _state.selectedPaperSize, _state.unit);

    const std::optional<QString> message = _state.rangeError ? _state.rangeError : _state.generationError;
    _rangeMessage->setVisible(message.has_value());
    _rangeMessage->setText(message.value_or(QString()));

    if (_state.isGeneratingPreview || !file) {
        _previewArea->setCurrentIndex(_state.generationError && !_state.isGeneratingPreview ? 1 : 0);
    } else {
        if (_shownPreviewFile != *file) _showPreview(*file);
        if (_previewFailed) _previewArea->setCurrentIndex(1);
        else _previewArea->setCurrentWidget(_pdfView);
    }
    _printAllowed = !_state.isGeneratingPreview && !_state.rangeError && file.has_value();

    // The first document, and the next one after a document is gone, are made
    // as soon as the screen is drawn without one. A failed attempt waits for the
    // next range edit instead of retrying in a loop.
    if (!_state.isGeneratingPreview && !file && !_state.generationError && !_state.rangeError) {
        QTimer::singleShot(0, this, [this] {
            if (!_state.isGeneratingPreview && !_state.tempSelectedPagesFile && !_state.generationError &&
                !_state.rangeError)
                _updatePreview();
        });
    }
}

QCoro::Task<void> PrintPreviewMultiplePage::_loadDocumentPageCount() {
    QPointer<PrintPreviewMultiplePage> self(this);
    const QString file = _file;
    try {
        auto counting = getPageCount(file);
        const int count = co_await counting;
        if (!self) co_return;
        _state.documentPageCount = count;
        // A range typed before the count was known may lie wholly past the
        // end: its document holds no page at all, which must not be printed.
        if (count > 0 && _state.fromPage > count)
            _state.rangeError = pageRangeError(_state.fromPage, _state.toPage, count);
        redraw();
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Failed to read document page count: ") + failureText(e));
    } catch (...) {
        consoleLine(QStringLiteral("Failed to read document page count: unknown error"));
    }
}

void PrintPreviewMultiplePage::_onPrinterChosen() {
    _state.printers = _printers->printers();
    _state.selectedPrinter = _printers->selected();
    _state.isLoadingPrinters = false;
    _applyRememberedPaper();
    redraw();
}

void PrintPreviewMultiplePage::_applyRememberedPaper() {
    if (!_state.selectedPrinter) return;
    const RememberedChoices choices = PrinterSettings::forPrinter(_state.selectedPrinter->name);
    if (choices.paperSize && findPaperSize(*choices.paperSize)) _state.selectedPaperSize = *choices.paperSize;
}

void PrintPreviewMultiplePage::_onFromTextChanged(const QString& text) {
    const auto n = acceptedPageNumber(text, _state.documentPageCount);
    if (!n) return;
    _state.fromPage = *n;
    redraw();
    _updatePreview();
}

void PrintPreviewMultiplePage::_onToTextChanged(const QString& text) {
    const auto n = acceptedPageNumber(text, _state.documentPageCount);
    if (!n) return;
    _state.toPage = *n;
    redraw();
    _updatePreview();
}

QCoro::Task<void> PrintPreviewMultiplePage::_updatePreview() {
    if (const auto error = pageRangeError(_state.fromPage, _state.toPage, _state.documentPageCount)) {
        _state.rangeError = error;
        redraw();
        co_return;
    }
    ++_generation;
    _latestGeneration->store(_generation);
    _pictures.clear();
    _state.isDrawingPictures = false;
    _state.hasJumpedToStart = false;
    _state.isGeneratingPreview = true;
    _state.rangeError.reset();
    _state.generationError.reset();
    redraw();

    if (_state.tempSelectedPagesFile) {
        // The view lets go of the file before it is deleted.
        _dropPreview();
        _files->release(*_state.tempSelectedPagesFile);
        _state.tempSelectedPagesFile.reset();
    }
    if (!_generationRunning) runGenerations();
}

QCoro::Task<void> PrintPreviewMultiplePage::runGenerations() {
    // One document is made at a time; when a newer range arrives meanwhile, the
    // running result is dropped and the newest range is made next. Documents
    // are named after the millisecond they are written in, so two made at once
    // could land on the same name and overwrite each other.
    QPointer<PrintPreviewMultiplePage> self(this);
    _generationRunning = true;
    quint64 generation = 0;
    do {
        generation = _generation;
        const QString source = _file;
        const QString folder = getAppDocumentsDirectory();
        const int from = _state.fromPage, to = _state.toPage;
        std::exception_ptr failure;
        QString made;
        try {
            auto making = [=, layers = _layers] {
                return generateSelectedPagesPdf(source, from, to, folder, QString::fromLatin1(kBlankPageAsset),
                                                layers);
            };
            auto task = runOffThread(compositionPool(), std::move(making));
            made = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            // The screen closed meanwhile: nothing will show or delete this file later.
            if (!made.isEmpty()) QFile::remove(made);
            co_return;
        }
        if (generation != _generation) {
            // A newer range has started: this result is never shown or printed.
            if (!made.isEmpty()) QFile::remove(made);
            Q_EMIT generationFinished();
            continue;
        }
        if (failure) {
            const QString text = describe(failure);
            consoleLine(QStringLiteral("Failed to generate the selected pages: ") + text);
            _state.generationError = tr("These pages could not be prepared: ") + describe(failure, true);
        } else {
            _state.tempSelectedPagesFile = made;
        }
    } while (generation != _generation);
    _generationRunning = false;
    _state.isGeneratingPreview = false;
    redraw();
    Q_EMIT generationFinished();
    if (self && _state.tempSelectedPagesFile && generation == _generation)
        _drawPictures(*_state.tempSelectedPagesFile, generation);
}

QCoro::Task<void> PrintPreviewMultiplePage::_drawPictures(QString file, quint64 generation) {
    // Small enough to come in a fraction of the view's sharp drawing of a
    // heavy page, large enough to see what the page holds.
    constexpr int kFirstLookLongSide = 200;
    struct Drawn {
        bool skipped = false;
        int pageCount = 0;
        QImage image;
    };
    QPointer<PrintPreviewMultiplePage> self(this);
    _state.isDrawingPictures = true;
    // The document is opened by the first page's task and kept for the next.
    auto pictures = std::make_shared<std::unique_ptr<PagePictures>>();
    for (int page = 0;; ++page) {
        auto drawing = [latest = _latestGeneration, generation, file, page, pictures] {
            Drawn drawn;
            // A range left meanwhile: the rest of its pages are not drawn.
            if (latest->load() != generation) {
                drawn.skipped = true;
                return drawn;
            }
            if (!*pictures) *pictures = std::make_unique<PagePictures>(file);
            drawn.pageCount = (*pictures)->pageCount();
            // Hard edges: about half the time of smooth ones, and only a first look.
            drawn.image = (*pictures)->draw(page, kFirstLookLongSide, PagePictures::Edges::Hard);
            return drawn;
        };
        auto task = runOffThread(pagePicturePool(), std::move(drawing));
        const Drawn drawn = co_await task;
        if (!self) co_return;
        if (!drawn.image.isNull()) ++_state.picturesDrawn[file];
        if (drawn.skipped || generation != _generation) co_return;
        if (!drawn.image.isNull()) {
            _pictures.insert(page, drawn.image);
            if (_pdfView && _shownPreviewFile == file) _pdfView->setPagePicture(page, drawn.image);
        }
        if (page + 1 >= drawn.pageCount) break;
    }
    _state.isDrawingPictures = false;
}

void PrintPreviewMultiplePage::_showPreview(const QString& file) {
    _dropPreview();
    _shownPreviewFile = file;
    _pdfView = new PdfPageView;
    _pdfView->setObjectName(QStringLiteral("selectedPagesView"));
    _pdfView->setFrameShape(QFrame::NoFrame);
    _pdfView->setFitInView(true);
    // Grey around the page.
    QPalette palette = _pdfView->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFFEEEEEE));
    _pdfView->setPalette(palette);
    _pdfView->viewport()->setBackgroundRole(QPalette::Window);
    _pdfView->setFocusPolicy(Qt::ClickFocus);
    _pdfView->installEventFilter(this);
    _pdfView->viewport()->installEventFilter(this);
    connect(_pdfView, &PdfPageView::documentReady, this, [this] { _jumpToStartIfNeeded(); });
    connect(_pdfView, &PdfPageView::documentFailed, this, [this] {
        _previewFailed = true;
        redraw();
    });
    _previewArea->addWidget(_pdfView);
    for (auto it = _pictures.cbegin(); it != _pictures.cend(); ++it)
        _pdfView->setPagePicture(it.key(), it.value());
    _pdfView->open(file);
}

bool PrintPreviewMultiplePage::eventFilter(QObject* watched, QEvent* event) {
    if (!_pdfView || (watched != _pdfView && watched != _pdfView->viewport())) return QWidget::eventFilter(watched, event);
    int step = 0;
    if (event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        step = dy < 0 ? 1 : dy > 0 ? -1 : 0;
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageDown || key == Qt::Key_Down) step = 1;
        if (key == Qt::Key_PageUp || key == Qt::Key_Up) step = -1;
    }
    if (step == 0 || !_pdfView->isReady()) return QWidget::eventFilter(watched, event);
    const int page = _pdfView->pageNavigator()->currentPage() + step;
    if (page >= 0 && page < _pdfView->pageCount()) _pdfView->pageNavigator()->jump(page, {}, 0);
    return true;
}

void PrintPreviewMultiplePage::_dropPreview() {
    _shownPreviewFile.clear();
    _previewFailed = false;
    if (!_pdfView) return;
    _previewArea->removeWidget(_pdfView);
    // Deleted later, not now: this may run inside one of the view's own signals.
    _pdfView->hide();
    _pdfView->deleteLater();
    _pdfView = nullptr;
}

void PrintPreviewMultiplePage::_jumpToStartIfNeeded() {
    if (_state.hasJumpedToStart || !_pdfView) return;
    _pdfView->pageNavigator()->jump(0, {}, 0);
    _state.hasJumpedToStart = true;
}

void PrintPreviewMultiplePage::_onPrintPressed() {
    // Acts only as of the last drawing: a preview exists, none is being made,
    // and no range message is shown.
    if (!_printAllowed) return;
    _handlePrint();
}

QCoro::Task<void> PrintPreviewMultiplePage::_handlePrint() {
    QPointer<PrintPreviewMultiplePage> self(this);
    if (_state.rangeError) {
        showMessage(this, *_state.rangeError);
        co_return;
    }
    if (!_state.selectedPrinter) {
        showMessage(this, tr("Please select a printer."));
        co_return;
    }
    if (!_state.tempSelectedPagesFile || !QFile::exists(*_state.tempSelectedPagesFile)) {
        showMessage(this, tr("Preview not ready or failed."));
        co_return;
    }
    MultiplePagesPrint job;
    job.selectedPagesFile = *_state.tempSelectedPagesFile;
    job.documentId = _documentId;
    job.printerName = _state.selectedPrinter->name;
    job.paperSize = _state.selectedPaperSize;
    job.fromPage = _state.fromPage;
    job.toPage = _state.toPage;
    job.scale = PrinterSettings::scaleCorrection(job.printerName);
    PrinterSettings::setLastPrinter(job.printerName);
    const std::shared_ptr<WorkingFiles> files = _files;
    ++files->printing[job.selectedPagesFile];
    QString outcome;
    try {
        showMessage(this, tr("Sending to printer: %1...").arg(job.printerName), 2000);
        if (!job.scale.isNone()) {
            // The correction keeps the printable area's corner in place.
            auto readingMargins = readPaperMargins(job.printerName, job.paperSize);
            if (const std::optional<PaperMargins> m = co_await readingMargins) {
                job.printableLeft = m->left;
                job.printableTop = m->top;
            }
        }
        auto printing = printSelectedPages(job);
        const PrintResult result = co_await printing;
        outcome = result.message;
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Error during printing: ") + failureText(e));
        outcome = tr("Error during printing: ") + shownFailureText(e);
    } catch (...) {
        consoleLine(QStringLiteral("Error during printing: Exception: unknown error"));
        outcome = tr("Error during printing: Exception: unknown error");
    }
    files->printed(job.selectedPagesFile);
    if (self && !outcome.isEmpty()) showMessage(self, outcome);
}

} // namespace vl
