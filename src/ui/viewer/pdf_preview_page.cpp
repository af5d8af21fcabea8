#include "ui/viewer/pdf_preview_page.h"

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
#include "ui/components/spinner.h"
#include "ui/viewer/bookmark_row.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/viewer/print_button.h"
#include "ui/viewer/viewer_icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QCoroFuture>
#include <QEasingCurve>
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
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>

namespace vl {
namespace {

const QColor kDivider = QColor::fromRgba(0xFFE0E0E0);
const QColor kDocumentBackground = QColor::fromRgba(0xFFEEEEEE);
const QColor kIconColor = QColor::fromRgba(0xDD000000);
const QColor kIconDisabled = QColor::fromRgba(0x61000000);
const QColor kHeadingColor = QColor::fromRgba(0xFF757575);

QFont montserrat(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("Montserrat"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, kDivider);
    line->setPalette(pal);
    return line;
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = montserrat(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyles::css(kHeadingColor)));
    return label;
}

QToolButton* iconButton(ViewerIcon icon, int size, const QString& tooltip, const QString& name,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(viewerIcon(icon, size, kIconColor, kIconDisabled));
    button->setIconSize({size, size});
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px; border-radius: 16px; }"
                                         "QToolButton:hover:enabled { background: rgba(0,0,0,18); }"
                                         "QToolButton:pressed { background: rgba(0,0,0,36); }"));
    return button;
}

// What the viewer control reports when it cannot open a file, in words.
QString viewerErrorText(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("The document file was not found.");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("The file is not a valid PDF document or is damaged.");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("The document is protected by a password.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("The document uses an unsupported security scheme.");
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown:
    case QPdfDocument::Error::None:
        break;
    }
    return QStringLiteral("The document could not be read.");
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
    setFocusPolicy(Qt::StrongFocus);
    // The page view exists and starts reading before the rest of the screen is
    // built, so the first page is drawn on a worker while the widgets are made.
    _view = new PdfPageView(this);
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
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &PdfPreviewPage::openFind);

    _redraw();
}

PdfPreviewPage::~PdfPreviewPage() {
    // The layer copy is a working file of this screen.
    if (!_viewCopyPath.isEmpty()) QFile::remove(_viewCopyPath);
}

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
        _trueSizes = outcome.trueSizes;
        _rowsDirty = true;
    }
    _isLoadingBookmarks = false;
    _redraw();
    if (!outcome.error.isEmpty())
        showMessage(this, QStringLiteral("Errore nel caricamento del documento"), 4000);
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
    if (_pageField) _pageField->setText(QStringLiteral("1"));
    _applyZoom();
    _redraw();
}

void PdfPreviewPage::_onPageChanged(int page) {
    if (!_viewerReady) return;
    _currentPage = page;
    _totalPages = std::max(1, _view->pageCount());
    if (_pageField) _pageField->setText(QString::number(page));
    _redraw();
    _scrollToSelectedBookmark();
    _applyZoom();
    _updateMeasure();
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
    const std::optional<int> page = parsePageNumber(_pageField->text());
    if (page && *page >= 1 && *page <= _totalPages) {
        _jumpToPage(*page);
        // Already on that page: no report comes, so tidy the text here ("02" -> "2").
        if (_currentPage == *page) _pageField->setText(QString::number(*page));
        return;
    }
    _pageField->setText(QString::number(_currentPage));
}

