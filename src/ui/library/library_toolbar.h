#pragma once
#include "core/library/library_filter.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vl {

// The row above the library's grid: the search field, the filters ("All",
// "On this computer", "Updates available"), the sort choice and the count.
// On a narrow screen the filters and the count move to a second line.
class LibraryToolbar : public QWidget {
    Q_OBJECT
public:
    explicit LibraryToolbar(QWidget* parent = nullptr);

    LibraryQuery query() const;
    // Shows the choices without announcing them (restoring remembered ones).
    void setChoices(LibraryQuery::Sort sort, LibraryQuery::Show show);
    void setCountText(const QString& text);
    QString countText() const;

    QLineEdit* searchField() const { return _search; }
    QComboBox* sortBox() const { return _sort; }
    QAbstractButton* showButton(LibraryQuery::Show show) const;
    // Ctrl+F: the search field, its text selected.
    void focusSearch();
    // The controls in the order Tab visits them (as they stand on the screen).
    QList<QWidget*> focusChain() const;
    bool isTwoLines() const { return _twoLines; }

    // Below this width the filters take a second line.
    static constexpr int kOneLineWidth = 980;

Q_SIGNALS:
    void queryChanged();
    // Down arrow in the search field: on to the cards.
    void leaveDown();
    // The order of the controls changed (one line or two): Tab follows it.
    void focusChainChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange(bool twoLines);

    QLineEdit* _search;
    QWidget* _filters;
    QButtonGroup* _showGroup;
    QLabel* _sortLabel;
    QComboBox* _sort;
    QLabel* _count;
    QHBoxLayout* _first;
    QHBoxLayout* _second;
    QWidget* _sortBox;
    bool _twoLines = false;
    bool _quiet = false;
};

} // namespace vl
