#include "ui/splash/splash_screen.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/url_launcher.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/version_utils.h"
#include "ui/app/dialogs.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"
#include "ui/components/primary_button.h"
#include "ui/components/spinner.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QVBoxLayout>

namespace vl {

namespace {

const QString kUnreachableText = QStringLiteral(
    "The server cannot be reached.\nCheck your internet connection and try again.");
const QString kUnreadableText = QStringLiteral(
    "The server sent an answer that could not be read.\nPlease try again in a moment.");

// A text field of the renewal answer: absent or null gives the empty text;
// false when the field holds something other than a text.
bool readText(const QJsonObject& answer, const QString& key, QString& out, bool* present = nullptr) {
    const QJsonValue v = answer.value(key);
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

SplashScreen::SplashScreen(QWidget* parent, std::chrono::milliseconds startDelay, VersionLoader loadVersion)
    : QWidget(parent), _startDelay(startDelay), _versionLoader(std::move(loadVersion)) {
    setObjectName(QStringLiteral("splashScreen"));
    if (!_versionLoader) _versionLoader = [] { return PackageInfo::load(); };

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    _spinner = new Spinner(this, 40, AppStyles::secondaryColor(), 4);
    _spinner->setObjectName(QStringLiteral("splashSpinner"));
    layout->addWidget(_spinner, 0, Qt::AlignCenter);

    // Shown instead of the spinner when the check cannot finish (no answer, or
    // an answer that cannot be read), so the user is never left waiting.
    _problemPanel = new QWidget(this);
    _problemPanel->setObjectName(QStringLiteral("splashProblem"));
    auto* panel = new QVBoxLayout(_problemPanel);
    panel->setSpacing(24);
    TextStyle big;
    big.size = 16;
    _problemLabel = AppText::body(QString(), big, _problemPanel);
    _problemLabel->setObjectName(QStringLiteral("splashProblemText"));
    _problemLabel->setAlignment(Qt::AlignCenter);
    _problemLabel->setWordWrap(true);
    panel->addWidget(_problemLabel, 0, Qt::AlignCenter);
    _retryButton = new PrimaryButton(QStringLiteral("Retry"), [this] { _retry(); }, true, false);
    _retryButton->setObjectName(QStringLiteral("splashRetry"));
    panel->addWidget(_retryButton, 0, Qt::AlignCenter);
    _problemPanel->hide();
    layout->addWidget(_problemPanel, 0, Qt::AlignCenter);
    layout->addStretch();
}

SplashScreen::~SplashScreen() = default;

QString SplashScreen::problemText() const { return _problemPanel->isHidden() ? QString() : _problemLabel->text(); }

QUrl SplashScreen::downloadPage() { return shopPage(QStringLiteral("/lumaret-download/")); }

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    // Both start together; neither waits for the other.
    _loadVersion();
    _checkToken();
}

QCoro::Task<> SplashScreen::_loadVersion() {
    QPointer<SplashScreen> self(this);
    try {
        auto loading = _versionLoader();
        const PackageInfo info = co_await loading;
        if (!self) co_return;
        self->_currentVersion = info.version;
        self->update();
    } catch (const std::exception& e) {
        consoleLine(QStringLiteral("Could not read the application version: ") + failureText(e));
    }
}

QCoro::Task<> SplashScreen::_checkToken(bool afterDelay) {
    QPointer<SplashScreen> self(this);
    _checking = true;
    if (afterDelay) {
        auto wait = QCoro::sleepFor(_startDelay);
        co_await wait;
        if (!self) co_return;
    }
    auto deciding = self->_decide();
    const Outcome outcome = co_await deciding;
    if (!self) co_return;
    self->_checking = false;
    if (outcome != Outcome::Finished) self->_showProblem(outcome);
}

QCoro::Task<SplashScreen::Outcome> SplashScreen::_decide() {
    // Only session and server work continues once the screen is gone; every
    // step that touches the screen checks `self` first.
    QPointer<SplashScreen> self(this);
    SessionStore* session = SessionStore::instance();
    try {
        auto readToken = session->getString(QStringLiteral("token"));
        const std::optional<QString> token = co_await readToken;
        if (!token || token->isEmpty()) {
            if (self) self->_replaceWith(routes::login);
            co_return Outcome::Finished;
        }
        auto readRefresh = session->getString(QStringLiteral("refresh_token"));
        const std::optional<QString> refreshToken = co_await readRefresh;
        auto readDevice = session->getString(QStringLiteral("deviceId"));
        const std::optional<QString> deviceId = co_await readDevice;
        if (!refreshToken || !deviceId) {
            if (self) self->_replaceWith(routes::documentList);
            co_return Outcome::Finished;
        }

        consoleLine(QStringLiteral("Refreshing token with deviceId: ") + *deviceId);
        // The version as read so far; the same text is compared below.
        const QString current = self ? self->_currentVersion : QString();
        ApiResponse response;
        try {
            auto sent = ApiService::refreshToken(current, *deviceId, ApiService::_language(), ApiService::_getOS(),
                                                 *refreshToken);
            response = co_await sent;
        } catch (const std::exception& e) {
            consoleLine(QStringLiteral("Token refresh failed: ") + failureText(e));
            co_return Outcome::Unreachable;
        }
        consoleLine(QStringLiteral("Refresh token response status: ") + QString::number(response.statusCode));

        if (response.statusCode != 200) {
            auto removeToken = session->remove(QStringLiteral("token"));
            co_await removeToken;
            auto removeRefresh = session->remove(QStringLiteral("refresh_token"));
            co_await removeRefresh;
            if (self) self->_replaceWith(routes::login);
            co_return Outcome::Finished;
        }

        QString latest, minimum, accessToken;
        bool hasAccessToken = false;
        try {
            const QJsonObject answer = response.jsonObject();
            if (!readText(answer, QStringLiteral("latest_app_version"), latest) ||
                !readText(answer, QStringLiteral("minimum_app_version_allowed"), minimum) ||
                !readText(answer, QStringLiteral("access_token"), accessToken, &hasAccessToken))
                throw AppException(QStringLiteral("A field of the renewal answer is not a text"));
        } catch (const std::exception& e) {
            consoleLine(QStringLiteral("Token refresh answer not readable: ") + failureText(e));
            co_return Outcome::Unreadable;
        }

        consoleLine(QStringLiteral("[Version Check] Current: \033[33m") + current +
                    QStringLiteral("\033[0m, Latest: \033[32m") + latest +
                    QStringLiteral("\033[0m, Minimum Allowed: \033[31m") + minimum + QStringLiteral("\033[0m"));

        if (!minimum.isEmpty() && compareVersions(current, minimum) < 0) {
            consoleLine(QStringLiteral("[Version Check] Versione corrente (") + current +
                        QStringLiteral(") < minima richiesta (") + minimum + QStringLiteral("): BLOCCO ACCESSO"));
            if (!self || !self->_isShown()) co_return Outcome::Finished;
            // The renewed token is deliberately not stored and no route is taken.
            auto blocked = self->_showUpdateDialog(
                QStringLiteral("Update Required"),
                QStringLiteral("This version is no longer supported. Please download the new version to continue."),
                true);
            co_await blocked;
            co_return Outcome::Finished;
        }
        if (!latest.isEmpty() && compareVersions(current, latest) < 0) {
            consoleLine(QStringLiteral("[Version Check] Versione corrente (") + current +
                        QStringLiteral(") < ultima disponibile (") + latest +
                        QStringLiteral("): SUGGERIMENTO UPDATE"));
            if (self && self->_isShown()) {
                auto offered = self->_showUpdateDialog(
                    QStringLiteral("Update Available"),
                    QStringLiteral("A new version is available. Would you like to download it now?"), false);
                co_await offered;
            }
        } else {
            consoleLine(QStringLiteral("[Version Check] Versione aggiornata (") + current + QStringLiteral(")"));
        }

        if (hasAccessToken) {
            auto store = session->setString(QStringLiteral("token"), accessToken);
            co_await store;
        }
        if (self) self->_replaceWith(routes::documentList);
        co_return Outcome::Finished;
    } catch (const std::exception& e) {
        // Reached only when the session store itself fails.
        consoleLine(QStringLiteral("Start-up check failed: ") + failureText(e));
        co_return Outcome::Unreachable;
    }
}

QCoro::Task<> SplashScreen::_showUpdateDialog(QString title, QString message, bool blocking) {
    DialogOptions options;
    options.title = std::move(title);
    options.text = std::move(message);
    options.dismissible = !blocking;
    if (!blocking) options.buttons.append(DialogButton{QStringLiteral("Later"), {}, true});
    DialogButton download;
    download.text = QStringLiteral("Download Now");
    download.closesDialog = false;
    download.onPressed = [] {
        const QUrl page = downloadPage();
        UrlLauncher* launcher = UrlLauncher::instance();
        if (launcher && launcher->canLaunch(page)) launcher->launch(page);
    };
    options.buttons.append(download);
    auto closed = execAppDialog(this, options);
    co_await closed;
}

void SplashScreen::_retry() {
    if (_checking) return;
    _problemPanel->hide();
    _spinner->show();
    // The user asked: no second wait.
    _checkToken(false);
}

void SplashScreen::_showProblem(Outcome outcome) {
    _problemLabel->setText(outcome == Outcome::Unreachable ? kUnreachableText : kUnreadableText);
    _spinner->hide();
    _problemPanel->show();
}

bool SplashScreen::_isShown() const {
    NavigationStack* stack = NavigationStack::of(const_cast<SplashScreen*>(this));
    return stack && stack->indexOf(const_cast<SplashScreen*>(this)) >= 0;
}

void SplashScreen::_replaceWith(const QString& route) {
    NavigationStack* stack = NavigationStack::of(this);
    if (!stack || stack->currentPage() != this) return;
    stack->pushReplacementNamed(route);
}

} // namespace vl
