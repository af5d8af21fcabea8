#pragma once
#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <functional>

namespace vl {

class DocumentCard;
class ThumbnailCache;

// The scrolling grid of document cards. Only the cards in view (and one row
// either side) exist; they are recycled as the user scrolls, so a library of
// thousands of documents costs a screenful of widgets.
//
// From the keyboard the grid is one stop of the Tab order with a current card:
// the arrows, Home, End and the page keys move it (scrolling it into view),
// Enter or Space presses its button. The current card shows a focus frame
// while the grid has the focus, and is what screen readers are told about.
class DocumentGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Fills a card for the document at index.
    using Binder = std::function<void(DocumentCard* card, int index)>;

    DocumentGrid(ThumbnailCache* thumbnails, QWidget* parent = nullptr);

    void setBinder(Binder binder) { _binder = std::move(binder); }
    void setCount(int count);
    int count() const { return _count; }
    // Binds the cards in view again (after a state change).
    void rebindVisible();

    // Available width / 250, rounded down, at least 1 and at most 4.
    static int columnsForWidth(int width);
    int columns() const { return _columns; }
    int cardSize() const { return _cardSize; }
    // The card of the document at index while it is in view, else nullptr.
    DocumentCard* cardAt(int index) const { return _active.value(index); }
    QList<DocumentCard*> visibleCards() const;
    void ensureIndexVisible(int index);

    // The card the keyboard is on (-1: none yet).
    int currentIndex() const { return _current; }
    void setCurrentIndex(int index);

    static constexpr int kSpacing = 16;
    static constexpr int kColumnWidth = 250;
    static constexpr int kMostColumnsWhenShort = 8;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void placeCards();
    DocumentCard* takeCard();
    void showFocusFrames();
    int firstIndexInView() const;

    ThumbnailCache* _thumbnails;
    Binder _binder;
    int _count = 0;
    int _columns = 1;
    int _cardSize = 0;
    int _current = -1;
    QHash<int, DocumentCard*> _active;
    QList<DocumentCard*> _pool;
};

} // namespace vl
