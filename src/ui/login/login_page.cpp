#include "ui/login/login_page.h"
#include "build_config.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/url_launcher.h"
#include "core/library/library_cache.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "ui/app/dialogs.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/components/app_footer.h"
#include "ui/components/app_styles.h"
#include "ui/components/keyboard_link.h"
#include "ui/components/primary_button.h"
#include "ui/components/outlined_field.h"

#include <QEvent>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <locale>
#include <regex>

namespace vl {

namespace {

const char* const kGenericRefusal =
    QT_TRANSLATE_NOOP("vl::LoginPage", "Something doesn't seem right.\nWe were expecting a different answer.");

// Eye symbol for the password's show/hide button; crossed out while hidden.
QIcon eyeIcon(bool crossed) {
    const int size = 48; // drawn large, shown at 22
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor navy = AppStyles::primaryColor();
    QPen pen(navy, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath eye;
    eye.moveTo(4, 24);
    eye.quadTo(24, 4, 44, 24);
    eye.quadTo(24, 44, 4, 24);
    p.drawPath(eye);
    p.setBrush(navy);
    p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
    if (crossed) {
        // A white gap under the stroke keeps the slash readable over the eye.
        p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 7), QPointF(39, 41));
        p.setPen(QPen(navy, 3.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(40, 42));
    }
    p.end();
    return QIcon(pm);
}

QPixmap asset(const QString& name) { return QPixmap(QStringLiteral(":/assets/images/") + name); }

// Opens `url` with the platform launcher; an address it cannot open is only
// reported on the console, as the user has nothing to act on.
void launchOrReport(const QUrl& url) {
    UrlLauncher* launcher = UrlLauncher::instance();
    if (!launcher || !launcher->canLaunch(url)) {
        consoleLine(QStringLiteral("Exception: Could not launch ") + url.toString());
        return;
    }
    launcher->launch(url);
}

} // namespace

bool LoginPage::isValidEmail(const QString& email) {
    // libstdc++ walks the pattern recursively, one stack frame per character:
    // tens of thousands of pasted characters would exhaust the stack. No usable
    // mail address is longer than 320 characters (64 + "@" + 255).
    if (email.size() > 320) return false;
    // ECMAScript grammar, classic locale so that \w is exactly [A-Za-z0-9_].
    // "[\w.-]" is the same set as "[\w-\.]", in the form libstdc++ accepts.
    static const std::regex pattern = [] {
        std::regex re;
        re.imbue(std::locale::classic());
        re.assign(R"(^[\w.-]+@([\w-]+\.)+[\w-]{2,}$)", std::regex::ECMAScript);
        return re;
    }();
    // Non-ASCII characters become bytes >= 0x80, which \w never matches.
    const std::string text = email.toStdString();
    return std::regex_match(text, pattern);
}

LoginPage::LoginPage(const QVariant& arguments, QWidget* parent) : QWidget(parent) {
    Q_UNUSED(arguments);
    setObjectName(QStringLiteral("loginPage"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Centred in the window, scrollable when the window is too low.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the fields; the area follows the focus
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("loginContent"));
    content->setAutoFillBackground(false);
    content->setStyleSheet(QStringLiteral("#loginContent { background: transparent; }"));
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch(1);

    auto* logo = new QLabel(content);
    logo->setObjectName(QStringLiteral("loginLogo"));
    logo->setFixedSize(328, 188);
    logo->setPixmap(asset(QStringLiteral("vellmora-logo.png")));
    logo->setScaledContents(true);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(32);

    auto* column = new QWidget(content);
    column->setObjectName(QStringLiteral("loginColumn"));
    column->setMaximumWidth(350);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    _emailField = new OutlinedField(tr("EMAIL"), asset(QStringLiteral("user.png")), column);
    _emailField->setObjectName(QStringLiteral("emailField"));
    _emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    col->addWidget(_emailField);
    col->addSpacing(16);

    _passwordField = new OutlinedField(tr("PASSWORD"), asset(QStringLiteral("lock.png")), column);
    _passwordField->setObjectName(QStringLiteral("passwordField"));
    _passwordField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _eyeButton = new QToolButton;
    _eyeButton->setObjectName(QStringLiteral("eyeButton"));
    _eyeButton->setCursor(Qt::PointingHandCursor);
    _eyeButton->setFocusPolicy(Qt::TabFocus); // Tab reaches it; a click leaves the focus in the field
    _eyeButton->setIconSize(QSize(22, 22));
    _eyeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                                             "QToolButton:focus { border: 2px solid rgba(29,42,97,255); padding: 2px;"
                                             " border-radius: 15px; }"
                                             "QToolButton:hover { background: rgba(29,42,97,20); border-radius: 15px; }"));
    connect(_eyeButton, &QToolButton::clicked, this, [this] {
        _obscurePassword = !_obscurePassword;
        redraw();
    });
    _passwordField->setTrailingWidget(_eyeButton);
    col->addWidget(_passwordField);
    col->addSpacing(28);

