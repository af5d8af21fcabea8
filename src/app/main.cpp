#include "core/common/preferences.h"
#include "core/common/url_launcher.h"
#include "core/services/window_service.h"
#include "platform/desktop_url_launcher.h"
#include "platform/main_window_controller.h"
#include "platform/qsettings_preferences.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/app/theme.h"
#include "ui/app/vellmora_lumaret.h"

#include <QApplication>

using namespace vl;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellmora Lumaret"));
    QApplication::setOrganizationName(QStringLiteral("Vellmora"));

    // Platform services the screens reach through core interfaces.
    QSettingsPreferences preferences;
    Preferences::setInstance(&preferences);
    DesktopUrlLauncher launcher;
    UrlLauncher::setInstance(&launcher);

    loadAppFonts();
    applyAppTheme(app);

    VellmoraLumaret root(VellmoraLumaret::appRouteTable());
    MainWindowController controller(&root);
    WindowService::instance().initialize(&controller, &preferences);

    // The print screens are opened over the viewer through these hooks.
    openPrintPreviewPage() = [](QWidget*, const QString&, const QString&) {};
    openPrintPreviewMultiplePage() = [](QWidget*, const QString&, const QString&, int) {};

    return app.exec();
}
