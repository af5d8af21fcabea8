// Longer than most files: the screen's routing between its pieces, the print
// gate and the state behind every redraw stay together; the pieces themselves
// (side panel, layers, bookmarks, find bar, measure tool) have their own files.
#include "ui/viewer/pdf_preview_page.h"
#include "ui/components/accessible_control.h"
#include "ui/projector/projector_mode_page.h"
#include "ui/projector/viewer_projection_controls.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/run_off_thread.h"
#include "core/pdf/layer_choice_store.h"
#include "core/pdf/page_geometry.h"
#include "core/pdf/pdf_compose.h"
#include "core/common/length_units.h"
#include "core/utils/path_utils.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/components/app_footer.h"
#include "ui/components/app_styles.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/components/panel_parts.h"
#include "ui/components/spinner.h"
#include "ui/viewer/bookmark_panel.h"
#include "ui/viewer/find_bar.h"
#include "ui/viewer/layer_panel.h"
#include "ui/viewer/measure_tool.h"
#include "ui/viewer/viewer_side_panel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QRegularExpression>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>

namespace vl {
namespace {

const QColor kDocumentBackground = QColor::fromRgba(0xFFEEEEEE);

// What the viewer control reports when it cannot open a file, in words.
QString viewerErrorText(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QCoreApplication::translate("vl::PdfPreviewPage", "The document file was not found.");
    case QPdfDocument::Error::InvalidFileFormat:
        return QCoreApplication::translate("vl::PdfPreviewPage", "The file is not a valid PDF document or is damaged.");
    case QPdfDocument::Error::IncorrectPassword:
        return QCoreApplication::translate("vl::PdfPreviewPage", "The document is protected by a password.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QCoreApplication::translate("vl::PdfPreviewPage", "The document uses an unsupported security scheme.");
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown:
    case QPdfDocument::Error::None:
        break;
    }
    return QCoreApplication::translate("vl::PdfPreviewPage", "The document could not be read.");
}

struct ExtractionOutcome {
    BookmarkExtraction result;
    QString error;
    // Every page's shown size at real size, for measuring; empty when unreadable.
    QList<QSizeF> trueSizes;
};

ExtractionOutcome runExtraction(QString path) {
    ExtractionOutcome outcome;
    try {
        outcome.result = extractBookmarks(path);
    } catch (const std::exception& e) {
        outcome.error = failureText(e);
        return outcome;
    }
    try {
        if (outcome.result.document) {
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*outcome.result.document).getAllPages()) {
                const PageGeometry g = pageGeometry(page);
                outcome.trueSizes.append(QSizeF(g.widthPoints(), g.heightPoints()));
            }
        }
    } catch (const std::exception&) {
        // A page without usable boxes: lengths fall back to the engine's sizes.
        outcome.trueSizes.clear();
    }
    return outcome;
}

// A whole decimal number, as typed into the page field.
std::optional<int> parsePageNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^\s*\+?(\d{1,9})\s*$)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

} // namespace

PdfPreviewPage::PdfPreviewPage(const QVariant& arguments, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pdfPreviewPage"));
    // Takes the keys when nothing else has them; Tab goes to its controls and the page instead.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(tr("Viewer"));
    // The page view exists and starts reading before the rest of the screen is
    // built, so the first page is drawn on a worker while the widgets are made.
    _view = new PdfPageView(this);
    _measure = new MeasureTool(_view, this);
    _layerCopier = new LayerViewCopier(_view, this);
    connect(_layerCopier, &LayerViewCopier::applied, this, &PdfPreviewPage::layersApplied);
    connect(_layerCopier, &LayerViewCopier::failed, this,
            [this] { showMessage(this, tr("The chosen layers cannot be shown"), 4000); });
    _readArguments(arguments);
    _buildUi();

    // Ctrl+P (Command+P on macOS, where Qt swaps the two) and Meta+P, from
    // anywhere in the screen, the page field included. A held key opens one
    // print screen: its repeats are not taken as new presses.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::META | Qt::Key_P)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this] { _handlePrintCurrentPage(); });
    }
    _actualSize = new ActualSizeZoom(_view, [this](double zoom) {
        _view->setFitMode(PdfPageView::FitMode::None);
        _setZoom(zoom);
    }, this);
    auto* actual = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    actual->setContext(Qt::WidgetWithChildrenShortcut);
    connect(actual, &QShortcut::activated, this, &PdfPreviewPage::actualSize);
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &PdfPreviewPage::openFind);

    _redraw();
}

