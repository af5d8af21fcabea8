#pragma once
#include "core/models/bookmarks.h"

#include <QWidget>
#include <functional>

class QToolButton;

namespace vl {

// One row of the bookmark list: the title indented by its level, highlighted
// when it is the active bookmark, and an expander for entries with children.
// Tab reaches the row (then its expander); Enter or Space goes to the bookmark.
class BookmarkRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kIndentStep = 16;

    BookmarkRow(const BookmarkNode* node, int indent, bool isActive, bool isExpanded, std::function<void()> onTap,
                std::function<void()> onToggle, QWidget* parent = nullptr);

    const BookmarkNode* node() const { return _node; }
    int indent() const { return _indent; }
    bool isActive() const { return _isActive; }
    // Moves the highlight without rebuilding the row.
    void setActive(bool isActive);
    // Null for entries without children.
    QToolButton* expander() const { return _expander; }

    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const BookmarkNode* _node;
    int _indent;
    bool _isActive;
    std::function<void()> _onTap;
    QToolButton* _expander = nullptr;
};

} // namespace vl