QCoro::Task<> PdfPreviewPage::_handlePrintCurrentPage() {
    QPointer<PdfPreviewPage> self(this);
    // A second press while the copy is being written would open a second print screen.
    if (_isPreparingPrint) co_return;
    if (!_loadedDocument || !_documentPath) {
        consoleLine(QStringLiteral("No PDF loaded"));
        showMessage(this, QStringLiteral("No document loaded!"), 4000);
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
        if (self) showMessage(self, QStringLiteral("Error generating temporary document!"), 4000);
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
        showMessage(this, QStringLiteral("Impossibile aprire la stampa multipagina"), 4000);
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
        _buildLayerRows();
        _layersSection->show();
        // Unreadable layers: a copy without them shows every layer's content.
        if (!_layers.isReadable() || _layerChoice != _layers.defaultChoice()) _applyLayers();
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
    _syncLayerRows();
    if (choice == _layerChoice) return;
    _layerChoice = choice;
    rememberLayerChoice(_documentId.value_or(QString()), _layers, _layerChoice);
    _syncLayerRows();
    _applyLayers();
}

QCoro::Task<> PdfPreviewPage::_applyLayers() {
    // One copy at a time; clicks meanwhile are folded into the next one.
    if (_layerCopyRunning) {
        _layerCopyPending = true;
        co_return;
    }
    QPointer<PdfPreviewPage> self(this);
    _layerCopyRunning = true;
    do {
        _layerCopyPending = false;
        const QString source = *_documentPath;
        const LayerChoice choice = _layerChoice;
        const QString out = buildFilePath(getAppDocumentsDirectory(),
                                          QStringLiteral("layers_view_%1.pdf").arg(++_layerCopySerial));
        bool written = true;
        try {
            auto work = [source, choice, out] { writeLayerViewCopy(source, choice, out); };
            co_await runOffThread(work);
        } catch (const std::exception& e) {
            written = false;
            consoleLine(QStringLiteral("Layers not applied: ") + failureText(e));
        }
        if (!self) {
            QFile::remove(out);
            co_return;
        }
        if (!written) {
            showMessage(this, QStringLiteral("The chosen layers cannot be shown"), 4000);
            continue;
        }
        // The view shows the copy in place of the document, at the same page and zoom.
        _view->open(out);
        if (!_viewCopyPath.isEmpty()) QFile::remove(_viewCopyPath);
        _viewCopyPath = out;
    } while (_layerCopyPending);
    _layerCopyRunning = false;
    emit layersApplied();
}

void PdfPreviewPage::_buildLayerRows() {
    QLayout* rows = _layerRows->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _layerChecks = QList<QCheckBox*>(_layers.groups.size(), nullptr);
    const bool readable = _layers.isReadable();
    _layersMessage->setVisible(!readable);
    _layerButtons->setVisible(readable);
    _layerRows->parentWidget()->parentWidget()->setVisible(readable);
    if (!readable) return;
    QHash<int, QStringList> radioPeers;
    for (const QList<int>& set : _layers.radioGroups)
        for (int g : set)
            for (int other : set)
                if (other != g) radioPeers[g].append(_layers.groups[other].name);
    int height = 8;
    for (const LayerRow& row : _layers.rows) {
        const int indent = 12 + 18 * std::min(row.depth, 6);
        if (row.group < 0) {
            auto* label = new QLabel(row.label, _layerRows);
            label->setFont(montserrat(12, QFont::DemiBold));
            label->setContentsMargins(indent, 4, 8, 2);
            rows->addWidget(label);
            height += 24;
            continue;
        }
        const LayerGroup& group = _layers.groups[row.group];
        const QString name = group.name.isEmpty() ? QStringLiteral("(unnamed)") : group.name;
        auto* check = new QCheckBox(group.locked ? name + QStringLiteral(" (locked)") : name, _layerRows);
        check->setObjectName(QStringLiteral("layerCheck"));
        check->setFont(montserrat(13));
        check->setStyleSheet(QStringLiteral("QCheckBox { margin-left: %1px; padding: 3px 0; }").arg(indent));
        check->setEnabled(!group.locked);
        if (group.locked) check->setToolTip(QStringLiteral("This layer is locked by the document"));
        else if (radioPeers.contains(row.group))
            check->setToolTip(QStringLiteral("Shown alone: turns off %1").arg(radioPeers[row.group].join(u", ")));
        const int index = row.group;
        connect(check, &QCheckBox::clicked, this, [this, index](bool on) { setLayerShown(index, on); });
        rows->addWidget(check);
        _layerChecks[row.group] = check;
        height += 26;
    }
    _layerRows->parentWidget()->parentWidget()->setFixedHeight(std::min(height, 200));
    _syncLayerRows();
}

void PdfPreviewPage::_syncLayerRows() {
    for (int g = 0; g < _layerChecks.size(); ++g) {
        QCheckBox* check = _layerChecks[g];
        if (!check) continue;
        const QSignalBlocker block(check);
        check->setChecked(_layerChoice.value(g));
    }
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
        showMessage(this, QStringLiteral("The tiled print could not be opened"), 4000);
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
    _expandedNodes[node] = !_expandedNodes.value(node, false);
    _rowsDirty = true;
    _redraw();
}

QList<QWidget*> PdfPreviewPage::_buildBookmarkList(const BookmarkList& nodes, int indent,
                                                   const BookmarkNode* active) {
    QList<QWidget*> rows;
    for (const BookmarkNodePtr& n : nodes) {
        const BookmarkNode* node = n.get();
        const bool expanded = _expandedNodes.value(node, false);
        rows.append(new BookmarkRow(
            node, indent, node == active, expanded, [this, node] { tapBookmark(node); },
            [this, node] { toggleBookmark(node); }));
        if (!n->children.isEmpty() && expanded)
            rows.append(_buildBookmarkList(n->children, indent + 1, active));
    }
    return rows;
}

void PdfPreviewPage::_rebuildBookmarkRows() {
    const BookmarkPath path = findActiveBookmarkPath(_bookmarks, _currentPage);
    const BookmarkNode* active = path.isEmpty() ? nullptr : path.last();
    if (!_rowsDirty) {
        // Only the highlight moves: no need to build every row again.
        if (active == _rowsActive) return;
        for (BookmarkRow* row :
             _bookmarkRows->findChildren<BookmarkRow*>(QString(), Qt::FindDirectChildrenOnly))
            row->setActive(row->node() == active);
        _rowsActive = active;
        return;
    }
    while (QLayoutItem* item = _bookmarkRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (QWidget* row : _buildBookmarkList(_bookmarks, 0, active))
        _bookmarkRowsLayout->addWidget(row);
    _bookmarkRowsLayout->addStretch(1);
    _rowsActive = active;
    _rowsDirty = false;
}

void PdfPreviewPage::_scrollToSelectedBookmark() {
    if (_bookmarks.isEmpty()) return;
    const BookmarkPath path = findActiveBookmarkPath(_bookmarks, _currentPage);
    if (path.isEmpty()) return;
    bool changed = false;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (!_expandedNodes.value(path[i], false)) {
            _expandedNodes[path[i]] = true;
            changed = true;
        }
    }
    if (changed) {
        _rowsDirty = true;
        _redraw();
    }
    const BookmarkNode* active = path.last();
    // After the rows are laid out, so the list knows its new length.
    QTimer::singleShot(0, this, [this, active] { _animateBookmarkScroll(active); });
}

void PdfPreviewPage::_animateBookmarkScroll(const BookmarkNode* active) {
    const int index = findBookmarkIndexInTree(_bookmarks, active, _expandedNodes);
    if (index == -1 || !_bookmarkScroll->isVisible()) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = _bookmarkScroll->verticalScrollBar();
    const int target = std::clamp(index * kScrollRowHeight, 0, bar->maximum());
    _scrollAnimation->stop();
    _scrollAnimation->setStartValue(bar->value());
    _scrollAnimation->setEndValue(target);
    _scrollAnimation->start();
}

// ---- drawing -------------------------------------------------------------

void PdfPreviewPage::_redraw() {
    const bool hasPath = _documentPath.has_value();
    if (!hasPath) {
        if (!_noDocumentLabel) {
            _noDocumentLabel = new QLabel(QStringLiteral("No document loaded"), _documentArea);
            _noDocumentLabel->setObjectName(QStringLiteral("noDocumentLabel"));
            _noDocumentLabel->setAlignment(Qt::AlignCenter);
            _noDocumentLabel->setFont(montserrat(16, QFont::Medium));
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
            _viewerErrorLabel->setFont(montserrat(15, QFont::Medium));
            _viewerErrorLabel->setStyleSheet(
                QStringLiteral("color: %1; padding: 24px;").arg(AppStyles::css(AppStyles::primaryColor())));
            _documentArea->addWidget(_viewerErrorLabel);
        }
        _viewerErrorLabel->setText(QStringLiteral("The document could not be opened.\n") + *_viewerError);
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
    if (!_pageField) return; // the side panel's controls are not made yet

    _currentPageButton->setEnabledState(hasPath);
    _multiplePagesButton->setEnabledState(hasPath);
    _tiledPageButton->setEnabledState(hasPath);

    _navigationHeading->setVisible(hasPath && !_isLoadingBookmarks && !_bookmarks.isEmpty());
    if (!hasPath) {
        _bookmarkArea->setCurrentWidget(_bookmarkEmpty);
    } else if (_isLoadingBookmarks) {
        _bookmarkArea->setCurrentWidget(_bookmarkLoading);
    } else if (!_bookmarks.isEmpty()) {
        _rebuildBookmarkRows();
        _bookmarkArea->setCurrentWidget(_bookmarkScroll);
    } else {
        _bookmarkArea->setCurrentWidget(_bookmarkEmpty);
    }

    _zoomLabel->setText(zoomLabel(_zoom));
    _zoomOutButton->setEnabled(_zoom > _minZoom);
    _zoomInButton->setEnabled(_zoom < _maxZoom);

    _previousButton->setEnabled(_currentPage >= 2);
    _nextButton->setEnabled(_currentPage < _totalPages);
    _totalLabel->setText(QStringLiteral("/ ") + QString::number(_totalPages));
    _measureButton->setChecked(_measuring);
    for (QToolButton* tool : {_fitWidthButton, _fitPageButton, _findButton, _measureButton})
        tool->setEnabled(_viewerReady);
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
    connect(_view, &PdfPageView::searchHitsChanged, this, &PdfPreviewPage::_onSearchHits);
    connect(_view, &PdfPageView::searchCounted, this, &PdfPreviewPage::_onSearchHits);
    connect(_view, &PdfPageView::searchFinished, this, &PdfPreviewPage::_onSearchHits);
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

    _scrollAnimation = new QVariantAnimation(this);
    _scrollAnimation->setDuration(kScrollDurationMs);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    _scrollAnimation->setEasingCurve(easeInOut);
    connect(_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _bookmarkScroll->verticalScrollBar()->setValue(value.toInt()); });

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
    auto* coverText = new QLabel(QStringLiteral("Loading document..."), _cover);
    coverText->setObjectName(QStringLiteral("loadingText"));
    coverText->setFont(montserrat(14, QFont::Medium));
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
                                  .arg(AppStyles::css(kDivider)));
    return _sidePanel;
}