// The layer copy, a working file of this screen, goes with its copier.
PdfPreviewPage::~PdfPreviewPage() = default;

void PdfPreviewPage::_readArguments(const QVariant& arguments) {
    if (_argumentsRead) return;
    _argumentsRead = true;
    const int type = arguments.typeId();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash) return;
    const QVariantMap map = arguments.toMap();

    const QVariant id = map.value(QStringLiteral("documentId"));
    if (id.typeId() == QMetaType::QString) {
        _documentId = id.toString();
        consoleLine(QStringLiteral("documentId: ") + *_documentId);
    }

    const QVariant path = map.value(QStringLiteral("documentPath"));
    if (path.typeId() == QMetaType::QString && !path.toString().isEmpty()) {
        _documentPath = path.toString();
        _isLoadingBookmarks = true;
        // The page view reads on a worker and reports through the event loop, so
        // it starts at once. The bookmarks follow once the first page is on
        // screen (painted, not only drawn: the screen's own first layout and
        // paint are the larger part of the wait), so the readers do not compete
        // for the processor while the customer waits for the page; a page that
        // is slow to draw holds them up only briefly.
        _view->open(*_documentPath);
        connect(_view, &PdfPageView::documentFailed, this, &PdfPreviewPage::_startBookmarks);
        QTimer::singleShot(kBookmarksAtLatestMs, this, &PdfPreviewPage::_startBookmarks);
    } else {
        consoleLine(QStringLiteral("Nessun documentPath fornito negli arguments."));
    }
}

void PdfPreviewPage::_startBookmarks() {
    if (_bookmarksStarted || !_documentPath) return;
    _bookmarksStarted = true;
    _ensureSidePanel();
    _extractBookmarks(*_documentPath);
    _loadLayers(*_documentPath);
}

QCoro::Task<> PdfPreviewPage::_extractBookmarks(QString path) {
    QPointer<PdfPreviewPage> self(this);
    // The file read and the outline walk run on a worker; only the results come back here.
    QFuture<ExtractionOutcome> future = QtConcurrent::run(runExtraction, path);
    const ExtractionOutcome outcome = co_await future;
    for (const QString& line : outcome.result.logLines)
        consoleLine(line);
    if (!outcome.error.isEmpty())
        consoleLine(QStringLiteral("Errore durante il caricamento del PDF da arguments: ") + outcome.error);
    if (!self) co_return;
    if (outcome.error.isEmpty()) {
        _loadedDocument = outcome.result.document;
        _bookmarks = outcome.result.bookmarks;
        _measure->setTrueSizes(outcome.trueSizes);
        if (_controls) _controls->bookmarks()->setBookmarks(_bookmarks);
    }
    _isLoadingBookmarks = false;
    _redraw();
    if (!outcome.error.isEmpty())
        showMessage(this, tr("Errore nel caricamento del documento"), 4000);
    // The viewer may have moved while the tree was being read.
    if (outcome.error.isEmpty() && _viewerReady) _scrollToSelectedBookmark();
    emit bookmarksLoaded();
}

void PdfPreviewPage::_onDocumentFailed(const QString& reason) {
    if (!_documentPath) return;
    _viewerError = reason;
    consoleLine(QStringLiteral("The viewer could not open the document: ") + *_viewerError);
    _redraw();
}

void PdfPreviewPage::_onDocumentLoaded() {
    if (_viewerReady) return;
    _viewerReady = true;
    _totalPages = std::max(1, _view->pageCount());
    _currentPage = 1;
    if (_controls) _controls->pageField()->setText(QStringLiteral("1"));
    _applyZoom();
    _redraw();
}

