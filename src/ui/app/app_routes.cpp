#include "ui/app/routes.h"

#include <QLabel>

namespace vl {

void registerAppRoutes(RouteTable& routes) {
    Q_UNUSED(routes);
}

} // namespace vl
