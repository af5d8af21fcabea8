#include "ui/app/routes.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QLabel>

namespace vl {

void registerAppRoutes(RouteTable& routes) {
    routes.insert("/pdf", [](const QVariant& args) -> QWidget* { return new PdfPreviewPage(args); });
}

} // namespace vl