void PdfPreviewPage::_onPageChanged(int page) {
    if (!_viewerReady) return;
    _currentPage = page;
    _totalPages = std::max(1, _view->pageCount());
    if (_controls) _controls->pageField()->setText(QString::number(page));
    _redraw();
    _scrollToSelectedBookmark();
    _applyZoom();
    _measure->refresh();
}

void PdfPreviewPage::_applyZoom() {
    if (_view->zoomFactor() != _zoom) _view->setZoomFactor(_zoom);
}

QString PdfPreviewPage::zoomLabel(double zoom) {
    return QString::number(static_cast<long long>(std::round(zoom * 100))) + u'%';
}

void PdfPreviewPage::_setZoom(double zoom) {
    _zoom = std::clamp(zoom, _minZoom, _maxZoom);
    _applyZoom();
    _redraw();
}

double PdfPreviewPage::steppedZoom(double zoom, int steps) {
    // A little slack so 0.75 read back as 0.7499999 is still on its step.
    constexpr double slack = 1e-6;
    for (; steps > 0; --steps)
        zoom = std::floor(zoom / _zoomStep + slack) * _zoomStep + _zoomStep;
    for (; steps < 0; ++steps)
        zoom = std::ceil(zoom / _zoomStep - slack) * _zoomStep - _zoomStep;
    return std::clamp(zoom, _minZoom, _maxZoom);
}

void PdfPreviewPage::zoomIn() {
    if (_zoom < _maxZoom) {
        _view->setFitMode(PdfPageView::FitMode::None);
        _setZoom(steppedZoom(_zoom, 1));
    }
}

void PdfPreviewPage::zoomOut() {
    if (_zoom > _minZoom) {
        _view->setFitMode(PdfPageView::FitMode::None);
        _setZoom(steppedZoom(_zoom, -1));
    }
}

void PdfPreviewPage::_onZoomSteps(int steps, QPointF anchor) {
    if (!_viewerReady) return;
    const double zoom = steppedZoom(_zoom, steps);
    // Already at the end of the range, the wheel changes nothing (not even a fit).
    if ((steps > 0 && _zoom >= _maxZoom) || (steps < 0 && _zoom <= _minZoom)) return;
    _view->setFitMode(PdfPageView::FitMode::None);
    _zoom = zoom;
    _view->setZoomFactor(zoom, anchor);
    _redraw();
}

void PdfPreviewPage::actualSize() { _actualSize->activate(); }

bool PdfPreviewPage::isActualSize() const { return _actualSize->isActive(); }

void PdfPreviewPage::projectCurrentPage() {
    if (!_documentPath) return;
    if (_deferUntilLayersRead([this] { projectCurrentPage(); })) return;
    openProjectorMode(*_documentPath, _documentId.value_or(QStringLiteral("unknown")), _currentPage, _printLayers());
}

void PdfPreviewPage::fitWidth() {
    _setFit(int(PdfPageView::FitMode::Width));
}

void PdfPreviewPage::fitPage() {
    _setFit(int(PdfPageView::FitMode::Page));
}

void PdfPreviewPage::_setFit(int mode) {
    if (!_viewerReady) return;
    // The view keeps the zoom fitted as the window or the page changes; it
    // reports each new zoom, which the label and buttons follow.
    _view->setFitMode(PdfPageView::FitMode(mode));
    _zoom = _view->zoomFactor();
    _redraw();
}

void PdfPreviewPage::_jumpToPage(int page) {
    // Like the control itself, a number outside the document changes nothing.
    if (!_viewerReady || page < 1 || page > _view->pageCount()) return;
    _view->pageNavigator()->jump(page - 1, {}, 0);
}

void PdfPreviewPage::firstPage() {
    _jumpToPage(1);
}

void PdfPreviewPage::lastPage() {
    _jumpToPage(_totalPages);
}

void PdfPreviewPage::previousPage() {
    if (_currentPage >= 2) _jumpToPage(_currentPage - 1);
}

void PdfPreviewPage::nextPage() {
    if (_currentPage < _totalPages) _jumpToPage(_currentPage + 1);
}

