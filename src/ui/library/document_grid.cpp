#include "ui/library/document_grid.h"

#include "ui/library/document_card.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

namespace vl {

DocumentGrid::DocumentGrid(ThumbnailCache* thumbnails, QWidget* parent)
    : QAbstractScrollArea(parent), _thumbnails(thumbnails) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the cards do not jump when the list grows past one screen.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setObjectName(QStringLiteral("documentGridScrollBar"));
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(29,42,97,128); border-radius: 4px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
}

int DocumentGrid::columnsForWidth(int width) { return std::clamp(width / kColumnWidth, 1, 4); }

void DocumentGrid::setCount(int count) {
    _count = count;
    for (auto it = _active.begin(); it != _active.end(); ++it) {
        it.value()->hide();
        _pool.append(it.value());
    }
    _active.clear();
    relayout();
}

void DocumentGrid::rebindVisible() {
    if (!_binder) return;
    for (auto it = _active.cbegin(); it != _active.cend(); ++it) _binder(it.value(), it.key());
}

QList<DocumentCard*> DocumentGrid::visibleCards() const {
    QList<int> keys = _active.keys();
    std::sort(keys.begin(), keys.end());
    QList<DocumentCard*> cards;
    for (int k : keys) cards.append(_active.value(k));
    return cards;
}

void DocumentGrid::ensureIndexVisible(int index) {
    if (_columns <= 0 || _cardSize <= 0) return;
    const int row = index / _columns;
    const int top = row * (_cardSize + kSpacing);
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) bar->setValue(top);
    else if (top + _cardSize > bar->value() + viewport()->height())
        bar->setValue(top + _cardSize - viewport()->height());
}

void DocumentGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void DocumentGrid::scrollContentsBy(int, int) { placeCards(); }

void DocumentGrid::relayout() {
    // The column count follows the whole width the grid is given; the cards
    // share what the scrollbar leaves.
    _columns = columnsForWidth(width());
    const int available = viewport()->width() - 4; // a little air before the scrollbar
    _cardSize = std::max(1, (available - (_columns - 1) * kSpacing) / _columns);
    const int rows = (_count + _columns - 1) / _columns;
    const int contentHeight = rows > 0 ? rows * _cardSize + (rows - 1) * kSpacing : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(std::max(20, _cardSize / 4));
    bar->setRange(0, std::max(0, contentHeight - viewport()->height()));
    placeCards();
}

DocumentCard* DocumentGrid::takeCard() {
    if (!_pool.isEmpty()) return _pool.takeLast();
    return new DocumentCard(_thumbnails, viewport());
}

void DocumentGrid::placeCards() {
    const int step = _cardSize + kSpacing;
    const int offset = verticalScrollBar()->value();
    int first = 0;
    int last = -1;
    if (_count > 0 && step > 0) {
        const int firstRow = std::max(0, offset / step - 1);
        const int lastRow = (offset + viewport()->height()) / step + 1;
        first = firstRow * _columns;
        last = std::min(_count - 1, (lastRow + 1) * _columns - 1);
    }
    // Cards that left the window go back to the pool.
    for (auto it = _active.begin(); it != _active.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            _pool.append(it.value());
            it = _active.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        DocumentCard* card = _active.value(i);
        const bool fresh = !card;
        if (fresh) {
            card = takeCard();
            card->setBoundIndex(i);
            _active.insert(i, card);
        }
        const int row = i / _columns;
        const int col = i % _columns;
        card->setGeometry(col * step, row * step - offset, _cardSize, _cardSize);
        if (fresh) {
            if (_binder) _binder(card, i);
            card->show();
        }
    }
    viewport()->update();
}

bool DocumentGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // Soft shadow under each card (elevation 4), painted behind the cards.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (DocumentCard* card : std::as_const(_active)) {
            const QRectF r = card->geometry();
            for (int i = 4; i >= 1; --i) {
                QPainterPath path;
                path.addRoundedRect(r.adjusted(-i * 0.5, i * 0.25, i * 0.5, i * 1.0), DocumentCard::kRadius + i,
                                    DocumentCard::kRadius + i);
                p.fillPath(path, QColor(0, 0, 0, 14));
            }
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace vl
