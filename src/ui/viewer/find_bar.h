#pragma once
// The viewer's find bar above the page: the text to find, "3 of 17", previous,
// next and close. It searches the page view's document on the view's worker,
// shows the first match on or after the page being read, and scrolls each
// match into view once its place on the page is known.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTimer;

namespace vl {

class PdfPageView;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(PdfPageView* view, QWidget* parent = nullptr);

    // Shown with the focus in the field, its text selected.
    void open();
    // Hidden; the search and its highlights go.
    void dismiss();
    bool isOpen() const { return !isHidden(); }
    void findNext();
    void findPrevious();
    // "3 of 17", "No matches", "Searching...", or empty.
    QString countText() const;

Q_SIGNALS:
    // The bar was closed (the screen takes the keyboard back).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _start();
    void _goToHit(int index);
    void _onHits();
    void _updateCount();

    PdfPageView* _view;
    QLineEdit* _field;
    QLabel* _count;
    QTimer* _delay;
    QString _searched;
    // The match to scroll into view once its place on the page is known (-1: none).
    int _revealHit = -1;
};

} // namespace vl