void PdfPreviewPage::submitPageField() {
    _ensureSidePanel();
    QLineEdit* field = _controls->pageField();
    const std::optional<int> page = parsePageNumber(field->text());
    if (page && *page >= 1 && *page <= _totalPages) {
        _jumpToPage(*page);
        // Already on that page: no report comes, so tidy the text here ("02" -> "2").
        if (_currentPage == *page) field->setText(QString::number(*page));
        return;
    }
    field->setText(QString::number(_currentPage));
}

QCoro::Task<> PdfPreviewPage::_handlePrintCurrentPage() {
    QPointer<PdfPreviewPage> self(this);
    // A second press while the copy is being written would open a second print screen.
    if (_isPreparingPrint) co_return;
    if (!_loadedDocument || !_documentPath) {
        consoleLine(QStringLiteral("No PDF loaded"));
        showMessage(this, tr("No document loaded!"), 4000);
        emit currentPageActionFinished();
        co_return;
    }
    if (_deferUntilLayersRead([this] { _handlePrintCurrentPage(); })) co_return;
    _isPreparingPrint = true;
    struct Done {
        QPointer<PdfPreviewPage> page;
        ~Done() {
            if (page) page->_isPreparingPrint = false;
        }
    } done{self};
    try {
        const int page = _view->pageNavigator()->currentPage() + 1;
        const QString file = buildFilePath(getAppDocumentsDirectory(), QString::fromLatin1(kPreviewFileName));
        // The page is composed without the hidden layers' content, so the
        // screen's preview and every sheet cut from it show only the chosen ones.
        const PrintLayers layers = _printLayers();
        QCoro::Task<void> written = writeSinglePagePdfAsync(*_documentPath, page - 1, file, layers);
        co_await written;
        consoleLine(QStringLiteral("Temporary PDF for preview created at: ") + file);
        if (!self) co_return;
        if (OpenPrintPreviewPage& hook = openPrintPreviewPage())
            hook(this, file, _documentId.value_or(QStringLiteral("unknown")), layers);
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Error generating temporary PDF: ") + failureText(e));
        if (self) showMessage(self, tr("Error generating temporary document!"), 4000);
    }
    if (self) emit self->currentPageActionFinished();
}

void PdfPreviewPage::_handlePrintMultiplePages() {
    if (!openPrintPreviewMultiplePage()) return;
    if (_documentPath && _deferUntilLayersRead([this] { _handlePrintMultiplePages(); })) return;
    try {
        // The screen composes its pages from the document through the print
        // plan, which leaves the hidden layers' content out.
        if (OpenPrintPreviewMultiplePage& open = openPrintPreviewMultiplePage())
            open(this, _documentPath.value_or(QString()), _documentId.value_or(QStringLiteral("unknown")),
                 _currentPage, _printLayers());
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Errore apertura multipagina: ") + failureText(e));
        showMessage(this, tr("Impossibile aprire la stampa multipagina"), 4000);
    }
}

bool PdfPreviewPage::_deferUntilLayersRead(std::function<void()> action) {
    if (_layersRead) return false;
    consoleLine(QStringLiteral("Printing waits for the document's layers to be read"));
    _afterLayersRead = std::move(action);
    return true;
}

// ---- layers ----------------------------------------------------------------

QCoro::Task<> PdfPreviewPage::_loadLayers(QString path) {
    QPointer<PdfPreviewPage> self(this);
    DocumentLayers layers;
    try {
        auto work = [path] { return readLayersFromFile(path); };
        layers = co_await runOffThread(work);
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Layers not read: ") + failureText(e));
    }
    if (!self) co_return;
    _layers = layers;
    if (_layers.hasLayers()) {
        const QString id = _documentId.value_or(QString());
        _layerChoice = rememberedLayerChoice(id, _layers);
        rememberLayerChoice(id, _layers, _layerChoice);
        _controls->layers()->setLayers(_layers, _layerChoice);
        // The picture always comes from our own decision (a copy with the hidden
        // layers removed), never from the renderer's reading of the layers;
        // unreadable layers: a copy without them shows every layer's content.
        _applyLayers();
    }
    _layersRead = true;
    emit layersLoaded();
    // A print asked for meanwhile goes ahead with the choice now known.
    if (std::function<void()> action = std::exchange(_afterLayersRead, {})) action();
}

