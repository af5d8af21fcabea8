#include "core/common/preferences.h"
#include "core/library/document_download.h"
#include "core/printing/stale_print_files.h"
#include "core/utils/path_utils.h"
#include "core/common/url_launcher.h"
#include "core/services/activity_outbox.h"
#include "core/services/session_store.h"
#include "core/services/window_service.h"
#include "platform/desktop_url_launcher.h"
#include "platform/keychain_secret_store.h"
#include "platform/main_window_controller.h"
#include "platform/printing/print_service_factory.h"
#include "platform/qsettings_preferences.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/app/theme.h"
#include "ui/app/vellmora_lumaret.h"
#include "ui/print_shared/print_screen_hooks.h"
#include "ui/viewer/pdf_engine.h"

#include <QApplication>
#include <QThreadPool>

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
    // The two tokens go to the OS secret store, the rest of the session to the preferences.
    KeychainSecretStore secrets;
    SessionStore session(&secrets, &preferences);
    SessionStore::setInstance(&session);
    // Printers: CUPS on Linux and macOS, QPrinter on Windows.
    std::unique_ptr<PrintService> printing = createPlatformPrintService();
    PrintService::setInstance(printing.get());

    // Activity records the server could not take wait here; they go out with the
    // next answer of the server (the first at start, once the session is renewed).
    ActivityOutbox outbox(ActivityOutbox::defaultFolder());
    ActivityOutbox::setInstance(&outbox);

    // Downloads cut short by a crash leave hidden temporary files behind; sweep them once at start.
    removeStaleDownloads(getAppDocumentsDirectory());
    // So do selected-pages documents that were being made when an earlier run quit.
    removeStaleSelectedPages(getAppDocumentsDirectory());

    loadAppFonts();
    applyAppTheme(app);
    // Ready long before the first document is opened (the start-up screen alone lasts two seconds).
    warmUpPdfEngine();

    int status = 0;
    {
        VellmoraLumaret root(VellmoraLumaret::appRouteTable());
        MainWindowController controller(&root);
        // Without a usable secret store the sign-in lasts for this run only; say so once.
        SessionStore::setUnavailableNotifier(
            [&root](const QString& message) { showMessage(&root, message, 8000); });
        WindowService::instance().initialize(&controller, &preferences);

        // The print screens are opened over the viewer through these hooks.
        installPrintScreenHooks();

        status = app.exec();
        SessionStore::setUnavailableNotifier({});
    }
    // The screens are gone; work they left on the thread pool (a job being
    // handed to the printer, a page being composed, a viewer's document being
    // closed) still uses the services above and the application object, so it
    // ends before they are destroyed.
    QThreadPool::globalInstance()->waitForDone();
    PrintService::setInstance(nullptr);
    return status;
}
