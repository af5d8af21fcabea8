/*
 * Builds a plain-text support report line by line on the UI thread. The printer query and the log
 * tail run on a worker thread through QtConcurrent and are awaited, and the home folder path is
 * then masked. copyDiagnostics awaits that report, puts it on the clipboard and reports success or
 * failure in the message bar of the context's window.
 */
#include "ui/app/diagnostics.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/log_file.h"
#include "core/common/package_info.h"
#include "core/common/preferences.h"
#include "core/printing/print_service.h"
#include "ui/app/message_bar.h"

#include <QClipboard>
#include <QDir>
#include <QRegularExpression>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>
#include <QtConcurrent>
#include <QCoreApplication>

namespace vl {

QCoro::Task<QString> collectDiagnostics(int logLines) {
    const PackageInfo info = PackageInfo::current();
    QStringList out;
    out << QStringLiteral("Vellmora Lumaret %1+%2").arg(info.version, info.buildNumber);
    out << QStringLiteral("System: %1 (%2 %3, %4)")
               .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                    QSysInfo::currentCpuArchitecture());
    out << QStringLiteral("Qt: %1 (built with %2), platform %3")
               .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR), QGuiApplication::platformName());
    for (const QScreen* screen : QGuiApplication::screens())
        out << QStringLiteral("Screen: %1x%2, free %3x%4, scale %5")
                   .arg(screen->geometry().width())
                   .arg(screen->geometry().height())
                   .arg(screen->availableGeometry().width())
                   .arg(screen->availableGeometry().height())
                   .arg(screen->devicePixelRatio());
    // Without a preferences store, the device line is left out entirely.
    if (Preferences* prefs = Preferences::instance()) {
        const QVariant id = prefs->value(QStringLiteral("deviceId"));
        // Enough to tell two installations apart in a support mail, not the identifier itself.
        const QString device = id.isValid() && !id.isNull() ? id.toString() : QString();
        // For example, a stored id "3f9a21c7" prints as "…21c7", while a missing or null value
        // prints "N/A".
        out << QStringLiteral("Device id: ") +
                   (device.isEmpty() ? QStringLiteral("N/A") : QStringLiteral("…") + device.right(4));
    }

    // The singletons are fetched here on the UI thread, and only their pointers go to the worker.
    // Either may be null, which gives "none" below.
    PrintService* printing = PrintService::instance();
    LogFile* log = LogFile::instance();
    auto slowParts = QtConcurrent::run([printing, log, logLines] {
        QStringList printers;
        if (printing)
            for (const Printer& p : printing->listPrinters()) printers << p.name;
        const QStringList lines = log ? log->lastLines(logLines) : QStringList();
        return std::make_pair(printers, lines);
    });
    // The coroutine suspends here without blocking the event loop and resumes once the worker's
    // future has finished.
    const auto [printers, lines] = co_await slowParts;
    out << QStringLiteral("Printers: ") + (printers.isEmpty() ? QStringLiteral("none") : printers.join(QStringLiteral(", ")));
    out << QStringLiteral("Log file: ") + (log ? log->path() : QStringLiteral("none"));
    // This counts the lines actually returned, which may be fewer than logLines.
    out << QStringLiteral("Last %1 log lines:").arg(lines.size());
    out << lines;
    // The home folder's path names the user: "~" says the same to support.
    QString text = out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString home = QDir::homePath();
    // A home of "/" or an empty one would match the start of every path, so masking is skipped in
    // that case.
    if (home.size() > 1) {
        // The lookahead only matches the home path where it ends, so "/home/u" is masked in
        // "/home/u/x" and "/home/u)", but not in "/home/u2".
        const QRegularExpression homePath(QRegularExpression::escape(home) + QStringLiteral("(?=/|$|\\s|[\"'):,])"),
                                          QRegularExpression::MultilineOption);
        text.replace(homePath, QStringLiteral("~"));
    }
    co_return text;
}

QCoro::Task<> copyDiagnostics(QWidget* context) {
    // The widget may be destroyed while the report is gathered; the guard keeps the message from
    // being sent to a deleted widget.
    QPointer<QWidget> guard(context);
    try {
        const QString text = co_await collectDiagnostics();
        QGuiApplication::clipboard()->setText(text);
        if (guard) showMessage(guard, QCoreApplication::translate("vl::Diagnostics", "Diagnostics copied: paste them into your e-mail to support."));
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are caught here; the console line and the
        // shown message come from separate helpers.
        consoleLine(failureText(e));
        if (guard) showMessage(guard, shownFailureText(e));
    }
}

} // namespace vl