void PdfPreviewPage::_ensureSidePanel() {
    if (_pageField) return;
    _paneLayout->insertWidget(0, _buildFindBar(_viewerPane));
    _buildSidePanel();
    if (_viewerReady) _pageField->setText(QString::number(_currentPage));
    _redraw();
    emit sidePanelBuilt();
}

void PdfPreviewPage::_buildSidePanel() {
    // The controls are made in a widget of their own, shown once it is whole:
    // the frame is already on screen.
    auto* frameLayout = new QVBoxLayout(_sidePanel);
    frameLayout->setContentsMargins(0, 0, 1, 0);
    frameLayout->setSpacing(0);
    auto* panel = new QWidget(_sidePanel);
    panel->setObjectName(QStringLiteral("sidePanelControls"));
    frameLayout->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    // 1. Back and logo.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 12, 8);
    header->setSpacing(4);
    QToolButton* back =
        iconButton(ViewerIcon::Back, 22, QStringLiteral("Back"), QStringLiteral("backButton"), panel);
    connect(back, &QToolButton::clicked, this, [this] {
        if (NavigationStack* stack = NavigationStack::of(this)) stack->pop();
    });
    header->addWidget(back);
    auto* logo = new QLabel(panel);
    logo->setObjectName(QStringLiteral("viewerLogo"));
    // The small copy of the logo: enough pixels for this size, a tenth of the decoding.
    const QPixmap logoPixmap(QStringLiteral(":/assets/images/vellmora-logo-small.png"));
    const int logoWidth = kSidePanelWidth - 8 - 12 - 4 - back->sizeHint().width();
    QPixmap scaledLogo =
        logoPixmap.scaled(QSize(logoWidth, 36) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaledLogo.setDevicePixelRatio(2);
    logo->setPixmap(scaledLogo);
    logo->setFixedHeight(36);
    logo->setAlignment(Qt::AlignCenter);
    header->addWidget(logo, 1);
    layout->addLayout(header);

    // 2-3. Print section.
    layout->addWidget(divider(panel));
    auto* print = new QVBoxLayout;
    print->setContentsMargins(12, 12, 12, 12);
    print->setSpacing(8);
    print->addWidget(sectionHeading(QStringLiteral("PRINT"), panel));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    _currentPageButton = new PrintButton(
        ViewerIcon::Document, QStringLiteral("Current\nPage"), AppStyles::secondaryColor(), false,
        [this] { _handlePrintCurrentPage(); }, panel);
    _currentPageButton->setObjectName(QStringLiteral("currentPageButton"));
    _multiplePagesButton = new PrintButton(
        ViewerIcon::Copy, QStringLiteral("Multiple\nPages"), AppStyles::primaryColor(), false,
        [this] { _handlePrintMultiplePages(); }, panel);
    _multiplePagesButton->setObjectName(QStringLiteral("multiplePagesButton"));
    _tiledPageButton = new PrintButton(
        ViewerIcon::Tiles, QStringLiteral("Tiled\nPage"), AppStyles::primaryColor(), false,
        [this] { _handlePrintTiledPage(); }, panel);
    _tiledPageButton->setObjectName(QStringLiteral("tiledPageButton"));
    buttons->addWidget(_currentPageButton, 1);
    buttons->addWidget(_multiplePagesButton, 1);
    buttons->addWidget(_tiledPageButton, 1);
    print->addLayout(buttons);
    layout->addLayout(print);

    // Layers, only for documents that have them.
    _layersSection = new QWidget(panel);
    _layersSection->setObjectName(QStringLiteral("layersSection"));
    auto* layers = new QVBoxLayout(_layersSection);
    layers->setContentsMargins(0, 0, 0, 8);
    layers->setSpacing(0);
    layers->addWidget(divider(_layersSection));
    auto* layersHead = new QHBoxLayout;
    layersHead->setContentsMargins(12, 12, 8, 4);
    layersHead->addWidget(sectionHeading(QStringLiteral("LAYERS"), _layersSection));
    layersHead->addStretch(1);
    _layerButtons = new QWidget(_layersSection);
    auto* shortcuts = new QHBoxLayout(_layerButtons);
    shortcuts->setContentsMargins(0, 0, 0, 0);
    shortcuts->setSpacing(2);
    for (const auto& [text, all] : {std::pair{QStringLiteral("All"), true}, std::pair{QStringLiteral("None"), false}}) {
        auto* button = new QPushButton(text, _layerButtons);
        button->setObjectName(all ? QStringLiteral("layersAll") : QStringLiteral("layersNone"));
        button->setFont(montserrat(12, QFont::DemiBold));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }"
                                             "QPushButton:hover { background: rgba(0,0,0,18); border-radius: 4px; }")
                                  .arg(AppStyles::css(AppStyles::primaryColor())));
        connect(button, &QPushButton::clicked, this, [this, all = all] { all ? showAllLayers() : hideAllLayers(); });
        shortcuts->addWidget(button);
    }
    layersHead->addWidget(_layerButtons);
    layers->addLayout(layersHead);
    _layersMessage = new QLabel(QString::fromLatin1(kLayersUnreadableText), _layersSection);
    _layersMessage->setObjectName(QStringLiteral("layersMessage"));
    _layersMessage->setWordWrap(true);
    _layersMessage->setFont(montserrat(12));
    _layersMessage->setContentsMargins(12, 4, 12, 4);
    _layersMessage->hide();
    layers->addWidget(_layersMessage);
    auto* layerScroll = new QScrollArea(_layersSection);
    layerScroll->setObjectName(QStringLiteral("layerList"));
    layerScroll->setWidgetResizable(true);
    layerScroll->setFrameShape(QFrame::NoFrame);
    layerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _layerRows = new QWidget;
    _layerRows->setObjectName(QStringLiteral("layerRows"));
    _layerRows->setStyleSheet(QStringLiteral("#layerRows { background: white; }"));
    auto* rowsLayout = new QVBoxLayout(_layerRows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    rowsLayout->setAlignment(Qt::AlignTop);
    layerScroll->setWidget(_layerRows);
    layers->addWidget(layerScroll);
    _layersSection->hide();
    layout->addWidget(_layersSection);

    // 4-6. Navigation.
    layout->addWidget(divider(panel));
    _navigationHeading = sectionHeading(QStringLiteral("NAVIGATION"), panel);
    _navigationHeading->setObjectName(QStringLiteral("navigationHeading"));
    _navigationHeading->setContentsMargins(12, 12, 12, 4);
    layout->addWidget(_navigationHeading);

    _bookmarkArea = new QStackedWidget(panel);
    _bookmarkArea->setObjectName(QStringLiteral("bookmarkArea"));
    _bookmarkEmpty = new QWidget(_bookmarkArea);
    _bookmarkEmpty->setObjectName(QStringLiteral("bookmarkEmpty"));
    _bookmarkArea->addWidget(_bookmarkEmpty);
    _bookmarkLoading = new QWidget(_bookmarkArea);
    _bookmarkLoading->setObjectName(QStringLiteral("bookmarkSpinner"));
    auto* loadingLayout = new QVBoxLayout(_bookmarkLoading);
    loadingLayout->addWidget(new Spinner(_bookmarkLoading, 24), 0, Qt::AlignCenter);
    _bookmarkArea->addWidget(_bookmarkLoading);
    _bookmarkScroll = new QScrollArea(_bookmarkArea);
    _bookmarkScroll->setObjectName(QStringLiteral("bookmarkList"));
    _bookmarkScroll->setWidgetResizable(true);
    _bookmarkScroll->setFrameShape(QFrame::NoFrame);
    _bookmarkScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _bookmarkRows = new QWidget;
    _bookmarkRows->setObjectName(QStringLiteral("bookmarkRows"));
    _bookmarkRows->setStyleSheet(QStringLiteral("#bookmarkRows { background: white; }"));
    _bookmarkRowsLayout = new QVBoxLayout(_bookmarkRows);
    _bookmarkRowsLayout->setContentsMargins(0, 0, 0, 0);
    _bookmarkRowsLayout->setSpacing(0);
    _bookmarkScroll->setWidget(_bookmarkRows);
    _bookmarkArea->addWidget(_bookmarkScroll);
    layout->addWidget(_bookmarkArea, 1);

    // 7-9. Tools, zoom and page rows.
    layout->addWidget(divider(panel));
    auto* toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(0, 8, 0, 0);
    toolRow->setSpacing(2);
    toolRow->addStretch(1);
    _fitWidthButton = iconButton(ViewerIcon::FitWidth, 20, QStringLiteral("Fit width"),
                                 QStringLiteral("fitWidthButton"), panel);
    connect(_fitWidthButton, &QToolButton::clicked, this, &PdfPreviewPage::fitWidth);
    _fitPageButton = iconButton(ViewerIcon::FitPage, 20, QStringLiteral("Fit page"),
                                QStringLiteral("fitPageButton"), panel);
    connect(_fitPageButton, &QToolButton::clicked, this, &PdfPreviewPage::fitPage);
    _findButton = iconButton(ViewerIcon::Search, 20, QStringLiteral("Find (Ctrl+F)"),
                             QStringLiteral("findButton"), panel);
    connect(_findButton, &QToolButton::clicked, this, &PdfPreviewPage::openFind);
    _measureButton = iconButton(ViewerIcon::Ruler, 20, QStringLiteral("Measure (M)"),
                                QStringLiteral("measureButton"), panel);
    _measureButton->setCheckable(true);
    _measureButton->setStyleSheet(_measureButton->styleSheet() +
                                  QStringLiteral("QToolButton:checked { background: rgba(0,0,0,36); }"));
    connect(_measureButton, &QToolButton::clicked, this, [this](bool on) { setMeasuring(on); });
    for (QToolButton* tool : {_fitWidthButton, _fitPageButton, _findButton, _measureButton})
        toolRow->addWidget(tool);
    toolRow->addStretch(1);
    layout->addLayout(toolRow);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->setContentsMargins(0, 2, 0, 0);
    zoomRow->setSpacing(2);
    zoomRow->addStretch(1);
    _zoomOutButton = iconButton(ViewerIcon::ZoomOut, 20, QStringLiteral("Zoom out"),
                                QStringLiteral("zoomOutButton"), panel);
    connect(_zoomOutButton, &QToolButton::clicked, this, &PdfPreviewPage::zoomOut);
    _zoomLabel = new QLabel(panel);
    _zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    _zoomLabel->setFixedWidth(48);
    _zoomLabel->setAlignment(Qt::AlignCenter);
    _zoomLabel->setFont(montserrat(12, QFont::Medium));
    _zoomInButton =
        iconButton(ViewerIcon::ZoomIn, 20, QStringLiteral("Zoom in"), QStringLiteral("zoomInButton"), panel);
    connect(_zoomInButton, &QToolButton::clicked, this, &PdfPreviewPage::zoomIn);
    zoomRow->addWidget(_zoomOutButton);
    zoomRow->addWidget(_zoomLabel);
    zoomRow->addWidget(_zoomInButton);
    zoomRow->addStretch(1);
    layout->addLayout(zoomRow);

    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 4, 0, 4);
    pageRow->setSpacing(4);
    pageRow->addStretch(1);
    _previousButton = iconButton(ViewerIcon::ChevronLeft, 22, QStringLiteral("Previous page"),
                                 QStringLiteral("previousPageButton"), panel);
    connect(_previousButton, &QToolButton::clicked, this, &PdfPreviewPage::previousPage);
    _pageField = new QLineEdit(panel);
    _pageField->setObjectName(QStringLiteral("pageField"));
    _pageField->setFixedWidth(40);
    _pageField->setAlignment(Qt::AlignCenter);
    _pageField->setInputMethodHints(Qt::ImhDigitsOnly);
    _pageField->setFont(montserrat(13));
    _pageField->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid rgba(0,0,0,97); border-radius: 4px;"
                       " padding: 3px 2px; background: white; }"
                       "QLineEdit:focus { border: 1px solid %1; }")
            .arg(AppStyles::css(AppStyles::primaryColor())));
    connect(_pageField, &QLineEdit::returnPressed, this, &PdfPreviewPage::submitPageField);
    _totalLabel = new QLabel(panel);
    _totalLabel->setObjectName(QStringLiteral("totalPagesLabel"));
    _totalLabel->setFont(montserrat(12));
    _nextButton = iconButton(ViewerIcon::ChevronRight, 22, QStringLiteral("Next page"),
                             QStringLiteral("nextPageButton"), panel);
    connect(_nextButton, &QToolButton::clicked, this, &PdfPreviewPage::nextPage);
    pageRow->addWidget(_previousButton);
    pageRow->addWidget(_pageField);
    pageRow->addWidget(_totalLabel);
    pageRow->addWidget(_nextButton);
    pageRow->addStretch(1);
    layout->addLayout(pageRow);
    panel->show();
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
            setMeasuring(!_measuring);
            return;
        case Qt::Key_Escape:
            if (_measuring) {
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

// ---- find ----------------------------------------------------------------

QWidget* PdfPreviewPage::_buildFindBar(QWidget* parent) {
    _findBar = new QWidget(parent);
    _findBar->setObjectName(QStringLiteral("findBar"));
    _findBar->setAttribute(Qt::WA_StyledBackground);
    _findBar->setStyleSheet(QStringLiteral("#findBar { background: white; border-bottom: 1px solid %1; }")
                                .arg(AppStyles::css(kDivider)));
    auto* row = new QHBoxLayout(_findBar);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(4);
    _findField = new QLineEdit(_findBar);
    _findField->setObjectName(QStringLiteral("findField"));
    _findField->setPlaceholderText(QStringLiteral("Find in document"));
    _findField->setFont(montserrat(13));
    _findField->setFixedWidth(260);
    _findField->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid rgba(0,0,0,97); border-radius: 4px;"
                       " padding: 4px 6px; background: white; }"
                       "QLineEdit:focus { border: 1px solid %1; }")
            .arg(AppStyles::css(AppStyles::primaryColor())));
    _findField->installEventFilter(this);
    row->addWidget(_findField);
    _findCount = new QLabel(_findBar);
    _findCount->setObjectName(QStringLiteral("findCount"));
    _findCount->setFont(montserrat(12));
    _findCount->setMinimumWidth(90);
    _findCount->setStyleSheet(QStringLiteral("color: rgba(0,0,0,160); padding-left: 6px;"));
    row->addWidget(_findCount);
    QToolButton* previous = iconButton(ViewerIcon::ChevronUp, 18, QStringLiteral("Previous match"),
                                       QStringLiteral("findPreviousButton"), _findBar);
    connect(previous, &QToolButton::clicked, this, &PdfPreviewPage::findPrevious);
    QToolButton* next = iconButton(ViewerIcon::ChevronDown, 18, QStringLiteral("Next match"),
                                   QStringLiteral("findNextButton"), _findBar);
    connect(next, &QToolButton::clicked, this, &PdfPreviewPage::findNext);
    QToolButton* close =
        iconButton(ViewerIcon::Close, 18, QStringLiteral("Close"), QStringLiteral("findCloseButton"), _findBar);
    connect(close, &QToolButton::clicked, this, &PdfPreviewPage::closeFind);
    row->addWidget(previous);
    row->addWidget(next);
    row->addStretch(1);
    row->addWidget(close);
    // Typing searches once the keys pause, so each letter does not restart a long search.
    _findDelay = new QTimer(this);
    _findDelay->setSingleShot(true);
    _findDelay->setInterval(250);
    connect(_findDelay, &QTimer::timeout, this, &PdfPreviewPage::_startFind);
    connect(_findField, &QLineEdit::textEdited, _findDelay, qOverload<>(&QTimer::start));
    _findBar->hide();
    return _findBar;
}

