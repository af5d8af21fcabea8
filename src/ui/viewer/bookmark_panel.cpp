/*
 * Shows the bookmark tree in a stacked area that holds an empty page, a spinner and a scrolling
 * list of rows. setBookmarks and toggle mark the rows stale, and showState or toggle refresh the
 * area. The list is rebuilt from the tree and the expanded set only when stale; otherwise only the
 * highlight follows the current page. scrollToSelected opens every ancestor of the current page's
 * bookmark, then animates the scroll bar to that row once layout has settled.
 */
#include "ui/viewer/bookmark_panel.h"

#include "ui/components/accessible_control.h"

#include "ui/components/panel_parts.h"
#include "ui/components/spinner.h"
#include "ui/viewer/bookmark_row.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vl {

BookmarkPanel::BookmarkPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panelDivider(this));
    _heading = panelHeading(tr("NAVIGATION"), this);
    _heading->setObjectName(QStringLiteral("navigationHeading"));
    _heading->setContentsMargins(12, 12, 12, 4);
    layout->addWidget(_heading);

    _area = new QStackedWidget(this);
    _area->setObjectName(QStringLiteral("bookmarkArea"));
    _empty = new QWidget(_area);
    _empty->setObjectName(QStringLiteral("bookmarkEmpty"));
    _area->addWidget(_empty);
    _spinner = new QWidget(_area);
    _spinner->setObjectName(QStringLiteral("bookmarkSpinner"));
    auto* loadingLayout = new QVBoxLayout(_spinner);
    loadingLayout->addWidget(new Spinner(_spinner, 24), 0, Qt::AlignCenter);
    _area->addWidget(_spinner);
    _scroll = new QScrollArea(_area);
    _scroll->setObjectName(QStringLiteral("bookmarkList"));
    _scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the rows; the list follows the focus
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rows = new QWidget;
    _rows->setObjectName(QStringLiteral("bookmarkRows"));
    _rows->setStyleSheet(QStringLiteral("#bookmarkRows { background: white; }"));
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    _scroll->setWidget(_rows);
    _area->addWidget(_scroll);
    layout->addWidget(_area, 1);

    _animation = new QVariantAnimation(this);
    _animation->setDuration(kScrollDurationMs);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // Control points (0.42, 0) and (0.58, 1) give a scroll that starts and ends slowly.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    _animation->setEasingCurve(easeInOut);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _scroll->verticalScrollBar()->setValue(value.toInt()); });
}

void BookmarkPanel::setBookmarks(const BookmarkList& bookmarks) {
    _bookmarks = bookmarks;
    // Takes effect at the next showState or toggle; nothing is refreshed here.
    _rowsDirty = true;
}

void BookmarkPanel::showState(bool hasDocument, bool loading, int currentPage) {
    _hasDocument = hasDocument;
    _loading = loading;
    _currentPage = currentPage;
    _refresh();
}

void BookmarkPanel::_refresh() {
    _heading->setVisible(_hasDocument && !_loading && !_bookmarks.isEmpty());
    if (!_hasDocument) {
        _area->setCurrentWidget(_empty);
    } else if (_loading) {
        _area->setCurrentWidget(_spinner);
    } else if (!_bookmarks.isEmpty()) {
        _rebuildRows();
        _area->setCurrentWidget(_scroll);
    } else {
        // A loaded document without bookmarks shows the same empty page as no document.
        _area->setCurrentWidget(_empty);
    }
}

void BookmarkPanel::toggle(const BookmarkNode* node) {
    // A node never toggled counts as collapsed, so its first toggle expands it.
    _expanded[node] = !_expanded.value(node, false);
    _rowsDirty = true;
    _refresh();
}

QList<QWidget*> BookmarkPanel::_buildRows(const BookmarkList& nodes, int indent, const BookmarkNode* active) {
    QList<QWidget*> rows;
    for (const BookmarkNodePtr& n : nodes) {
        const BookmarkNode* node = n.get();
        const bool expanded = _expanded.value(node, false);
        rows.append(new BookmarkRow(
            node, indent, node == active, expanded, [this, node] { emit tapped(node); },
            [this, node] { toggle(node); }));
        // Depth first, with children only under an expanded parent: with A expanded over B and C,
        // and D collapsed, the rows are A (indent 0), B (1), C (1), D (0).
        if (!n->children.isEmpty() && expanded) rows.append(_buildRows(n->children, indent + 1, active));
    }
    return rows;
}

void BookmarkPanel::_rebuildRows() {
    const BookmarkPath path = findActiveBookmarkPath(_bookmarks, _currentPage);
    // The deepest bookmark on the path is highlighted; none is when the page has no bookmark.
    const BookmarkNode* active = path.isEmpty() ? nullptr : path.last();
    if (!_rowsDirty) {
        // Only the highlight moves: no need to build every row again.
        if (active == _rowsActive) return;
        // The layout placed the rows in _rows, so they are its direct children.
        for (BookmarkRow* row : _rows->findChildren<BookmarkRow*>(QString(), Qt::FindDirectChildrenOnly))
            row->setActive(row->node() == active);
        _rowsActive = active;
        return;
    }
    // Deletes every item, the trailing stretch included; a stretch has no widget, and deleting
    // null does nothing.
    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<QWidget*> rows = _buildRows(_bookmarks, 0, active);
    for (QWidget* row : rows)
        _rowsLayout->addWidget(row);
    placeInTabOrder(_scroll, rows);
    // The stretch after the rows keeps them packed at the top when the list is shorter than the
    // area.
    _rowsLayout->addStretch(1);
    _rowsActive = active;
    _rowsDirty = false;
}

void BookmarkPanel::scrollToSelected(int currentPage) {
    _currentPage = currentPage;
    if (_bookmarks.isEmpty()) return;
    const BookmarkPath path = findActiveBookmarkPath(_bookmarks, _currentPage);
    if (path.isEmpty()) return;
    bool changed = false;
    // Every node but the last is an ancestor: for a path Chapter, Section, Subsection, Chapter and
    // Section are opened and Subsection stays as it was.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (!_expanded.value(path[i], false)) {
            _expanded[path[i]] = true;
            changed = true;
        }
    }
    if (changed) {
        _rowsDirty = true;
        _refresh();
    }
    const BookmarkNode* active = path.last();
    // After the rows are laid out, so the list knows its new length.
    QTimer::singleShot(0, this, [this, active] { _animateScroll(active); });
}

void BookmarkPanel::_animateScroll(const BookmarkNode* active) {
    const int index = findBookmarkIndexInTree(_bookmarks, active, _expanded);
    // Nothing to do when the node's index is -1 or the list page is not showing.
    if (index == -1 || !_scroll->isVisible()) return;
    // Pending layouts are forced first, so the scroll bar's maximum already counts newly opened
    // rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = _scroll->verticalScrollBar();
    // With kRowHeight of 40, index 5 gives 200; if the bar's maximum is 120, the target is clamped
    // to 120.
    const int target = std::clamp(index * kRowHeight, 0, bar->maximum());
    // A running scroll stops, and the new one starts from wherever the bar is now.
    _animation->stop();
    _animation->setStartValue(bar->value());
    _animation->setEndValue(target);
    _animation->start();
}

} // namespace vl
