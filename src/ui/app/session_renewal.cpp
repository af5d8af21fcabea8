/*
 * Renews the stored session against the server and then gates the app on its version. The refresh
 * call's status picks sign-out, keep-offline or go on. An accepted answer is read for the version
 * fields and the new token. Then the minimum-version and latest-version checks may show the update
 * dialog on the caller's widget. The new token is written only after the gate lets the user on.
 */
#include "ui/app/session_renewal.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/url_launcher.h"
#include "core/services/api_service.h"
#include "core/services/renewal_policy.h"
#include "core/services/session_store.h"
#include "core/utils/version_utils.h"
#include "ui/app/dialogs.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QCoreApplication>

namespace vl {
namespace {

// A text field of the renewal answer: absent or null gives the empty text;
// false when the field holds something other than a text.
bool readText(const QJsonObject& answer, const QString& key, QString& out, bool* present = nullptr) {
    const QJsonValue v = answer.value(key);
    // `present` is true only for a real string, so an absent or null access_token later leaves the
    // stored token as it was.
    if (present) *present = v.isString();
    if (v.isUndefined() || v.isNull()) {
        out.clear();
        return true;
    }
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}

} // namespace

// shopPage builds the address, so Download Now opens the shop's download page.
QUrl updateDownloadPage() { return shopPage(QStringLiteral("/lumaret-download/")); }

QCoro::Task<> showUpdateDialog(QWidget* context, QString title, QString message, bool blocking) {
    DialogOptions options;
    options.title = std::move(title);
    options.text = std::move(message);
    // A blocking dialog cannot be dismissed and has no Later button. Download Now sets
    // closesDialog to false, so in that case no button closes it.
    options.dismissible = !blocking;
    if (!blocking) options.buttons.append(DialogButton{QCoreApplication::translate("vl::SessionRenewal", "Later"), {}, true});
    DialogButton download;
    download.text = QCoreApplication::translate("vl::SessionRenewal", "Download Now");
    download.closesDialog = false;
    // The page opens only when a launcher exists and accepts the address; otherwise the press does
    // nothing.
    download.onPressed = [] {
        const QUrl page = updateDownloadPage();
        UrlLauncher* launcher = UrlLauncher::instance();
        if (launcher && launcher->canLaunch(page)) launcher->launch(page);
    };
    options.buttons.append(download);
    auto closed = execAppDialog(context, options);
    co_await closed;
}

QCoro::Task<RenewalOutcome> renewSession(QPointer<QWidget> context, std::function<bool()> stillShown,
                                         QString current, QString refreshToken, QString deviceId) {
    SessionStore* session = SessionStore::instance();
    // Dialogs need the context widget still alive and, when a stillShown check was given, still
    // shown. Without a check, only the widget's life counts.
    const auto shown = [&] { return context && (!stillShown || stillShown()); };

    consoleLine(QStringLiteral("Refreshing token with deviceId: ") + deviceId);
    ApiResponse response;
    // Any exception from sending or awaiting the request, a timeout included, counts as no answer:
    // Unreachable, with the session left as it was.
    try {
        auto sent = ApiService::refreshToken(current, deviceId, ApiService::_language(), ApiService::_getOS(),
                                             refreshToken, HttpTransport::instance()->deadlines().startRenewal);
        response = co_await sent;
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Token refresh failed: ") + failureText(e));
        co_return RenewalOutcome::Unreachable;
    }
    consoleLine(QStringLiteral("Refresh token response status: ") + QString::number(response.statusCode));

    // A server in trouble says nothing about the session: keep it and offer to go on offline.
    const RenewalVerdict verdict = renewalVerdict(response.statusCode);
    if (verdict == RenewalVerdict::KeepSession) co_return RenewalOutcome::Unreachable;
    if (verdict == RenewalVerdict::SignOut) {
        // Both keys are removed one after the other, each awaited, before SignIn is returned.
        auto removeToken = session->remove(session_keys::token);
        co_await removeToken;
        auto removeRefresh = session->remove(session_keys::refreshToken);
        co_await removeRefresh;
        co_return RenewalOutcome::SignIn;
    }

    QString latest, minimum, accessToken;
    bool hasAccessToken = false;
    try {
        // A body that is not a JSON object, or a field that is not a text, throws here. Both cases
        // end in Unreadable with nothing stored.
        const QJsonObject answer = response.jsonObject();
        if (!readText(answer, QStringLiteral("latest_app_version"), latest) ||
            !readText(answer, QStringLiteral("minimum_app_version_allowed"), minimum) ||
            !readText(answer, QStringLiteral("access_token"), accessToken, &hasAccessToken))
            throw AppException(QStringLiteral("A field of the renewal answer is not a text"));
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Token refresh answer not readable: ") + failureText(e));
        co_return RenewalOutcome::Unreadable;
    }

    consoleLine(QStringLiteral("[Version Check] Current: \033[33m") + current +
                QStringLiteral("\033[0m, Latest: \033[32m") + latest +
                QStringLiteral("\033[0m, Minimum Allowed: \033[31m") + minimum + QStringLiteral("\033[0m"));

    // The minimum check comes first and ends the renewal. For example, current 1.2.0, minimum
    // 1.3.0 and latest 1.4.0 gives a negative comparison against the minimum, so only the blocking
    // dialog shows. An empty minimum or latest skips its check.
    if (!minimum.isEmpty() && compareVersions(current, minimum) < 0) {
        consoleLine(QStringLiteral("[Version Check] Versione corrente (") + current +
                    QStringLiteral(") < minima richiesta (") + minimum + QStringLiteral("): BLOCCO ACCESSO"));
        // When the screen is gone, Blocked is still returned, just without a dialog.
        if (!shown()) co_return RenewalOutcome::Blocked;
        // The renewed token is deliberately not stored and no route is taken.
        auto blocked = showUpdateDialog(
            context, QCoreApplication::translate("vl::SessionRenewal", "Update Required"),
            QCoreApplication::translate("vl::SessionRenewal", "This version is no longer supported. Please download the new version to continue."), true);
        co_await blocked;
        co_return RenewalOutcome::Blocked;
    }
    if (!latest.isEmpty() && compareVersions(current, latest) < 0) {
        consoleLine(QStringLiteral("[Version Check] Versione corrente (") + current +
                    QStringLiteral(") < ultima disponibile (") + latest + QStringLiteral("): SUGGERIMENTO UPDATE"));
        // The optional dialog is shown only while the screen is shown, and the renewal goes on
        // however it is closed.
        if (shown()) {
            auto offered = showUpdateDialog(context, QCoreApplication::translate("vl::SessionRenewal", "Update Available"),
                                            QCoreApplication::translate("vl::SessionRenewal", "A new version is available. Would you like to download it now?"),
                                            false);
            co_await offered;
        }
    } else {
        consoleLine(QStringLiteral("[Version Check] Versione aggiornata (") + current + QStringLiteral(")"));
    }

    // The token is stored only when access_token came as a text. Without it the result is still
    // Renewed and the previous token stays.
    if (hasAccessToken) {
        auto store = session->setString(session_keys::token, accessToken);
        co_await store;
    }
    co_return RenewalOutcome::Renewed;
}

} // namespace vl