bool PdfPreviewPage::isFindOpen() const {
    return _findBar && !_findBar->isHidden();
}

void PdfPreviewPage::openFind() {
    if (!_viewerReady) return;
    _ensureSidePanel();
    _findBar->show();
    _findField->setFocus(Qt::ShortcutFocusReason);
    _findField->selectAll();
}

void PdfPreviewPage::closeFind() {
    if (!_findBar) return;
    _findDelay->stop();
    _findBar->hide();
    _searchedText.clear();
    _revealHit = -1;
    _view->clearSearch();
    _findCount->clear();
    setFocus(Qt::OtherFocusReason);
}

void PdfPreviewPage::_startFind() {
    _findDelay->stop();
    _searchedText = _findField->text();
    _revealHit = -1;
    _view->startSearch(_searchedText);
    _updateFindCount();
}

void PdfPreviewPage::_onSearchHits() {
    const QList<PdfSearchHit>& hits = _view->searchHits();
    if (_view->currentSearchHit() < 0 && !hits.isEmpty()) {
        // The first match from the page being read on; before it only when there is none after.
        const int from = _view->pageNavigator()->currentPage();
        const auto after =
            std::find_if(hits.cbegin(), hits.cend(), [from](const PdfSearchHit& hit) { return hit.page >= from; });
        if (after != hits.cend()) _goToHit(int(after - hits.cbegin()));
        else if (_view->isSearchCounted()) _goToHit(0);
    } else if (_revealHit >= 0 && _revealHit == _view->currentSearchHit() && _revealHit < hits.size() &&
               !hits[_revealHit].rects.isEmpty()) {
        // The current match's place on its page has just been found.
        QRectF area;
        for (const QRectF& r : hits[_revealHit].rects) area |= r;
        _view->ensureVisible(area);
        _revealHit = -1;
    }
    _updateFindCount();
}

