/*
 * Draws one clickable row of a bookmark list and turns a left click, or a key that isPressKey
 * accepts, into the tap callback given at construction. The constructor fixes the row's height,
 * focus policy and accessible role. Only for nodes with children, it also adds a tool button whose
 * clicks run the toggle callback. resizeEvent pins that button to the right edge, and paintEvent
 * stops the elided title just left of it. setActive changes only the highlight and repaints, so
 * the row itself is never rebuilt for that.
 */
#include "ui/viewer/bookmark_row.h"

#include "ui/components/accessible_control.h"
#include "ui/components/app_styles.h"
#include "ui/viewer/viewer_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace vl {
namespace {
// Left margin before the first indent level, and the right margin of the title when the row has no
// expander.
constexpr int kSidePadding = 12;
// Pixel size of the chevron icon, also used as the button's icon size.
constexpr int kExpanderSize = 20;
} // namespace

// The node is kept as a raw pointer and read again in every paintEvent, so it must outlive the
// row. onToggle is only kept when the node has children.
BookmarkRow::BookmarkRow(const BookmarkNode* node, int indent, bool isActive, bool isExpanded,
                         std::function<void()> onTap, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), _node(node), _indent(indent), _isActive(isActive), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("bookmarkRow"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleControl(this, QAccessible::Link); // before anything asks for its interface
    setToolTip(node->title);
    setAccessibleName(node->title);
    setFocusPolicy(Qt::TabFocus); // a click leaves the focus on the page
    // _expander stays null otherwise, and paintEvent and resizeEvent both check for that.
    if (!node->children.isEmpty()) {
        _expander = new QToolButton(this);
        _expander->setObjectName(QStringLiteral("bookmarkExpander"));
        _expander->setAutoRaise(true);
        _expander->setCursor(Qt::PointingHandCursor);
        // Nothing in the row changes the expanded state later, so the icon, tooltip, property and
        // accessible name all stay as they are given here.
        _expander->setIcon(viewerIcon(isExpanded ? ViewerIcon::ChevronDown : ViewerIcon::ChevronRight, kExpanderSize,
                                      QColor::fromRgba(0x8A000000)));
        _expander->setIconSize({kExpanderSize, kExpanderSize});
        _expander->setToolTip(isExpanded ? tr("Collapse") : tr("Expand"));
        _expander->setProperty("expanded", isExpanded);
        _expander->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; border-radius: 14px; }"
                                                "QToolButton:hover { background: rgba(0,0,0,20); }"));
        connect(_expander, &QToolButton::clicked, this, [onToggle = std::move(onToggle)] { onToggle(); });
        _expander->setAccessibleName(isExpanded ? tr("Collapse %1").arg(node->title) : tr("Expand %1").arg(node->title));
        // The focus rule is appended so that it adds to the border and hover rules set above. The
        // 2 px border with padding cut from 4 px to 2 px keeps the button the same size when
        // focused.
        _expander->setStyleSheet(_expander->styleSheet() +
                                 QStringLiteral("QToolButton:focus { border: 2px solid %1; padding: 2px; }")
                                     .arg(AppStyles::css(AppStyles::primaryColor())));
    }
}

// The title runs from kSidePadding plus one kIndentStep per level to the expander or the right
// margin. For example, indent 2 gives left 12 + 2 × 16 = 44; in a 200 px row without an expander
// the right edge is 188, so the title is 144 px wide.
void BookmarkRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (_isActive) painter.fillRect(rect(), QColor::fromRgba(0x1A1D2A61));

    const int right = _expander ? _expander->x() - 4 : width() - kSidePadding;
    const int left = kSidePadding + _indent * kIndentStep;
    QFont font(QStringLiteral("Montserrat"));
    font.setPixelSize(13);
    font.setWeight(_isActive ? QFont::Bold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(_isActive ? AppStyles::primaryColor() : QColor::fromRgba(0xDD000000));
    // The max keeps the width from going negative when a deep indent reaches past the right edge
    // of a narrow row.
    const QRect textRect(left, 0, std::max(0, right - left), height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(_node->title, Qt::ElideRight, textRect.width()));
    // The focus frame is inset by 2 px so it stays inside the row.
    if (hasFocus()) {
        painter.setPen(QPen(AppStyles::primaryColor(), 1.5, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
}

void BookmarkRow::keyPressEvent(QKeyEvent* event) {
    if (isPressKey(event) && _onTap) {
        event->accept();
        _onTap(); // may rebuild the list, this row with it
        // Nothing after the callback touches the row.
        return;
    }
    // Other keys go to the base class, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}

void BookmarkRow::setActive(bool isActive) {
    // An unchanged state causes no repaint.
    if (isActive == _isActive) return;
    _isActive = isActive;
    update();
}

void BookmarkRow::resizeEvent(QResizeEvent*) {
    if (!_expander) return;
    const QSize size = _expander->sizeHint();
    // The expander sits 6 px from the right edge and is centred vertically. For example, a 28×28
    // hint in a 40 px row gives y = 6.
    _expander->setGeometry(width() - size.width() - 6, (height() - size.height()) / 2, size.width(), size.height());
}

// The press is accepted so that it stops here and does not reach the parent, and the matching
// release comes back to this row.
void BookmarkRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void BookmarkRow::mouseReleaseEvent(QMouseEvent* event) {
    // The tap fires only when the left button is let go inside the row, so dragging off the row
    // before release cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

} // namespace vl
