/*
 * Registers a factory with Qt's accessibility system so screen readers see the library grid as a
 * list and each card as a list item. A card's focus and selection follow its focus frame, and
 * while the grid has focus its current card is reported as the focused child.
 */
#include "ui/library/library_accessibility.h"

#include "ui/library/document_card.h"
#include "ui/library/document_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vl {
namespace {

class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(DocumentCard* card) : QAccessibleWidget(card, QAccessible::ListItem) {
        addControllingSignal(QStringLiteral("actionPressed(QString)"));
    }
    DocumentCard* card() const { return static_cast<DocumentCard*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.selectable = true;
        // Focused and selected both come from the focus frame, so a reader announces the card the
        // keyboard is on as the chosen one.
        s.focused = card()->hasFocusFrame();
        s.selected = card()->hasFocusFrame();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) card()->activate();
    }
};

class GridAccessible : public QAccessibleWidget {
public:
    explicit GridAccessible(DocumentGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
    DocumentGrid* grid() const { return static_cast<DocumentGrid*>(widget()); }

    QAccessibleInterface* focusChild() const override {
        if (!grid()->hasFocus()) return QAccessibleWidget::focusChild();
        // cardAt can yield null when no card stands at the current index; the default answer is
        // given then.
        if (DocumentCard* card = grid()->cardAt(grid()->currentIndex())) return QAccessible::queryAccessibleInterface(card);
        return QAccessibleWidget::focusChild();
    }
};

QAccessibleInterface* libraryFactory(const QString& className, QObject* object) {
    // The class-name test is confirmed by qobject_cast; any other object gets nullptr, which
    // leaves it to Qt's other factories.
    if (className == QLatin1String("vl::DocumentCard"))
        if (auto* card = qobject_cast<DocumentCard*>(object)) return new CardAccessible(card);
    if (className == QLatin1String("vl::DocumentGrid"))
        if (auto* grid = qobject_cast<DocumentGrid*>(object)) return new GridAccessible(grid);
    return nullptr;
}

} // namespace

void installLibraryAccessibility() {
    // A function-local static runs its initializer once, so later calls register nothing again.
    static const bool installed = [] {
        QAccessible::installFactory(libraryFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vl
