/*
 * Runs find-in-document for a PdfPageView. Typing starts a search after a 250 ms pause; Enter
 * starts one at once or steps between matches; Escape or the close button clears everything. The
 * view reports through three signals, all handled by _onHits. _onHits picks a first match when
 * none is current, and it scrolls to a match whose rectangles arrived after it was chosen.
 * _goToHit makes a hit current, jumps to its page, and remembers it in _revealHit when its place
 * is not yet known. _updateCount keeps the label in step after each of these.
 */
#include "ui/viewer/find_bar.h"

#include "ui/components/app_styles.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/components/panel_parts.h"
#include "ui/viewer/viewer_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfPageNavigator>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace vl {

FindBar::FindBar(PdfPageView* view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("findBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#findBar { background: white; border-bottom: 1px solid %1; }")
                      .arg(AppStyles::css(panelDividerColor())));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(4);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("findField"));
    _field->setPlaceholderText(tr("Find in document"));
    _field->setFont(panelFont(13));
    _field->setFixedWidth(260);
    stylePanelField(_field, QStringLiteral("4px 6px"));
    // The filter lets the bar take Return and Escape before the line edit handles them.
    _field->installEventFilter(this);
    _field->setAccessibleName(tr("Find in document"));
    row->addWidget(_field);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("findCount"));
    _count->setFont(panelFont(12));
    _count->setMinimumWidth(90);
    _count->setStyleSheet(QStringLiteral("color: rgba(0,0,0,160); padding-left: 6px;"));
    row->addWidget(_count);
    QToolButton* previous = viewerIconButton(ViewerIcon::ChevronUp, 18, tr("Previous match"),
                                             QStringLiteral("findPreviousButton"), this);
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    QToolButton* next = viewerIconButton(ViewerIcon::ChevronDown, 18, tr("Next match"),
                                         QStringLiteral("findNextButton"), this);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    QToolButton* closeButton =
        viewerIconButton(ViewerIcon::Close, 18, tr("Close"), QStringLiteral("findCloseButton"), this);
    connect(closeButton, &QToolButton::clicked, this, &FindBar::dismiss);
    row->addWidget(previous);
    row->addWidget(next);
    row->addStretch(1);
    row->addWidget(closeButton);
    // Typing searches once the keys pause, so each letter does not restart a long search.
    _delay = new QTimer(this);
    _delay->setSingleShot(true);
    _delay->setInterval(250);
    connect(_delay, &QTimer::timeout, this, &FindBar::_start);
    // textEdited fires only for the user's edits, and each one restarts the single-shot timer, so
    // the search waits for a 250 ms pause.
    connect(_field, &QLineEdit::textEdited, _delay, qOverload<>(&QTimer::start));
    // All three signals can change the hits, the current hit or whether counting is done, so they
    // share one handler.
    connect(_view, &PdfPageView::searchHitsChanged, this, &FindBar::_onHits);
    connect(_view, &PdfPageView::searchCounted, this, &FindBar::_onHits);
    connect(_view, &PdfPageView::searchFinished, this, &FindBar::_onHits);
    hide();
}

void FindBar::open() {
    show();
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
}

void FindBar::dismiss() {
    // Stopping the timer keeps a pending search from starting after the bar is closed.
    _delay->stop();
    hide();
    // With _searched cleared, Enter on the same text after reopening starts a new search instead
    // of stepping.
    _searched.clear();
    _revealHit = -1;
    _view->clearSearch();
    _count->clear();
    emit closed();
}

void FindBar::_start() {
    // Enter can call this while the timer is still pending, and stopping it avoids a second start
    // of the same text.
    _delay->stop();
    _searched = _field->text();
    // An old index would point into the previous result list.
    _revealHit = -1;
    _view->startSearch(_searched);
    _updateCount();
}

void FindBar::_onHits() {
    const QList<PdfSearchHit>& hits = _view->searchHits();
    // Example: reading page 5, with hits on pages 2, 7 and 9, picks the hit on page 7 (index 1).
    // With hits only on pages 2 and 3, it waits while counting goes on, since later hits may lie
    // after page 5, and wraps to the first hit once counting is done.
    if (_view->currentSearchHit() < 0 && !hits.isEmpty()) {
        // The first match from the page being read on; before it only when there is none after.
        const int from = _view->pageNavigator()->currentPage();
        const auto after =
            std::find_if(hits.cbegin(), hits.cend(), [from](const PdfSearchHit& hit) { return hit.page >= from; });
        if (after != hits.cend()) _goToHit(int(after - hits.cbegin()));
        else if (_view->isSearchCounted()) _goToHit(0);
    } else if (_revealHit >= 0 && _revealHit == _view->currentSearchHit() && _revealHit < hits.size() &&
               !hits[_revealHit].rects.isEmpty()) {
        // The current match's place on its page has just been found.
        QRectF area;
        for (const QRectF& r : hits[_revealHit].rects) area |= r;
        _view->ensureVisible(area);
        _revealHit = -1;
    }
    _updateCount();
}

void FindBar::_goToHit(int index) {
    const QList<PdfSearchHit>& hits = _view->searchHits();
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= hits.size()) return;
    _view->setCurrentSearchHit(index);
    const PdfSearchHit& hit = hits[index];
    QPdfPageNavigator* navigator = _view->pageNavigator();
    if (hit.page != navigator->currentPage() && hit.page < _view->pageCount()) navigator->jump(hit.page, {}, 0);
    QRectF area;
    for (const QRectF& r : hit.rects) area |= r;
    // A match's place may still be being found: it is scrolled into view when it comes.
    _revealHit = area.isEmpty() ? index : -1;
    if (!area.isEmpty()) _view->ensureVisible(area);
    _updateCount();
}

void FindBar::findNext() {
    const int count = int(_view->searchHits().size());
    if (count == 0) return;
    // Example: with 5 hits, current 4 wraps to 0; with no current hit (-1) it goes to 0.
    _goToHit((_view->currentSearchHit() + 1) % count);
}

void FindBar::findPrevious() {
    const int count = int(_view->searchHits().size());
    if (count == 0) return;
    const int current = _view->currentSearchHit();
    // With 5 hits, a current of 0 or -1 wraps to 4.
    _goToHit(current <= 0 ? count - 1 : current - 1);
}

QString FindBar::countText() const {
    return _count->text();
}

void FindBar::_updateCount() {
    const int count = int(_view->searchHits().size());
    QString text;
    // Text that is blank or only spaces shows nothing.
    if (_searched.trimmed().isEmpty()) {
        text.clear();
    } else if (count == 0) {
        text = _view->isSearchCounted() ? tr("No matches") : tr("Searching...");
    } else {
        // Example: current index 2 of 17 while still counting shows "3 of 17...".
        text = tr("%1 of %2").arg(_view->currentSearchHit() + 1).arg(count);
        if (!_view->isSearchCounted()) text += QStringLiteral("...");
    }
    _count->setText(text);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Text edited since the last search starts a new one at once, without waiting for the
            // timer; otherwise Enter steps forward, and Shift+Enter steps back.
            if (_field->text() != _searched) {
                _start();
            } else if (key->modifiers() & Qt::ShiftModifier) {
                findPrevious();
            } else {
                findNext();
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
    }
    // Every other event follows the normal path.
    return QWidget::eventFilter(watched, event);
}

} // namespace vl
