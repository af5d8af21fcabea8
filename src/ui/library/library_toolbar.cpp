/*
 * Builds the row of controls above the library grid and turns their settings into a LibraryQuery.
 * The search field, the exclusive group of show buttons and the sort box each emit queryChanged
 * when changed, except while _quiet is set during setChoices. A resize switches between one and
 * two lines at kOneLineWidth; arrange() rebuilds both lines, resets the Tab order to match and
 * emits focusChainChanged. An event filter on the search field handles Escape and the Down arrow.
 */
#include "ui/library/library_toolbar.h"

#include "ui/components/app_styles.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {
namespace {

// A magnifying glass in the search field.
QIcon searchIcon(const QColor& color) {
    // Drawn at 1x and 2x for an 18-pixel logical icon: a ring with a handle running down to the
    // right.
    QIcon icon;
    for (qreal scale : {1.0, 2.0}) {
        QPixmap pm(QSize(18, 18) * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(2, 2, 10, 10));
        p.drawLine(QPointF(11, 11), QPointF(16, 16));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QString chipCss() {
    const QString navy = AppStyles::css(AppStyles::primaryColor());
    const QString green = AppStyles::css(AppStyles::secondaryColor());
    // QString::arg replaces every %1, so the navy sets text, border and checked background alike.
    // On focus the padding drops by 2px as the border grows by 1.5px, so the chip keeps nearly its
    // size.
    return QStringLiteral(
               "QPushButton { background: white; color: %1; border: 1.5px solid %1; border-radius: 16px;"
               " padding: 6px 14px; font-family: \"Montserrat\"; font-size: 13px; font-weight: 600; }"
               "QPushButton:hover { background: #EEF0F7; }"
               "QPushButton:checked { background: %1; color: white; }"
               // The keyboard's place is always visible: a green ring, on either look.
               "QPushButton:focus { border: 3px solid %2; padding: 4px 12px; }")
        .arg(navy, green);
}

} // namespace

LibraryToolbar::LibraryToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("libraryToolbar"));
    const QString green = AppStyles::css(AppStyles::secondaryColor());

    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("librarySearch"));
    _search->setPlaceholderText(tr("Search by title"));
    _search->setAccessibleName(tr("Search by title"));
    // The clear button is created here, so it must come before the loop below that names it.
    _search->setClearButtonEnabled(true);
    _search->setMinimumWidth(180);
    QAction* glass = _search->addAction(searchIcon(AppStyles::primaryColor()), QLineEdit::LeadingPosition);
    glass->setText(tr("Search"));
    // The padding is cut by replacing its text in the shared input style; if that text is absent
    // the style keeps its own padding.
    _search->setStyleSheet(AppStyles::inputBorderCss().replace(QStringLiteral("padding: 10px 12px"),
                                                              QStringLiteral("padding: 6px 8px")) +
                           QStringLiteral("QLineEdit:focus { border: 2px solid %1; }").arg(green));
    // The field's own clear button is named for screen readers too.
    for (QToolButton* b : _search->findChildren<QToolButton*>())
        if (b->accessibleName().isEmpty() && b->defaultAction() != glass) b->setAccessibleName(tr("Clear search"));
    // Lets eventFilter see Escape and the Down arrow before the field handles them.
    _search->installEventFilter(this);
    connect(_search, &QLineEdit::textChanged, this, [this] {
        if (!_quiet) emit queryChanged();
    });

    _filters = new QWidget;
    _filters->setObjectName(QStringLiteral("libraryFilters"));
    auto* filterLayout = new QHBoxLayout(_filters);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(8);
    _showGroup = new QButtonGroup(this);
    // Exclusive: checking one show button unchecks the other, and each button's id is the int of
    // its Show, which query() reads back.
    _showGroup->setExclusive(true);
    for (LibraryQuery::Show show : LibraryQuery::shows()) {
        auto* b = new QPushButton(LibraryQuery::showName(show));
        b->setObjectName(QStringLiteral("libraryShow_") + LibraryQuery::showKey(show));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(chipCss());
        b->setAccessibleName(LibraryQuery::showName(show));
        b->setAccessibleDescription(tr("Filter"));
        _showGroup->addButton(b, int(show));
        filterLayout->addWidget(b);
    }
    // Set before the connection below, so building the toolbar emits no queryChanged; the same
    // holds for the default sort.
    _showGroup->button(int(LibraryQuery::Show::All))->setChecked(true);
    connect(_showGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // idToggled fires for the button losing its check too; only the newly checked one emits,
        // so one change sends one signal.
        if (checked && !_quiet) emit queryChanged();
    });

    _sortBox = new QWidget;
    auto* sortLayout = new QHBoxLayout(_sortBox);
    sortLayout->setContentsMargins(0, 0, 0, 0);
    sortLayout->setSpacing(6);
    _sortLabel = new QLabel(tr("Sort by"));
    _sortLabel->setFont(AppStyles::caption().font());
    _sort = new QComboBox;
    _sort->setObjectName(QStringLiteral("librarySort"));
    _sort->setAccessibleName(tr("Sort by"));
    for (LibraryQuery::Sort sort : LibraryQuery::sorts()) _sort->addItem(LibraryQuery::sortName(sort), int(sort));
    _sort->setCurrentIndex(_sort->findData(int(LibraryQuery::Sort::Title)));
    _sort->setStyleSheet(AppStyles::dropdownBoxCss() + QStringLiteral("QComboBox:focus { border: 2px solid %1; }").arg(green));
    _sortLabel->setBuddy(_sort);
    connect(_sort, &QComboBox::currentIndexChanged, this, [this] {
        if (!_quiet) emit queryChanged();
    });
    sortLayout->addWidget(_sortLabel);
    sortLayout->addWidget(_sort);

    _count = new QLabel;
    _count->setObjectName(QStringLiteral("libraryCount"));
    _count->setFont(AppStyles::caption().font());
    _count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* lines = new QVBoxLayout(this);
    // The screen's width is never held up by the toolbar: it takes the width it
    // is given and arranges itself in one or two lines to suit.
    lines->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lines->setContentsMargins(0, 8, 0, 12);
    lines->setSpacing(8);
    _first = new QHBoxLayout;
    _first->setSpacing(12);
    _second = new QHBoxLayout;
    _second->setSpacing(12);
    lines->addLayout(_first);
    lines->addLayout(_second);
    // Starts on one line; the first resize below kOneLineWidth moves to two.
    arrange(false);
}