void PdfPreviewPage::setLayerShown(int group, bool shown) {
    _setLayerChoice(_layers.toggled(_layerChoice, group, shown));
}

void PdfPreviewPage::showAllLayers() { _setLayerChoice(_layers.allOn(_layerChoice)); }

void PdfPreviewPage::hideAllLayers() { _setLayerChoice(_layers.allOff(_layerChoice)); }

void PdfPreviewPage::_setLayerChoice(const LayerChoice& choice) {
    if (!_layers.isReadable()) return;
    // A click the rules refuse (a locked layer) is undone on screen.
    _controls->layers()->showChoice(_layerChoice);
    if (choice == _layerChoice) return;
    _layerChoice = choice;
    rememberLayerChoice(_documentId.value_or(QString()), _layers, _layerChoice);
    _controls->layers()->showChoice(_layerChoice);
    _applyLayers();
}

bool PdfPreviewPage::isApplyingLayers() const {
    return _layerCopier->isRunning();
}

QWidget* PdfPreviewPage::layersSection() const {
    return _controls ? _controls->layers() : nullptr;
}

void PdfPreviewPage::_applyLayers() {
    // The view shows a copy with the choice in place of the document.
    _layerCopier->apply(*_documentPath, _layerChoice);
}

void PdfPreviewPage::_handlePrintTiledPage() {
    if (!openPrintTiledPage() || !_documentPath) return;
    if (_deferUntilLayersRead([this] { _handlePrintTiledPage(); })) return;
    try {
        // The tiles are cut from the document through the print plan, which
        // leaves the hidden layers' content out, as on the other print paths.
        if (OpenPrintTiledPage& open = openPrintTiledPage())
            open(this, *_documentPath, _documentId.value_or(QStringLiteral("unknown")), _currentPage,
                 _printLayers());
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Error opening the tiled print: ") + failureText(e));
        showMessage(this, tr("The tiled print could not be opened"), 4000);
    }
}

// ---- bookmark tree -------------------------------------------------------

void PdfPreviewPage::tapBookmark(const BookmarkNode* node) {
    consoleLine(QStringLiteral("Tap su bookmark: ") + node->title);
    if (!node->page) {
        consoleLine(QStringLiteral("Bookmark senza destinazione"));
        return;
    }
    consoleLine(QStringLiteral("Salto a pagina: ") + QString::number(*node->page));
    _jumpToPage(*node->page);
}

void PdfPreviewPage::toggleBookmark(const BookmarkNode* node) {
    _ensureSidePanel();
    _controls->bookmarks()->toggle(node);
}

const ExpandedNodes& PdfPreviewPage::expandedNodes() const {
    static const ExpandedNodes none;
    return _controls ? _controls->bookmarks()->expandedNodes() : none;
}

QScrollArea* PdfPreviewPage::bookmarkList() const {
    return _controls ? _controls->bookmarks()->list() : nullptr;
}

void PdfPreviewPage::_scrollToSelectedBookmark() {
    if (_controls) _controls->bookmarks()->scrollToSelected(_currentPage);
}

// ---- drawing -------------------------------------------------------------

