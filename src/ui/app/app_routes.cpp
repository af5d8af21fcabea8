/*
 * Fills the route table with one factory per named screen; each factory builds a new page from the
 * navigation arguments.
 */
#include "ui/app/routes.h"
#include "ui/library/document_list_page.h"
#include "ui/login/login_page.h"
#include "ui/projector/projector_mode_page.h"
#include "ui/viewer/pdf_preview_page.h"

namespace vl {

void registerAppRoutes(RouteTable& routes) {
    // The stack looks names up exactly, and an unknown name gets a "Page not found" label instead.
    routes.insert("/login", [](const QVariant& args) -> QWidget* { return new LoginPage(args); });
    routes.insert("/documentList", [](const QVariant& args) -> QWidget* { return new DocumentListPage(args); });
    routes.insert("/pdf", [](const QVariant& args) -> QWidget* { return new PdfPreviewPage(args); });
    routes.insert("/project", [](const QVariant& args) -> QWidget* { return new ProjectorModePage(args); });
}

} // namespace vl
