#pragma once
#include "core/models/bookmarks.h"
#include "core/pdf/pdf_layers.h"
#include "core/pdf/print_layers.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class QPDF;

namespace vl {

class ActualSizeZoom;
class PdfPageView;
class PrintButton;
class Spinner;

// The viewer screen (route "/pdf"): the document one page at a time beside a
// side panel with back, the two print entry points, the bookmark tree and the
// zoom and page controls. The screen's state lives in the fields below, and
// _redraw() brings every widget in line with them after each change.
//
// The file is opened twice: the page view reads it to show it, and a worker
// reads its bytes with qpdf for the bookmarks (and as the sign that the
// Current Page action may run). Both read on workers, never on the UI thread.
//
// The page comes first: the screen opens with the page view, the footer and an
// empty side panel; the panel's controls and the find bar are made right after
// the first page is on screen (or the page failed, or kBookmarksAtLatestMs
// passed, or an action needs them). Until then their accessors return null.
class PdfPreviewPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double _minZoom = 0.5;
    static constexpr double _maxZoom = 3.0;
    static constexpr double _zoomStep = 0.25;
    static constexpr int kSidePanelWidth = 240;
    static constexpr int kScrollRowHeight = 40;
    static constexpr int kScrollDurationMs = 300;
    static constexpr const char* kPreviewFileName = "preview_page_temp.pdf";
    // The bookmarks are read after the first page is on screen, or after this long.
    static constexpr int kBookmarksAtLatestMs = 150;

    explicit PdfPreviewPage(const QVariant& arguments, QWidget* parent = nullptr);
    ~PdfPreviewPage() override;

    // Read-only views of the state, for tests and tools.
    std::optional<QString> documentPath() const { return _documentPath; }
    std::optional<QString> documentId() const { return _documentId; }
    bool isLoadingBookmarks() const { return _isLoadingBookmarks; }
    bool isViewerReady() const { return _viewerReady; }
    bool hasLoadedDocument() const { return bool(_loadedDocument); }
    // The viewer control could not open the file; the reason is shown instead.
    std::optional<QString> viewerError() const { return _viewerError; }
    int currentPage() const { return _currentPage; }
    int totalPages() const { return _totalPages; }
    double zoom() const { return _zoom; }
    const BookmarkList& bookmarks() const { return _bookmarks; }
    const ExpandedNodes& expandedNodes() const { return _expandedNodes; }
    PdfPageView* viewer() const { return _view; }
    QScrollArea* bookmarkList() const { return _bookmarkScroll; }

    // Layers: the document's optional content as read, the choice shown, and
    // the section listing them (hidden when the document has none).
    const DocumentLayers& layers() const { return _layers; }
    const LayerChoice& layerChoice() const { return _layerChoice; }
    QWidget* layersSection() const { return _layersSection; }
    // True while a copy showing the chosen layers is being made or opened.
    bool isApplyingLayers() const { return _layerCopyRunning; }
    // The layers have been read (the print actions wait for this).
    bool hasReadLayers() const { return _layersRead; }
    void setLayerShown(int group, bool shown);
    void showAllLayers();
    void hideAllLayers();

    // Text of the zoom label for a factor: nearest whole percent, halves away from zero.
    static QString zoomLabel(double zoom);
    // The zoom `steps` steps away from `zoom` (negative: out) on the zoom
    // buttons' steps, within their range; a zoom between steps goes to the
    // neighbouring step first.
    static double steppedZoom(double zoom, int steps);

    // The user actions, as the buttons and keys run them.
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();
    // One inch of the page as one inch of glass (Ctrl+1); "Calibrate screen…" beside it.
    void actualSize();
    bool isActualSize() const;
    // "Project…": the projector mode for the current page and the chosen layers.
    void projectCurrentPage();
    void previousPage();
    void nextPage();
    void firstPage();
    void lastPage();
    // The find field: opened by Ctrl+F, closed by Escape.
    void openFind();
    void closeFind();
    bool isFindOpen() const;
    void findNext();
    void findPrevious();
    // The text of the find count ("3 of 17").
    QString findCountText() const;
    // The measure tool (button, M key; Escape ends it).
    void setMeasuring(bool on);
    bool isMeasuring() const { return _measuring; }
    // The length measured last, in inches at real size, once both ends are placed.
    std::optional<double> measuredInches() const;
    QString measureText() const;
    void submitPageField();
    void tapBookmark(const BookmarkNode* node);
    void toggleBookmark(const BookmarkNode* node);
    QCoro::Task<> _handlePrintCurrentPage();
    void _handlePrintMultiplePages();
    void _handlePrintTiledPage();

Q_SIGNALS:
    // After the one-page copy has been written (or has failed), for tests.
    void currentPageActionFinished();
    // After the bookmark extraction has ended, either way.
    void bookmarksLoaded();
    // After the layers have been read (the section is filled or stays hidden).
    void layersLoaded();
    // After the page view shows the chosen layers (or making the copy failed).
    void layersApplied();
    // The side panel's controls and the find bar have just been made.
    void sidePanelBuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _readArguments(const QVariant& arguments);
    QCoro::Task<> _extractBookmarks(QString path);
    // Reads the bookmark tree and the layers: once the first page is on screen,
    // the page failed, or kBookmarksAtLatestMs have passed.
    void _startBookmarks();
    QCoro::Task<> _loadLayers(QString path);
    void _setLayerChoice(const LayerChoice& choice);
    QCoro::Task<> _applyLayers();
    void _buildLayerRows();
    void _syncLayerRows();
    // The layers the print screens get: the document's, with the choice shown.
    PrintLayers _printLayers() const { return {_layers, _layerChoice}; }
    // Until the layers are read the choice is unknown and a print would carry
    // every layer: the print action then runs once they are (the latest one
    // asked for). True when `action` was put off.
    bool _deferUntilLayersRead(std::function<void()> action);
    void _onDocumentFailed(const QString& reason);
    void _onDocumentLoaded();
    void _onPageChanged(int page);
    void _applyZoom();
    void _setZoom(double zoom);
    void _onZoomSteps(int steps, QPointF anchor);
    void _setFit(int mode);
    void _startFind();
    void _goToHit(int index);
    void _onSearchHits();
    void _updateFindCount();
    bool _measureEvent(QEvent* event);
    void _updateMeasure();
    // A point of the shown page (QtPdf's points) at real size, /UserUnit included.
    QPointF _truePoint(QPointF pagePoint) const;
    QWidget* _buildFindBar(QWidget* parent);
    void _jumpToPage(int page);
    void _scrollToSelectedBookmark();
    void _animateBookmarkScroll(const BookmarkNode* active);
    QList<QWidget*> _buildBookmarkList(const BookmarkList& nodes, int indent, const BookmarkNode* active);
    void _rebuildBookmarkRows();
    void _redraw();
    void _buildUi();
    QWidget* _buildSidePanelFrame();
    // Makes the side panel's controls and the find bar, once (they exist when
    // _pageField does).
    void _ensureSidePanel();
    void _buildSidePanel();
    void _placeCover();
    // The cover's spinner and words, made the first time it is still needed
    // once the event loop runs.
    void _fillCover();