void PdfPreviewPage::_redraw() {
    const bool hasPath = _documentPath.has_value();
    if (!hasPath) {
        if (!_noDocumentLabel) {
            _noDocumentLabel = new QLabel(tr("No document loaded"), _documentArea);
            _noDocumentLabel->setObjectName(QStringLiteral("noDocumentLabel"));
            _noDocumentLabel->setAlignment(Qt::AlignCenter);
            _noDocumentLabel->setFont(panelFont(16, QFont::Medium));
            _noDocumentLabel->setStyleSheet(QStringLiteral("color: rgba(0,0,0,138);"));
            _documentArea->addWidget(_noDocumentLabel);
        }
        _documentArea->setCurrentWidget(_noDocumentLabel);
    } else if (_viewerError) {
        if (!_viewerErrorLabel) {
            _viewerErrorLabel = new QLabel(_documentArea);
            _viewerErrorLabel->setObjectName(QStringLiteral("viewerErrorLabel"));
            _viewerErrorLabel->setAlignment(Qt::AlignCenter);
            _viewerErrorLabel->setWordWrap(true);
            _viewerErrorLabel->setFont(panelFont(15, QFont::Medium));
            _viewerErrorLabel->setStyleSheet(
                QStringLiteral("color: %1; padding: 24px;").arg(AppStyles::css(AppStyles::primaryColor())));
            _documentArea->addWidget(_viewerErrorLabel);
        }
        _viewerErrorLabel->setText(tr("The document could not be opened.\n") + *_viewerError);
        _documentArea->setCurrentWidget(_viewerErrorLabel);
    } else {
        _documentArea->setCurrentWidget(_viewerPane);
    }
    const bool covered = hasPath && !_viewerReady && !_viewerError;
    _cover->setVisible(covered);
    if (covered) {
        _cover->raise();
        // Its spinner and words once the event loop runs, if the document is
        // still loading then; usually it is open by then, and the cover is
        // never painted at all.
        if (!_cover->layout()) QTimer::singleShot(0, this, &PdfPreviewPage::_fillCover);
    }
    if (!_controls) return; // the side panel's controls are not made yet

    _controls->bookmarks()->showState(hasPath, _isLoadingBookmarks, _currentPage);
    ViewerControls controls;
    controls.hasDocument = hasPath;
    controls.ready = _viewerReady;
    controls.zoomText = zoomLabel(_zoom);
    controls.canZoomOut = _zoom > _minZoom;
    controls.canZoomIn = _zoom < _maxZoom;
    controls.canGoBack = _currentPage >= 2;
    controls.canGoForward = _currentPage < _totalPages;
    controls.totalPages = _totalPages;
    controls.measuring = _measure->isMeasuring();
    _controls->showControls(controls);
}

void PdfPreviewPage::_buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("viewerBody"));
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_buildSidePanelFrame());

    _documentArea = new QStackedWidget(_body);
    _documentArea->setObjectName(QStringLiteral("documentArea"));
    _documentArea->setAutoFillBackground(true);
    QPalette grey = _documentArea->palette();
    grey.setColor(QPalette::Window, kDocumentBackground);
    grey.setColor(QPalette::Base, kDocumentBackground);
    grey.setColor(QPalette::Dark, kDocumentBackground);
    _documentArea->setPalette(grey);

    // "No document loaded" and the viewer's error are made when they are shown.
    _viewerPane = new QWidget(_documentArea);
    _viewerPane->setObjectName(QStringLiteral("viewerPane"));
    _paneLayout = new QVBoxLayout(_viewerPane);
    _paneLayout->setContentsMargins(0, 0, 0, 0);
    _paneLayout->setSpacing(0);
    _view->setParent(_viewerPane);
    _view->setObjectName(QStringLiteral("pdfView"));
    _view->setZoomFactor(_zoom);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setPalette(grey);
    _view->viewport()->setPalette(grey);
    _view->viewport()->installEventFilter(this);
    _paneLayout->addWidget(_view, 1);
    _documentArea->addWidget(_viewerPane);
    connect(_view, &PdfPageView::zoomStepsRequested, this, &PdfPreviewPage::_onZoomSteps);
    connect(_view, &PdfPageView::zoomFactorChanged, this, [this](qreal factor) {
        // A fitted zoom changes with the window and the page; the label follows it.
        if (_view->fitMode() == PdfPageView::FitMode::None || factor == _zoom) return;
        _zoom = factor;
        _redraw();
    });
    connect(_view, &PdfPageView::documentReady, this, &PdfPreviewPage::_onDocumentLoaded);
    connect(_view, &PdfPageView::documentFailed, this,
            [this](QPdfDocument::Error error) { _onDocumentFailed(viewerErrorText(error)); });
    connect(_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            [this](int page) { _onPageChanged(page + 1); });
    row->addWidget(_documentArea, 1);
    outer->addWidget(_body, 1);

    auto* footer = new AppFooter(this);
    outer->addWidget(footer);

    // The loading cover lies over the whole body, side panel included, and takes
    // every click; the footer stays uncovered.
    _cover = new QWidget(_body);
    _cover->setObjectName(QStringLiteral("loadingCover"));
    _cover->setAutoFillBackground(true);
    QPalette white = _cover->palette();
    white.setColor(QPalette::Window, Qt::white);
    _cover->setPalette(white);
    _body->installEventFilter(this);
    _cover->hide();

    // Without a document there is no page to wait for.
    if (!_documentPath) _ensureSidePanel();
}

