#include "ui/app/routes.h"
#include "ui/login/login_page.h"

#include <QLabel>

namespace vl {

void registerAppRoutes(RouteTable& routes) {
    routes.insert(routes::login, [](const QVariant& args) -> QWidget* { return new LoginPage(args); });
    // Stands in for the library screen until it exists.
    routes.insert(routes::documentList, [](const QVariant&) -> QWidget* {
        auto* page = new QLabel(QStringLiteral("Signed in"));
        page->setObjectName(QStringLiteral("signedInPlaceholder"));
        page->setAlignment(Qt::AlignCenter);
        return page;
    });
}

} // namespace vl