    // State.
    std::optional<QString> _documentPath;
    std::optional<QString> _documentId;
    std::shared_ptr<QPDF> _loadedDocument;
    BookmarkList _bookmarks;
    bool _isLoadingBookmarks = false;
    bool _argumentsRead = false;
    bool _bookmarksStarted = false;
    bool _viewerReady = false;
    // The Current Page action is writing its copy.
    bool _isPreparingPrint = false;
    std::optional<QString> _viewerError;
    int _currentPage = 1;
    int _totalPages = 1;
    double _zoom = 1.0;
    ExpandedNodes _expandedNodes;
    // Each page's shown size at real size (points, /UserUnit included), read with the bookmarks.
    QList<QSizeF> _trueSizes;
    QString _searchedText;
    // The match to scroll into view once its place on the page is known (-1: none).
    int _revealHit = -1;
    bool _measuring = false;
    bool _measureDragging = false;
    bool _measureComplete = false;
    int _measurePage = -1;
    std::optional<QPointF> _measureStart; // page points
    std::optional<QPointF> _measureEnd;
    QPoint _measurePressAt;
    // Rows are rebuilt only when what they show changes.
    const BookmarkNode* _rowsActive = nullptr;
    bool _rowsDirty = true;

    DocumentLayers _layers;
    LayerChoice _layerChoice;
    bool _layerCopyRunning = false;
    bool _layerCopyPending = false;
    int _layerCopySerial = 0;
    QString _viewCopyPath;
    bool _layersRead = false;
    std::function<void()> _afterLayersRead;

    // Widgets.
    QWidget* _body = nullptr;
    QWidget* _sidePanel = nullptr;
    QVBoxLayout* _paneLayout = nullptr;
    QWidget* _layersSection = nullptr;
    QLabel* _layersMessage = nullptr;
    QWidget* _layerRows = nullptr;
    QWidget* _layerButtons = nullptr;
    QList<QCheckBox*> _layerChecks; // per group
    QStackedWidget* _documentArea = nullptr;
    QLabel* _noDocumentLabel = nullptr;
    QLabel* _viewerErrorLabel = nullptr;
    PdfPageView* _view = nullptr;
    QWidget* _cover = nullptr;
    PrintButton* _currentPageButton = nullptr;
    PrintButton* _multiplePagesButton = nullptr;
    PrintButton* _tiledPageButton = nullptr;
    ActualSizeZoom* _actualSize = nullptr;
    QLabel* _navigationHeading = nullptr;
    QStackedWidget* _bookmarkArea = nullptr;
    QWidget* _bookmarkEmpty = nullptr;
    QWidget* _bookmarkLoading = nullptr;
    QScrollArea* _bookmarkScroll = nullptr;
    QWidget* _bookmarkRows = nullptr;
    QVBoxLayout* _bookmarkRowsLayout = nullptr;
    QVariantAnimation* _scrollAnimation = nullptr;
    QToolButton* _zoomOutButton = nullptr;
    QToolButton* _zoomInButton = nullptr;
    QLabel* _zoomLabel = nullptr;
    QToolButton* _previousButton = nullptr;
    QToolButton* _nextButton = nullptr;
    QLineEdit* _pageField = nullptr;
    QLabel* _totalLabel = nullptr;
    QToolButton* _fitWidthButton = nullptr;
    QToolButton* _fitPageButton = nullptr;
    QToolButton* _findButton = nullptr;
    QToolButton* _measureButton = nullptr;
    QWidget* _viewerPane = nullptr;
    QWidget* _findBar = nullptr;
    QLineEdit* _findField = nullptr;
    QLabel* _findCount = nullptr;
    QTimer* _findDelay = nullptr;
};

} // namespace vl
