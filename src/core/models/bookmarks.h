#pragma once
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QPDF;

namespace vl {

struct BookmarkNode;
using BookmarkNodePtr = std::shared_ptr<const BookmarkNode>;
using BookmarkList = QList<BookmarkNodePtr>;

// One entry of a document's outline, fixed once built. Nodes are told apart by
// identity (their address), never by content: two entries with the same title
// and page are different rows.
struct BookmarkNode {
    QString title;
    // 1-based destination page; none when the entry has no usable destination;
    // 0 when the destination names a page that is not one of the document's pages.
    std::optional<int> page;
    // Where on that page the destination points, in points from the page's shown
    // top-left corner (y down, /Rotate applied); an axis the destination leaves
    // open is the page's middle; none for a destination that shows the whole page.
    std::optional<QPointF> point;
    BookmarkList children;
};

// Ancestors first, the node itself last. Empty means "none".
using BookmarkPath = QList<const BookmarkNode*>;
// Expansion state by node identity; a node that is absent is collapsed.
using ExpandedNodes = QHash<const BookmarkNode*, bool>;

// Outlines nested deeper than this are cut: no real document comes close, and
// a damaged or hostile file must not drive the recursion (here or in the rows)
// without bound.
inline constexpr int kMaxBookmarkDepth = 50;

// Builds the tree from the document's outline. Every outline item is visited at
// most once: an item met again (a /Next or /First chain that loops back, or a
// child shared by two parents) ends that chain, so the walk always finishes and
// the tree never holds more nodes than the file holds objects.
// Diagnostic lines go to `log` when given (the walk may run off the UI thread),
// otherwise straight to the console.
BookmarkList parseBookmarks(QPDF& document, QStringList* log = nullptr);

// A document opened from a file's bytes, kept open for later use (the bytes
// live as long as the document), and its outline.
struct BookmarkExtraction {
    std::shared_ptr<QPDF> document;
    BookmarkList bookmarks;
    QStringList logLines;
};
// Reads the file and builds the tree. Throws AppException when the file cannot
// be read or is not a PDF. Safe to run on a worker thread; the caller logs
// `logLines` on its own thread.
BookmarkExtraction extractBookmarks(const QString& path);

// The active bookmark for `page`: the one with the greatest page number not
// above `page`; among equals, the last in depth-first order (a parent before its
// children). Nodes without a page are never active.
BookmarkPath findActiveBookmarkPath(const BookmarkList& nodes, int page);

// Row index of `node` among the visible rows (collapsed branches have no rows),
// counting from `currentIndex`; -1 when it has no row.
int findBookmarkIndexInTree(const BookmarkList& nodes, const BookmarkNode* node, const ExpandedNodes& expanded,
                            int currentIndex = 0);

// `index` advanced by the number of visible rows of `nodes` and their expanded
// descendants.
int countVisibleNodes(const BookmarkList& nodes, const ExpandedNodes& expanded, int index);

} // namespace vl