void PdfPreviewPage::_goToHit(int index) {
    const QList<PdfSearchHit>& hits = _view->searchHits();
    if (index < 0 || index >= hits.size()) return;
    _view->setCurrentSearchHit(index);
    const PdfSearchHit& hit = hits[index];
    if (hit.page + 1 != _currentPage) _jumpToPage(hit.page + 1);
    QRectF area;
    for (const QRectF& r : hit.rects) area |= r;
    // A match's place may still be being found: it is scrolled into view when it comes.
    _revealHit = area.isEmpty() ? index : -1;
    if (!area.isEmpty()) _view->ensureVisible(area);
    _updateFindCount();
}

void PdfPreviewPage::findNext() {
    const int count = int(_view->searchHits().size());
    if (count == 0) return;
    _goToHit((_view->currentSearchHit() + 1) % count);
}

void PdfPreviewPage::findPrevious() {
    const int count = int(_view->searchHits().size());
    if (count == 0) return;
    const int current = _view->currentSearchHit();
    _goToHit(current <= 0 ? count - 1 : current - 1);
}

QString PdfPreviewPage::findCountText() const {
    return _findCount ? _findCount->text() : QString();
}

void PdfPreviewPage::_updateFindCount() {
    const int count = int(_view->searchHits().size());
    QString text;
    if (_searchedText.trimmed().isEmpty()) {
        text.clear();
    } else if (count == 0) {
        text = _view->isSearchCounted() ? QStringLiteral("No matches") : QStringLiteral("Searching...");
    } else {
        text = QStringLiteral("%1 of %2").arg(_view->currentSearchHit() + 1).arg(count);
        if (!_view->isSearchCounted()) text += QStringLiteral("...");
    }
    if (_findCount) _findCount->setText(text);
}

