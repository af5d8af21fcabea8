#pragma once
// The controls of the viewer's side panel, top to bottom: back and the logo,
// the print entry points, the layers, the bookmark tree, then the tools (fit
// width, fit page, find, measure), the zoom row and the page row. The panel
// only reports what is pressed; the screen decides and shows the outcome with
// showControls().

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace vl {

class BookmarkPanel;
class LayerPanel;
class PrintButton;

// What the controls show.
struct ViewerControls {
    bool hasDocument = false;
    bool ready = false; // the page view has the document open
    QString zoomText;
    bool canZoomOut = false, canZoomIn = false;
    bool canGoBack = false, canGoForward = false; // previous and next page
    int totalPages = 1;
    bool measuring = false;
};

class ViewerSidePanel : public QWidget {
    Q_OBJECT
public:
    // `width` is the panel's fixed width (the logo takes what the back button leaves).
    ViewerSidePanel(int width, QWidget* parent = nullptr);

    void showControls(const ViewerControls& controls);
    LayerPanel* layers() const { return _layers; }
    BookmarkPanel* bookmarks() const { return _bookmarks; }
    QLineEdit* pageField() const { return _pageField; }
    // Actions that other features add: below the print buttons, and at the end of the zoom row.
    void addPrintAction(QWidget* action);
    void addZoomAction(QWidget* action);

Q_SIGNALS:
    void backPressed();
    void printCurrentPage();
    void printMultiplePages();
    void printTiledPage();
    void fitWidth();
    void fitPage();
    void find();
    void measureClicked(bool on);
    void zoomIn();
    void zoomOut();
    void previousPage();
    void nextPage();
    // Enter in the page field.
    void pageSubmitted();

private:
    QVBoxLayout* _printSection;
    QHBoxLayout* _zoomRow;
    QWidget* _lastPrintAction = nullptr; // the hooks' actions, kept in the Tab order where they show
    QWidget* _lastZoomAction = nullptr;
    PrintButton* _currentPage;
    PrintButton* _multiplePages;
    PrintButton* _tiledPage;
    LayerPanel* _layers;
    BookmarkPanel* _bookmarks;
    QToolButton* _fitWidth;
    QToolButton* _fitPage;
    QToolButton* _find;
    QToolButton* _measure;
    QToolButton* _zoomOut;
    QLabel* _zoomLabel;
    QToolButton* _zoomIn;
    QToolButton* _previous;
    QLineEdit* _pageField;
    QLabel* _totalLabel;
    QToolButton* _next;
};

} // namespace vl