    // Stays navy while busy: the spinner shows the sign-in is under way.
    _loginButton = new PrimaryButton(tr("Login"), [this] { _submit(); }, true, false, QIcon(),
                                     AppStyles::primaryColor(), column);
    _loginButton->setObjectName(QStringLiteral("loginButton"));
    col->addWidget(_loginButton, 0, Qt::AlignHCenter);
    col->addSpacing(28);

    _resetLink = new QLabel(tr("Reset Password"), column);
    _resetLink->setObjectName(QStringLiteral("resetPasswordLink"));
    _resetLink->setCursor(Qt::PointingHandCursor);
    _resetLink->installEventFilter(this);
    makeKeyboardLink(_resetLink, [this] { _resetPassword(); });
    col->addWidget(_resetLink, 0, Qt::AlignHCenter);

    // Said before the customer signs in, not after: the session cannot be kept without a secret store.
    _secretsNotice = new QLabel(SessionStore::unavailableMessage(), column);
    _secretsNotice->setObjectName(QStringLiteral("secretStoreNotice"));
    _secretsNotice->setWordWrap(true);
    _secretsNotice->setAlignment(Qt::AlignCenter);
    TextStyle notice = AppStyles::bodyText();
    notice.size = 14;
    _secretsNotice->setFont(notice.font());
    _secretsNotice->setStyleSheet(QStringLiteral("color: %1; background: #fff4e5; border: 1px solid #e0a030; "
                                                 "border-radius: 6px; padding: 8px;")
                                      .arg(AppStyles::css(AppStyles::primaryColor())));
    _secretsNotice->hide();
    col->addSpacing(20);
    col->addWidget(_secretsNotice);

