/*
 * Runs the start-up check behind a spinner. On first show it loads the application version and,
 * after a delay, reads the stored session and renews it to choose the next route. Each coroutine
 * keeps a QPointer to the screen and checks it after every await, since the screen can be replaced
 * or destroyed while work is pending. A check that cannot decide swaps the spinner for a problem
 * panel. Its Retry reruns the check without the delay, and its offline button appears only when a
 * stored session may continue; _checking makes both buttons do nothing while a check runs.
 */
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
#include "ui/components/secondary_button.h"
#include "ui/components/spinner.h"
#include "ui/app/session_renewal.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vl {

namespace {

const char* const kUnreachableText =
    QT_TRANSLATE_NOOP("vl::SplashScreen", "The server cannot be reached.\nCheck your internet connection and try again.");
const char* const kUnreadableText =
    QT_TRANSLATE_NOOP("vl::SplashScreen", "The server sent an answer that could not be read.\nPlease try again in a moment.");

} // namespace

SplashScreen::SplashScreen(QWidget* parent, std::chrono::milliseconds startDelay, VersionLoader loadVersion)
    : QWidget(parent), _startDelay(startDelay), _versionLoader(std::move(loadVersion)) {
    setObjectName(QStringLiteral("splashScreen"));
    // An empty loader is replaced here, so _loadVersion can always call it.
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
    _retryButton = new PrimaryButton(tr("Retry"), [this] { _retry(); }, true, false);
    _retryButton->setObjectName(QStringLiteral("splashRetry"));
    // Beside "Retry" when a stored session can go on without the server.
    _offlineButton = new SecondaryButton(tr("Continue offline"), [this] { _continueOffline(); }, true, false);
    _offlineButton->setObjectName(QStringLiteral("splashContinueOffline"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addWidget(_retryButton);
    buttons->addWidget(_offlineButton);
    panel->addLayout(buttons);
    panel->setAlignment(buttons, Qt::AlignCenter);
    _problemPanel->hide();
    layout->addWidget(_problemPanel, 0, Qt::AlignCenter);
    layout->addStretch();
}

SplashScreen::~SplashScreen() = default;

// Empty while the spinner is shown, so callers can tell a pending check from one that failed.
QString SplashScreen::problemText() const { return _problemPanel->isHidden() ? QString() : _problemLabel->text(); }

QUrl SplashScreen::downloadPage() { return updateDownloadPage(); }

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the work; showing the screen again never starts a second check.
    if (_started) return;
    _started = true;
    // Both start together; neither waits for the other.
    _loadVersion();
    // _checkToken waits the start delay before reading the session, which usually gives the
    // version time to load first.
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
        // A failed read is only logged; _currentVersion stays empty and the check still runs.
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
    // Finished needs nothing more here; every other outcome swaps the spinner for the problem
    // panel.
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
        // No token, or an empty one, goes straight to sign-in.
        if (!token || token->isEmpty()) {
            if (self) self->_replaceWith(routes::login);
            co_return Outcome::Finished;
        }
        auto readRefresh = session->getString(QStringLiteral("refresh_token"));
        const std::optional<QString> refreshToken = co_await readRefresh;
        auto readDevice = session->getString(QStringLiteral("deviceId"));
        const std::optional<QString> deviceId = co_await readDevice;
        // Without a refresh token or device id the session cannot be renewed, so the document list
        // opens on the stored session as it is.
        if (!refreshToken || !deviceId) {
            if (self) self->_replaceWith(routes::documentList);
            co_return Outcome::Finished;
        }

        // The version as read so far; the same text is compared by the gate.
        const QString current = self ? self->_currentVersion : QString();
        QPointer<QWidget> context(self.data());
        // Passed so the renewal can ask, whenever it needs to, whether the screen is still on the
        // navigation stack.
        auto stillShown = [self] { return self && self->_isShown(); };
        auto renewing = renewSession(context, stillShown, current, *refreshToken, *deviceId);
        const RenewalOutcome outcome = co_await renewing;
        switch (outcome) {
        case RenewalOutcome::Renewed:
            if (self) self->_replaceWith(routes::documentList);
            co_return Outcome::Finished;
        case RenewalOutcome::SignIn:
            if (self) self->_replaceWith(routes::login);
            co_return Outcome::Finished;
        // Blocked ends the check with no navigation and no problem panel; the spinner stays.
        case RenewalOutcome::Blocked:
            co_return Outcome::Finished;
        case RenewalOutcome::Unreachable:
            // A stored session may go on without the server.
            co_return Outcome::Offline;
        case RenewalOutcome::Unreadable:
            co_return Outcome::Unreadable;
        }
        // Reached only for a value outside the listed cases, and treated like an unreadable
        // answer.
        co_return Outcome::Unreadable;
    } catch (const std::exception& e) {
        // Reached only when the session store itself fails.
        consoleLine(QStringLiteral("Start-up check failed: ") + failureText(e));
        // Unlike Offline, Unreachable shows the same message without the continue-offline button.
        co_return Outcome::Unreachable;
    }
}

QCoro::Task<> SplashScreen::_showUpdateDialog(QString title, QString message, bool blocking) {
    auto closed = showUpdateDialog(this, std::move(title), std::move(message), blocking);
    co_await closed;
}

void SplashScreen::_retry() {
    // Ignored while a check is running, so repeated clicks never start two checks.
    if (_checking) return;
    _problemPanel->hide();
    _spinner->show();
    // The user asked: no second wait.
    _checkToken(false);
}

void SplashScreen::_continueOffline() {
    if (_checking) return;
    _replaceWith(routes::documentList, QVariantMap{{QStringLiteral("offline"), true}});
}

void SplashScreen::_showProblem(Outcome outcome) {
    // Unreachable and Offline share the unreachable text; they differ only in whether the offline
    // button shows.
    _problemLabel->setText(tr(outcome == Outcome::Unreadable ? kUnreadableText : kUnreachableText));
    _offlineButton->setVisible(outcome == Outcome::Offline);
    _spinner->hide();
    _problemPanel->show();
}

bool SplashScreen::_isShown() const {
    NavigationStack* stack = NavigationStack::of(const_cast<SplashScreen*>(this));
    // Any position on the stack counts, not only the top page.
    return stack && stack->indexOf(const_cast<SplashScreen*>(this)) >= 0;
}

void SplashScreen::_replaceWith(const QString& route, const QVariant& arguments) {
    NavigationStack* stack = NavigationStack::of(this);
    // Only the top page navigates: if another page was pushed above the splash, or it was already
    // replaced, a late result is dropped.
    if (!stack || stack->currentPage() != this) return;
    stack->pushReplacementNamed(route, arguments);
}

} // namespace vl
