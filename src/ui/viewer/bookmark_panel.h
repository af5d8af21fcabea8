#pragma once
// The viewer's "Navigation" section: the bookmark tree as rows of 40 px, the
// row of the page being read highlighted, its ancestors opened and the list
// scrolled to it (300 ms). Rows are rebuilt only when expansion changes; on a
// plain page change only the highlight moves.

#include "core/models/bookmarks.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

namespace vl {

class BookmarkPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kScrollDurationMs = 300;

    explicit BookmarkPanel(QWidget* parent = nullptr);

    void setBookmarks(const BookmarkList& bookmarks);
    // Nothing without a document, a spinner while the tree is read, else the
    // tree with the bookmark of `currentPage` highlighted.
    void showState(bool hasDocument, bool loading, int currentPage);
    // Opens the path to the bookmark of `currentPage` and scrolls the list to it.
    void scrollToSelected(int currentPage);
    // Opens or closes a row's children.
    void toggle(const BookmarkNode* node);

    const ExpandedNodes& expandedNodes() const { return _expanded; }
    QScrollArea* list() const { return _scroll; }

Q_SIGNALS:
    // A row was clicked.
    void tapped(const BookmarkNode* node);

private:
    void _refresh();
    void _rebuildRows();
    QList<QWidget*> _buildRows(const BookmarkList& nodes, int indent, const BookmarkNode* active);
    void _animateScroll(const BookmarkNode* active);

    BookmarkList _bookmarks;
    ExpandedNodes _expanded;
    bool _hasDocument = false;
    bool _loading = false;
    int _currentPage = 1;
    // Rows are rebuilt only when what they show changes.
    const BookmarkNode* _rowsActive = nullptr;
    bool _rowsDirty = true;

    QLabel* _heading;
    QStackedWidget* _area;
    QWidget* _empty;
    QWidget* _spinner;
    QScrollArea* _scroll;
    QWidget* _rows;
    QVBoxLayout* _rowsLayout;
    QVariantAnimation* _animation;
};

} // namespace vl
