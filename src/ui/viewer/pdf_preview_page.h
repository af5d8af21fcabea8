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

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QPDF;

namespace vl {

class ActualSizeZoom;
class FindBar;
class LayerViewCopier;
class MeasureTool;
class PdfPageView;
class ViewerSidePanel;

// The viewer screen (route "/pdf"): the document one page at a time beside a
// side panel with back, the print entry points, the layers, the bookmark tree
// and the zoom and page controls. The screen's state lives in the fields below,
// and _redraw() brings every widget in line with them after each change. The
// screen routes what the pieces report (ViewerSidePanel and its LayerPanel and
// BookmarkPanel, FindBar, MeasureTool) and holds the print actions until the
// layers are read; the pieces draw themselves.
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
    const ExpandedNodes& expandedNodes() const;
    PdfPageView* viewer() const { return _view; }
    QScrollArea* bookmarkList() const;

    // Layers: the document's optional content as read, the choice shown, and
    // the section listing them (hidden when the document has none).
    const DocumentLayers& layers() const { return _layers; }
    const LayerChoice& layerChoice() const { return _layerChoice; }
    QWidget* layersSection() const;
    // True while a copy showing the chosen layers is being made or opened.
    bool isApplyingLayers() const;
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
    bool isMeasuring() const;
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
    void _applyLayers();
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
    void _jumpToPage(int page);
    void _scrollToSelectedBookmark();
    void _redraw();
    void _buildUi();
    QWidget* _buildSidePanelFrame();
    // Makes the side panel's controls and the find bar, once (they exist when
    // _controls does).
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

    DocumentLayers _layers;
    LayerChoice _layerChoice;
    bool _layersRead = false;
    std::function<void()> _afterLayersRead;

    // Widgets.
    QWidget* _body = nullptr;
    QWidget* _sidePanel = nullptr;
    ViewerSidePanel* _controls = nullptr;
    QVBoxLayout* _paneLayout = nullptr;
    QStackedWidget* _documentArea = nullptr;
    QLabel* _noDocumentLabel = nullptr;
    QLabel* _viewerErrorLabel = nullptr;
    PdfPageView* _view = nullptr;
    QWidget* _cover = nullptr;
    ActualSizeZoom* _actualSize = nullptr;
    QWidget* _viewerPane = nullptr;
    FindBar* _findBar = nullptr;
    MeasureTool* _measure = nullptr;
    LayerViewCopier* _layerCopier = nullptr;
};

} // namespace vl