// ---- measure -------------------------------------------------------------

void PdfPreviewPage::setMeasuring(bool on) {
    if (on && !_viewerReady) on = false;
    _measuring = on;
    _measureStart.reset();
    _measureEnd.reset();
    _measureDragging = false;
    _measureComplete = false;
    _view->setPanEnabled(!on);
    _view->viewport()->setMouseTracking(on);
    _updateMeasure();
    _redraw();
}

QPointF PdfPreviewPage::_truePoint(QPointF pagePoint) const {
    // The engine's page is the visible box turned by /Rotate, in user-space
    // units; the page geometry gives the same box at real size. Scaling by the
    // ratio of the two brings in /UserUnit.
    const int page = _measurePage;
    const QSizeF shown = _view->pagePointSize(page);
    if (page < 0 || page >= _trueSizes.size() || shown.isEmpty()) return pagePoint;
    const QSizeF real = _trueSizes[page];
    return QPointF(pagePoint.x() * real.width() / shown.width(), pagePoint.y() * real.height() / shown.height());
}

std::optional<double> PdfPreviewPage::measuredInches() const {
    if (!_measureStart || !_measureEnd || !_measureComplete) return std::nullopt;
    const QPointF a = _truePoint(*_measureStart), b = _truePoint(*_measureEnd);
    return std::hypot(b.x() - a.x(), b.y() - a.y()) / 72.0;
}

