/*
 * Keeps screens as pages of a QStackedWidget, with the last index as the visible top. Named routes
 * are built from the route table and tagged with their name in a dynamic property, which
 * routeNames reads back. Removed pages are hidden at once and deleted later.
 */
#include "ui/app/navigation_stack.h"
#include "core/common/console.h"

#include <QLabel>

namespace vl {

namespace {
const char* kRouteProperty = "vlRouteName";
}

NavigationStack::NavigationStack(RouteTable routes, QWidget* parent) : QStackedWidget(parent), _routes(std::move(routes)) {
    setObjectName(QStringLiteral("navigationStack"));
    connect(this, &QStackedWidget::currentChanged, this, [this](int) { Q_EMIT pageChanged(currentWidget()); });
}

NavigationStack::~NavigationStack() = default;

QWidget* NavigationStack::build(const QString& route, const QVariant& arguments) {
    QWidget* page = nullptr;
    // A missing route and a factory that returns null both fall back to a label, so every named
    // push gets a page.
    if (auto it = _routes.constFind(route); it != _routes.constEnd()) page = (*it)(arguments);
    if (!page) {
        consoleLine(QStringLiteral("Unknown route: ") + route);
        auto* label = new QLabel(tr("Page not found: ") + route);
        label->setAlignment(Qt::AlignCenter);
        page = label;
    }
    // Pages added through push alone never get this property, which is why routeNames returns ""
    // for them.
    page->setProperty(kRouteProperty, route);
    return page;
}

void NavigationStack::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
}

void NavigationStack::removePage(QWidget* page) {
    removeWidget(page);
    page->hide();
    page->deleteLater();
}

void NavigationStack::pushReplacement(QWidget* page) {
    QWidget* old = currentWidget();
    // The new page is pushed before the old one is removed, so the stack is never empty in
    // between.
    push(page);
    if (old) removePage(old);
}

void NavigationStack::pushNamed(const QString& route, const QVariant& arguments) { push(build(route, arguments)); }

void NavigationStack::pushReplacementNamed(const QString& route, const QVariant& arguments) {
    pushReplacement(build(route, arguments));
}

void NavigationStack::pushNamedAndRemoveAll(const QString& route, const QVariant& arguments) {
    QWidget* page = build(route, arguments);
    QList<QWidget*> old;
    // The old pages are gathered before the push, so the new page is not among those removed.
    for (int i = 0; i < count(); ++i) old << widget(i);
    push(page);
    for (QWidget* w : old) removePage(w);
}

void NavigationStack::pop() {
    if (!canPop()) return;
    QWidget* top = currentWidget();
    // Shows the page below before removing the top one; canPop guarantees that at least two pages
    // exist.
    setCurrentIndex(count() - 2);
    removePage(top);
    if (currentWidget()) currentWidget()->setFocus();
}

QStringList NavigationStack::routeNames() const {
    QStringList names;
    for (int i = 0; i < count(); ++i) names << widget(i)->property(kRouteProperty).toString();
    return names;
}

NavigationStack* NavigationStack::of(QWidget* context) {
    // The walk starts at context itself and a null context gives nullptr, so any widget inside a
    // page finds its stack.
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* s = qobject_cast<NavigationStack*>(w)) return s;
    return nullptr;
}

} // namespace vl
