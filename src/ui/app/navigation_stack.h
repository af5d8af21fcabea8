#pragma once
#include "core/common/navigation.h"
#include "ui/app/routes.h"

#include <QStackedWidget>

namespace vl {

// The root navigation stack: screens pushed on top of each other; only the top
// one is shown. Route screens are built from the route table.
class NavigationStack : public QStackedWidget, public Navigator {
    Q_OBJECT
    Q_INTERFACES(vl::Navigator)
public:
    explicit NavigationStack(RouteTable routes, QWidget* parent = nullptr);
    ~NavigationStack() override;

    // Pushes a page that is not a named route (the print screens). Takes ownership.
    void push(QWidget* page);
    // Replaces the top page with `page`.
    void pushReplacement(QWidget* page);

    void pushNamed(const QString& route, const QVariant& arguments = {}) override;
    void pushReplacementNamed(const QString& route, const QVariant& arguments = {}) override;
    void pushNamedAndRemoveAll(const QString& route, const QVariant& arguments = {}) override;
    bool canPop() const override { return count() > 1; }
    // Removes the top page (deleted later); nothing happens on the last page.
    void pop() override;

    QWidget* currentPage() const { return currentWidget(); }
    // Route name of each page, bottom first ("" for pages pushed without a name).
    QStringList routeNames() const;
    // The stack that `context` is shown in, or nullptr.
    static NavigationStack* of(QWidget* context);

Q_SIGNALS:
    void pageChanged(QWidget* page);

private:
    QWidget* build(const QString& route, const QVariant& arguments);
    void removePage(QWidget* page);

    RouteTable _routes;
};

} // namespace vl