QString PdfPreviewPage::measureText() const {
    if (!_measureStart || !_measureEnd) return {};
    const QPointF a = _truePoint(*_measureStart), b = _truePoint(*_measureEnd);
    return formatLength(std::hypot(b.x() - a.x(), b.y() - a.y()) / 72.0, preferredLengthUnit());
}

void PdfPreviewPage::_updateMeasure() {
    const bool shown = _measuring && _measureStart && _measureEnd &&
                       _measurePage == _view->pageNavigator()->currentPage();
    _view->setMeasureOverlay(shown ? std::optional<QLineF>(QLineF(*_measureStart, *_measureEnd)) : std::nullopt,
                             shown ? measureText() : QString());
}

bool PdfPreviewPage::_measureEvent(QEvent* event) {
    // Click one end and then the other, or drag from one end to the other.
    switch (event->type()) {
    // Two quick clicks at the two ends arrive as a press and a double click.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPointF at = _view->viewportToPage(mouse->position());
        const int page = _view->pageNavigator()->currentPage();
        if (_measureStart && !_measureComplete && page == _measurePage) {
            _measureEnd = at;
            _measureComplete = true;
        } else {
            _measurePage = page;
            _measureStart = at;
            _measureEnd = at;
            _measureComplete = false;
            _measureDragging = true;
            _measurePressAt = mouse->position().toPoint();
        }
        _updateMeasure();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_measureStart || _measureComplete) return false;
        _measureEnd = _view->viewportToPage(mouse->position());
        _updateMeasure();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !_measureDragging) return false;
        _measureDragging = false;
        // A drag ends the line where the button is let go; a click waits for the second end.
        if ((mouse->position().toPoint() - _measurePressAt).manhattanLength() > 4) {
            _measureEnd = _view->viewportToPage(mouse->position());
            _measureComplete = true;
            _updateMeasure();
        }
        return true;
    }
    default:
        return false;
    }
}

void PdfPreviewPage::_placeCover() {
    if (_cover && _body) _cover->setGeometry(_body->rect());
}

bool PdfPreviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _body && event->type() == QEvent::Resize) _placeCover();
    if (watched == _view->viewport() && _measuring && _measureEvent(event)) return true;
    // Right after the paint that put the first page on screen.
    if (watched == _view->viewport() && event->type() == QEvent::Paint && !_bookmarksStarted &&
        _view->isCurrentPageShown())
        QTimer::singleShot(0, this, &PdfPreviewPage::_startBookmarks);
    if (watched == _findField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (_findField->text() != _searchedText) {
                _startFind();
            } else if (key->modifiers() & Qt::ShiftModifier) {
                findPrevious();
            } else {
                findNext();
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeFind();
            return true;
        }
    }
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