    layout->addWidget(column, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    _footer = new AppFooter(this);
    root->addWidget(_footer);

    // Enter submits from either field; from the e-mail it also moves on to the password.
    connect(_emailField, &QLineEdit::returnPressed, this, [this] {
        _passwordField->setFocus(Qt::OtherFocusReason);
        _submit();
    });
    connect(_passwordField, &QLineEdit::returnPressed, this, [this] {
        _passwordField->clearFocus();
        _submit();
    });

    setFocusProxy(_emailField);
    redraw();
    _checkSecretStore();
}

QCoro::Task<> LoginPage::_checkSecretStore() {
    QPointer<LoginPage> self(this);
    // Reading the session asks the secret store (already answered when the start-up screen read it); a store
    // that does not answer leaves the session in memory only.
    try {
        auto read = SessionStore::instance()->getString(QStringLiteral("token"));
        co_await read;
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    const SessionStore* store = SessionStore::instance();
    _secretsNotice->setVisible(store && store->secretsInMemoryOnly());
}

LoginPage::~LoginPage() = default;

void LoginPage::redraw() {
    _passwordField->setEchoMode(_obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
    _eyeButton->setIcon(eyeIcon(_obscurePassword));
    _eyeButton->setToolTip(_obscurePassword ? tr("Show password") : tr("Hide password"));
    _loginButton->setLoading(_isLoading);
    _eyeButton->setAccessibleName(_eyeButton->toolTip());
    TextStyle link = AppStyles::bodyText();
    link.color = AppStyles::primaryColor();
    link.size = 16;
    link.weight = 500;
    QFont f = link.font();
    f.setUnderline(_isHoveringReset);
    _resetLink->setFont(f);
    _resetLink->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppStyles::css(*link.color)));
}

void LoginPage::_setLoading(bool loading) {
    _isLoading = loading;
    redraw();
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _resetLink) {
        switch (event->type()) {
        case QEvent::Enter:
            _isHoveringReset = true;
            redraw();
            break;
        case QEvent::Leave:
            _isHoveringReset = false;
            redraw();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                _resetPassword();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> LoginPage::_submit() {
    // The button ignores presses while busy; Enter in a field must not start a second sign-in either.
    if (_isLoading) co_return;
    QPointer<LoginPage> self(this);
    const QString email = _emailField->text().trimmed();
    const QString password = _passwordField->text().trimmed();
    if (email.isEmpty()) {
        _showError(tr("Please enter your email."));
        co_return;
    }
    if (!isValidEmail(email)) {
        _showError(tr("Please enter a valid email address."));
        co_return;
    }

    SessionStore* session = SessionStore::instance();
    _setLoading(true);
    try {
        // Created and stored before the request, so it exists even if the sign-in fails.
        auto gettingDeviceId = session->_getOrCreateDeviceId();
        const QString deviceId = co_await gettingDeviceId;
        auto sent = ApiService::login(email, password, deviceId);
        const ApiResponse response = co_await sent;

        if (response.statusCode == 200) {
            const QJsonObject answer = response.jsonObject();
            const QJsonValue access = answer.value(QStringLiteral("access_token"));
            if (access.isUndefined() || access.isNull()) {
                if (self)
                    self->_showError(tr("Internal server error. Please try again later. If the problem "
                                                    "persists, contact support."));
            } else {
                // Every field is checked before anything is stored, so a malformed
                // answer never leaves half a session behind.
                const QJsonValue refresh = answer.value(QStringLiteral("refresh_token"));
                const QJsonValue expires = answer.value(QStringLiteral("expires_in"));
                const bool hasRefresh = !refresh.isUndefined() && !refresh.isNull();
                const bool hasExpires = !expires.isUndefined() && !expires.isNull();
                if (!access.isString()) throw AppException(QStringLiteral("access_token is not a text"));
                if (hasRefresh && !refresh.isString()) throw AppException(QStringLiteral("refresh_token is not a text"));
                if (hasExpires && (!expires.isDouble() || std::trunc(expires.toDouble()) != expires.toDouble() ||
                                   std::abs(expires.toDouble()) > 9.0e15))
                    throw AppException(QStringLiteral("expires_in is not an integer"));

                auto storeToken = session->setString(session_keys::token, access.toString());
                co_await storeToken;
                if (hasRefresh) {
                    auto storeRefresh = session->setString(session_keys::refreshToken, refresh.toString());
                    co_await storeRefresh;
                } else {
                    // A refresh token kept from an earlier sign-in (perhaps another
                    // account's) must never renew this session.
                    auto removeRefresh = session->remove(session_keys::refreshToken);
                    co_await removeRefresh;
                }
                if (hasExpires) {
                    auto storeExpires = session->setInt(session_keys::expiresIn, qint64(expires.toDouble()));
                    co_await storeExpires;
                }
                // Activity records made from now on belong to this account.
                auto storeAccount = session->setString(session_keys::account, accountKey(email));
                co_await storeAccount;
                // The list kept for offline use may be another account's: it goes
                // until this account's first list arrives.
                LibraryCache::forget();
                if (!self) co_return;
                if (NavigationStack* stack = NavigationStack::of(self); stack && stack->currentPage() == self)
                    stack->pushReplacementNamed(routes::documentList);
            }
        } else if (self) {
            QString reason;
            QString message = tr(kGenericRefusal);
            bool hasReason = false;
            QJsonObject answer;
            try {
                answer = response.jsonObject();
                const QJsonValue r = answer.value(QStringLiteral("reason"));
                if (r.isString()) {
                    reason = r.toString();
                    hasReason = true;
                }
            } catch (const std::exception&) {
                // Not a JSON object (an HTML error page, say): no reason, generic text.
            }
            if (hasReason && reason == QLatin1String("too_many_devices")) {
                const QJsonValue m = answer.value(QStringLiteral("message"));
                if (m.isString()) message = m.toString().replace(QStringLiteral(". "), QStringLiteral(".\n"));
            }
            if (hasReason && reason == QLatin1String("account_locked"))
                self->_showAccountLockedError();
            else if (hasReason && reason == QLatin1String("invalid_credentials"))
                self->_showInvalidCredentialsError();
            else
                self->_showError(message);
        }
    } catch (const std::exception& e) {
        if (self) self->_showError(tr("Errore di rete: ") + shownFailureText(e));
    }
    if (self) self->_setLoading(false);
}

void LoginPage::_showError(const QString& message) {
    DialogOptions options;
    options.title = tr("Error");
    options.text = message;
    options.buttons = {DialogButton{tr("OK"), {}, true}};
    showAppDialog(this, options);
}

void LoginPage::_showInvalidCredentialsError() {
    QPointer<LoginPage> self(this);
    DialogOptions options;
    options.title = tr("Incorrect Username or Password");
    options.text = tr("The username or password you entered is incorrect. Please try again.\nIf you've "
                               "forgotten your login details, you can reset your password here.");
    options.buttons = {DialogButton{tr("Cancel"), {}, true},
                    DialogButton{tr("Reset Password"),
                                 [self] {
                                     if (self) self->_resetPassword();
                                 },
                                 true}};
    showAppDialog(this, options);
}

void LoginPage::_showAccountLockedError() {
    QPointer<LoginPage> self(this);
    DialogOptions options;
    options.title = tr("Account Locked");
    options.text = tr("For your security, your account has been locked after several unsuccessful sign-in "
                      "attempts.\nPlease contact me at %1, and I'll be happy to unlock it for you.")
                       .arg(QString::fromUtf8(build::kSupportEmail));
    options.buttons = {DialogButton{tr("Cancel"), {}, true},
                    DialogButton{tr("Email Brevant"),
                                 [self] {
                                     if (self) self->_emailBrevant();
                                 },
                                 true}};
    showAppDialog(this, options);
}

void LoginPage::_resetPassword() { launchOrReport(shopPage(QStringLiteral("/my-account/lost-password/"))); }

void LoginPage::_emailBrevant() {
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(QString::fromUtf8(build::kSupportEmail));
    launchOrReport(mail);
}

} // namespace vl
