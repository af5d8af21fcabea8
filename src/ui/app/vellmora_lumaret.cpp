#include "ui/app/vellmora_lumaret.h"
#include "core/common/navigation.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/app_background.h"
#include "ui/splash/splash_screen.h"

#include <QVBoxLayout>

namespace vl {

RouteTable VellmoraLumaret::appRouteTable() {
    RouteTable table;
    registerAppRoutes(table);
    return table;
}

VellmoraLumaret::VellmoraLumaret(RouteTable routes, std::function<QWidget*()> firstScreen, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("vellmoraLumaret"));
    setWindowTitle(title());
    _stack = new NavigationStack(std::move(routes));
    _background = new AppBackground(_stack, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_background);
    // A new handle for each build of the root; code outside the screens finds the stack through it.
    navigationStackKey() = _stack;
    _stack->push(firstScreen ? firstScreen() : new SplashScreen());
}

VellmoraLumaret::~VellmoraLumaret() {
    if (navigationStackKey() == _stack) navigationStackKey() = nullptr;
}

} // namespace vl
