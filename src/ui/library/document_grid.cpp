#include "ui/library/document_grid.h"

#include "ui/library/document_card.h"
#include "ui/library/library_accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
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
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Patterns"));
    installLibraryAccessibility();
}

int DocumentGrid::columnsForWidth(int width) { return std::clamp(width / kColumnWidth, 1, 4); }

void DocumentGrid::setCount(int count) {
    _count = count;
    if (_current >= count) _current = count - 1;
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

void DocumentGrid::setCurrentIndex(int index) {
    _current = _count > 0 ? std::clamp(index, 0, _count - 1) : -1;
    if (_current >= 0) ensureIndexVisible(_current);
    showFocusFrames();
}

int DocumentGrid::firstIndexInView() const {
    const int step = _cardSize + kSpacing;
    if (_count <= 0 || step <= 0) return -1;
    // The first card whose top is in view (the row scrolled half out does not count).
    const int row = (verticalScrollBar()->value() + step - 1 - kSpacing) / step;
    return std::min(_count - 1, std::max(0, row) * _columns);
}

void DocumentGrid::showFocusFrames() {
    const bool focused = hasFocus();
    for (auto it = _active.cbegin(); it != _active.cend(); ++it) it.value()->setFocusFrame(focused && it.key() == _current);
    if (!focused || !QAccessible::isActive()) return;
    if (DocumentCard* card = cardAt(_current)) {
        QAccessibleEvent event(card, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void DocumentGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Coming back to the grid: the card left last time if it is still in view,
    // else the first one in view (the user may have scrolled meanwhile).
    if (_current < 0 || !_active.contains(_current) || cardAt(_current)->geometry().bottom() < 0 ||
        cardAt(_current)->geometry().top() >= viewport()->height())
        _current = firstIndexInView();
    showFocusFrames();
}

void DocumentGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    showFocusFrames();
}

void DocumentGrid::keyPressEvent(QKeyEvent* event) {
    if (_count <= 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int from = std::max(0, _current);
    const int step = _cardSize + kSpacing;
    const int rowsPerPage = step > 0 ? std::max(1, viewport()->height() / step) : 1;
    int to = from;
    switch (event->key()) {
    case Qt::Key_Left: to = from - 1; break;
    case Qt::Key_Right: to = from + 1; break;
    case Qt::Key_Up: to = from - _columns; break;
    case Qt::Key_Down: to = from + _columns; break;
    case Qt::Key_PageUp: to = from - rowsPerPage * _columns; break;
    case Qt::Key_PageDown: to = from + rowsPerPage * _columns; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = _count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_current < 0) setCurrentIndex(0);
        if (DocumentCard* card = cardAt(_current)) card->activate();
        event->accept();
        return;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
    // Up from the first row stays there (rather than jumping); a page or Down
    // past the end goes to the last card.
    if (to < 0) to = event->key() == Qt::Key_Up || event->key() == Qt::Key_Left ? from : 0;
    // Down from the last row stays there; into a shorter last row it goes to its last card.
    if (event->key() == Qt::Key_Down && from / _columns == (_count - 1) / _columns) to = from;
    setCurrentIndex(std::min(to, _count - 1));
}

bool DocumentGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* card = qobject_cast<DocumentCard*>(watched)) {
            // A click makes the card current; the keyboard goes on from there.
            _current = card->boundIndex();
            setFocus(Qt::MouseFocusReason);
            showFocusFrames();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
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
    // On a short window (a small screen at a large scale) more, smaller cards, so
    // that a whole card always fits the height it is seen in.
    const int height = viewport()->height();
    while (height > 0 && _cardSize > height && _columns < kMostColumnsWhenShort) {
        ++_columns;
        _cardSize = std::max(1, (available - (_columns - 1) * kSpacing) / _columns);
    }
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
    auto* card = new DocumentCard(_thumbnails, viewport());
    card->installEventFilter(this);
    return card;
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
            card->setFocusFrame(i == _current && hasFocus());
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