LibraryQuery LibraryToolbar::query() const {
    LibraryQuery q;
    q.text = _search->text();
    q.sort = LibraryQuery::Sort(_sort->currentData().toInt());
    // checkedId is -1 when no button is checked; that is clamped to the Show whose value is 0.
    q.show = LibraryQuery::Show(std::max(0, _showGroup->checkedId()));
    return q;
}

void LibraryToolbar::setChoices(LibraryQuery::Sort sort, LibraryQuery::Show show) {
    _quiet = true;
    // A sort not in the box gives findData -1, leaving no item chosen, and query() then reads the
    // sort as 0. An unknown show leaves the buttons as they were.
    _sort->setCurrentIndex(_sort->findData(int(sort)));
    if (QAbstractButton* b = _showGroup->button(int(show))) b->setChecked(true);
    _quiet = false;
}

void LibraryToolbar::setCountText(const QString& text) { _count->setText(text); }
QString LibraryToolbar::countText() const { return _count->text(); }

QAbstractButton* LibraryToolbar::showButton(LibraryQuery::Show show) const { return _showGroup->button(int(show)); }

void LibraryToolbar::focusSearch() {
    _search->setFocus(Qt::ShortcutFocusReason);
    // Selecting the text lets typing replace the previous search at once.
    _search->selectAll();
}

QList<QWidget*> LibraryToolbar::focusChain() const {
    QList<QWidget*> chain{_search};
    // The order follows the screen: on two lines the sort sits beside the search, on one it
    // follows the filters. The count label is left out.
    if (_twoLines) chain << _sort;
    for (QAbstractButton* b : _showGroup->buttons()) chain << b;
    if (!_twoLines) chain << _sort;
    return chain;
}

void LibraryToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool two = width() < kOneLineWidth;
    // Rearranges only when the mode flips: going from 1000 to 990 pixels wide does nothing, from
    // 990 to 970 moves to two lines.
    if (two != _twoLines) arrange(two);
}

void LibraryToolbar::arrange(bool twoLines) {
    _twoLines = twoLines;
    // Deleting the taken items frees the layout wrappers and the stretch, not the widgets, which
    // stay children of the toolbar and are added again below.
    for (QHBoxLayout* l : {_first, _second})
        while (l->count() > 0) delete l->takeAt(0);
    // One line: search, filters, sort, count. Two: search and sort; filters and count.
    _first->addWidget(_search, 1);
    if (twoLines) {
        _first->addWidget(_sortBox);
        _second->addWidget(_filters);
        _second->addStretch(1);
        _second->addWidget(_count);
    } else {
        _first->addWidget(_filters);
        _first->addWidget(_sortBox);
        _first->addWidget(_count);
    }
    const QList<QWidget*> chain = focusChain();
    // Each neighbouring pair is linked, so Tab walks the chain from the search field to its last
    // control.
    for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain.at(i - 1), chain.at(i));
    emit focusChainChanged();
}

bool LibraryToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape on an empty field is not consumed and goes on to the field.
        if (key->key() == Qt::Key_Escape && !_search->text().isEmpty()) {
            _search->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
            // Consumed so the field does not also act on the key; only a plain Down counts, so
            // modified arrows keep their usual meaning.
            emit leaveDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl
