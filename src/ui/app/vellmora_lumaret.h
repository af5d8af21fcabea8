#pragma once
#include "ui/app/routes.h"

#include <QWidget>
#include <functional>

namespace vl {

class NavigationStack;
class AppBackground;

// Root of the user interface: the title, the shared background behind every
// screen and the navigation stack with the named routes. The first screen is
// the splash screen, shown without a route name.
class VellmoraLumaret : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Vellmora Lumaret"); }

    // `firstScreen` defaults to the splash screen; tests pass their own.
    explicit VellmoraLumaret(RouteTable routes, std::function<QWidget*()> firstScreen = {},
                             QWidget* parent = nullptr);
    ~VellmoraLumaret() override;

    NavigationStack* navigationStack() const { return _stack; }
    // All routes of the application.
    static RouteTable appRouteTable();

private:
    AppBackground* _background;
    NavigationStack* _stack;
};

} // namespace vl
