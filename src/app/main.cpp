#include "core/common/app_language.h"
#include "core/common/console.h"
#include "core/common/log_file.h"
#include "core/common/package_info.h"
#include "core/common/preferences.h"
#include "core/common/private_files.h"
#include "core/library/document_download.h"
#include "core/library/open_argument.h"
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
#include "platform/single_instance.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/app/theme.h"
#include "ui/app/translations.h"
#include "ui/app/vellmora_lumaret.h"
#include "ui/app/print_screen_hooks.h"
#include "ui/viewer/pdf_engine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QSysInfo>
#include <QThreadPool>
#include <cstdio>
#include <variant>

using namespace vl;

namespace {

void describeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Your Vellmora pattern library: download, read and print patterns at true scale."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("document"),
                                 QStringLiteral("A PDF of your library (in the documents folder) to open."),
                                 QStringLiteral("[document]"));
}

// --help and --version answer without a window system (a terminal, a package test).
bool asksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--") break;
        if (a == "-h" || a == "--help" || a == "-?" || a == "--help-all" || a == "-v" || a == "--version") return true;
    }
    return false;
}

void setApplicationIdentity() {
    const PackageInfo info = PackageInfo::current();
    QCoreApplication::setApplicationName(QStringLiteral("Vellmora Lumaret"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vellmora"));
    QCoreApplication::setApplicationVersion(info.version + QLatin1Char('+') + info.buildNumber);
}

void openArgument(VellmoraLumaret& root, const QString& argument) {
    const auto outcome = documentFromArgument(argument, getAppDocumentsDirectory(), QDir::currentPath());
    if (const auto* document = std::get_if<DocumentToOpen>(&outcome)) {
        root.openDocument(document->path, document->documentId);
        return;
    }
    const QString message = std::get<QString>(outcome);
    consoleLine(message);
    showMessage(&root, message, 8000);
}

} // namespace

int main(int argc, char** argv) {
    setApplicationIdentity();
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication text(argc, argv);
        QCommandLineParser parser;
        describeCommandLine(parser);
        parser.process(text); // prints and exits
        return 0;
    }

    // Whatever the application writes (settings, log, cached list, outbox, print
    // copies, thumbnails, downloads) is for the user only.
    restrictNewFilesToUser();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        std::fputs("Give at most one document.\n", stderr);
        return 2;
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("example.vellmora.Lumaret"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icons/vellmora-lumaret.svg")));

    // Console lines also go to a rotating file in the user's state folder: a desktop user has no console.
    LogFile log(LogFile::defaultPath());
    LogFile::setInstance(&log);

    // One running application per documents folder: a later start hands over its document and ends,
    // before it touches anything of the running one (the sweep below would remove its downloads).
    SingleInstance instance(SingleInstance::defaultSocketPath(getAppDocumentsDirectory()));
    if (instance.socketPath().isEmpty())
        consoleLine(QStringLiteral("No private folder for the single-instance socket: running without handing "
                                   "later starts over to this one"));
    QStringList handOver;
    if (!positional.isEmpty()) {
        const QString& p = positional.first();
        handOver << (p.startsWith(QStringLiteral("file:")) ? p : QDir::current().absoluteFilePath(p));
    }
    switch (instance.start(handOver)) {
    case SingleInstance::Outcome::HandedOver:
        consoleLine(QStringLiteral("Vellmora Lumaret is already running: its window was brought to the front."));
        return 0;
    case SingleInstance::Outcome::Unanswered:
        consoleLine(QStringLiteral("Vellmora Lumaret is already running but does not answer; try again later."));
        return 1;
    case SingleInstance::Outcome::Primary:
        break;
    }
    consoleLine(QStringLiteral("Vellmora Lumaret %1 on %2, Qt %3")
                    .arg(QCoreApplication::applicationVersion(), QSysInfo::prettyProductName(),
                         QString::fromLatin1(qVersion())));

    // Platform services the screens reach through core interfaces.
    QSettingsPreferences preferences;
    Preferences::setInstance(&preferences);
    // The screens' language: the customer's choice in the footer's menu, or the system's.
    const QString language = effectiveLanguage(&preferences);
    if (!installTranslations(language))
        consoleLine(QStringLiteral("No catalogue for the language \"%1\": the screens stay in English").arg(language));
    // Files an earlier version wrote readable by others are corrected once.
    if (const int corrected = correctPrivatePermissions(privateDataPlaces(preferences.fileName())))
        consoleLine(QStringLiteral("Made %1 file(s) and folder(s) of the application private").arg(corrected));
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
    // So do the print screens' working files (selected pages, tiles, scale check) of a run that quit mid-job.
    removeStalePrintFiles(getAppDocumentsDirectory());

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

        QObject::connect(&instance, &SingleInstance::activated, &root,
                         [&root, &controller](const QStringList& arguments) {
                             consoleLine(QStringLiteral("Brought to the front by a later start"));
                             controller.bringToFront();
                             if (!arguments.isEmpty()) openArgument(root, arguments.first());
                         });
        if (!positional.isEmpty()) openArgument(root, handOver.first());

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