void PdfPreviewPage::_fillCover() {
    if (_cover->layout() || _cover->isHidden()) return;
    auto* coverLayout = new QVBoxLayout(_cover);
    coverLayout->addStretch(1);
    auto* coverSpinner = new Spinner(_cover, 36);
    coverLayout->addWidget(coverSpinner, 0, Qt::AlignHCenter);
    coverLayout->addSpacing(16);
    auto* coverText = new QLabel(tr("Loading document..."), _cover);
    coverText->setObjectName(QStringLiteral("loadingText"));
    coverText->setFont(panelFont(14, QFont::Medium));
    coverText->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyles::css(AppStyles::primaryColor())));
    coverLayout->addWidget(coverText, 0, Qt::AlignHCenter);
    coverLayout->addStretch(1);
    coverSpinner->show();
    coverText->show();
}

QWidget* PdfPreviewPage::_buildSidePanelFrame() {
    _sidePanel = new QWidget(_body);
    _sidePanel->setObjectName(QStringLiteral("sidePanel"));
    _sidePanel->setFixedWidth(kSidePanelWidth);
    _sidePanel->setAttribute(Qt::WA_StyledBackground);
    _sidePanel->setStyleSheet(QStringLiteral("#sidePanel { background: white; border-right: 1px solid %1; }")
                                  .arg(AppStyles::css(panelDividerColor())));
    return _sidePanel;
}

void PdfPreviewPage::_ensureSidePanel() {
    if (_controls) return;
    _findBar = new FindBar(_view, _viewerPane);
    // The screen takes the keyboard back when the bar closes.
    connect(_findBar, &FindBar::closed, this, [this] { setFocus(Qt::OtherFocusReason); });
    _paneLayout->insertWidget(0, _findBar);
    placeInTabOrder(_view->previousInFocusChain(), {_findBar}); // above the page, before it for Tab
    _buildSidePanel();
    if (_viewerReady) _controls->pageField()->setText(QString::number(_currentPage));
    _redraw();
    emit sidePanelBuilt();
}

void PdfPreviewPage::_buildSidePanel() {
    // The controls are made in a widget of their own, shown once it is whole:
    // the frame is already on screen.
    auto* frameLayout = new QVBoxLayout(_sidePanel);
    frameLayout->setContentsMargins(0, 0, 1, 0);
    frameLayout->setSpacing(0);
    _controls = new ViewerSidePanel(kSidePanelWidth, _sidePanel);
    frameLayout->addWidget(_controls);
    connect(_controls, &ViewerSidePanel::backPressed, this, [this] {
        if (NavigationStack* stack = NavigationStack::of(this)) stack->pop();
    });
    connect(_controls, &ViewerSidePanel::printCurrentPage, this, [this] { _handlePrintCurrentPage(); });
    connect(_controls, &ViewerSidePanel::printMultiplePages, this, &PdfPreviewPage::_handlePrintMultiplePages);
    connect(_controls, &ViewerSidePanel::printTiledPage, this, &PdfPreviewPage::_handlePrintTiledPage);
    connect(_controls, &ViewerSidePanel::fitWidth, this, &PdfPreviewPage::fitWidth);
    connect(_controls, &ViewerSidePanel::fitPage, this, &PdfPreviewPage::fitPage);
    connect(_controls, &ViewerSidePanel::find, this, &PdfPreviewPage::openFind);
    connect(_controls, &ViewerSidePanel::measureClicked, this, &PdfPreviewPage::setMeasuring);
    connect(_controls, &ViewerSidePanel::zoomIn, this, &PdfPreviewPage::zoomIn);
    connect(_controls, &ViewerSidePanel::zoomOut, this, &PdfPreviewPage::zoomOut);
    connect(_controls, &ViewerSidePanel::previousPage, this, &PdfPreviewPage::previousPage);
    connect(_controls, &ViewerSidePanel::nextPage, this, &PdfPreviewPage::nextPage);
    connect(_controls, &ViewerSidePanel::pageSubmitted, this, &PdfPreviewPage::submitPageField);
    LayerPanel* layers = _controls->layers();
    connect(layers, &LayerPanel::layerClicked, this, &PdfPreviewPage::setLayerShown);
    connect(layers, &LayerPanel::allRequested, this, &PdfPreviewPage::showAllLayers);
    connect(layers, &LayerPanel::noneRequested, this, &PdfPreviewPage::hideAllLayers);
    BookmarkPanel* bookmarks = _controls->bookmarks();
    bookmarks->setBookmarks(_bookmarks);
    connect(bookmarks, &BookmarkPanel::tapped, this, &PdfPreviewPage::tapBookmark);
    _controls->addPrintAction(makeProjectButton(_controls, [this] { projectCurrentPage(); }));
    _controls->addZoomAction(_actualSize->makeButton(_controls));
    _controls->show();
}

// ---- keys ----------------------------------------------------------------

void PdfPreviewPage::keyPressEvent(QKeyEvent* event) {
    // Keys the focused field or the page view left alone.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && _viewerReady) {
        switch (event->key()) {
        case Qt::Key_PageUp:
            previousPage();
            return;
        case Qt::Key_PageDown:
            nextPage();
            return;
        case Qt::Key_Home:
            firstPage();
            return;
        case Qt::Key_End:
            lastPage();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The screen has the keyboard (nothing clicked yet): the arrows scroll the page.
            QCoreApplication::sendEvent(_view, event);
            return;
        case Qt::Key_M:
            setMeasuring(!isMeasuring());
            return;
        case Qt::Key_Escape:
            if (isMeasuring()) {
                setMeasuring(false);
                return;
            }
            if (isFindOpen()) {
                closeFind();
                return;
            }
            break;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

// ---- find and measure ------------------------------------------------------

bool PdfPreviewPage::isFindOpen() const {
    return _findBar && _findBar->isOpen();
}

void PdfPreviewPage::openFind() {
    if (!_viewerReady) return;
    _ensureSidePanel();
    _findBar->open();
}

void PdfPreviewPage::closeFind() {
    if (_findBar) _findBar->dismiss();
}

void PdfPreviewPage::findNext() {
    if (_findBar) _findBar->findNext();
}

void PdfPreviewPage::findPrevious() {
    if (_findBar) _findBar->findPrevious();
}

QString PdfPreviewPage::findCountText() const {
    return _findBar ? _findBar->countText() : QString();
}

void PdfPreviewPage::setMeasuring(bool on) {
    if (on && !_viewerReady) on = false;
    _measure->setMeasuring(on);
    _redraw();
}

bool PdfPreviewPage::isMeasuring() const {
    return _measure->isMeasuring();
}

std::optional<double> PdfPreviewPage::measuredInches() const {
    return _measure->measuredInches();
}

QString PdfPreviewPage::measureText() const {
    return _measure->measureText();
}

void PdfPreviewPage::_placeCover() {
    if (_cover && _body) _cover->setGeometry(_body->rect());
}

bool PdfPreviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _body && event->type() == QEvent::Resize) _placeCover();
    // Right after the paint that put the first page on screen.
    if (watched == _view->viewport() && event->type() == QEvent::Paint && !_bookmarksStarted &&
        _view->isCurrentPageShown())
        QTimer::singleShot(0, this, &PdfPreviewPage::_startBookmarks);
    return QWidget::eventFilter(watched, event);
}

void PdfPreviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _placeCover();
    // The screen takes the keyboard when it opens, so its shortcut works at once.
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

void PdfPreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeCover();
}

} // namespace vl
