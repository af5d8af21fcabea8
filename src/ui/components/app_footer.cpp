#include "ui/components/app_footer.h"
#include "core/common/app_exception.h"
#include "core/common/app_language.h"
#include "core/common/console.h"
#include "core/common/package_info.h"
#include "core/common/preferences.h"
#include "core/common/url_launcher.h"
#include "ui/app/diagnostics.h"
#include "ui/app/dialogs.h"
#include "ui/app/message_bar.h"
#include "ui/app/translations.h"
#include "ui/components/app_styles.h"
#include "ui/components/keyboard_link.h"

#include <QActionGroup>
#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace vl {

namespace {
TextStyle footerStyle(qreal size, std::optional<QColor> color) {
    TextStyle s;
    s.family = QStringLiteral("Montserrat");
    s.size = size;
    s.weight = 500;
    s.color = color;
    return s;
}
// When set, this loader replaces PackageInfo::load for every footer that loads its version
// afterwards.
AppFooter::VersionLoader& versionLoader() {
    static AppFooter::VersionLoader loader;
    return loader;
}
} // namespace

void AppFooter::setVersionLoader(VersionLoader loader) { versionLoader() = std::move(loader); }

QString AppFooter::copyrightText() { return tr("© 2026 Vellmora. All rights reserved."); }

AppFooter::AppFooter(QWidget* parent)
    : QWidget(parent), _copyright(new QLabel(copyrightText(), this)), _help(new QLabel(tr("Help & FAQs"), this)),
      _versionLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("appFooter"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(25, 8, 25, 8);
    const QColor grey = QColor::fromRgba(0x8A000000);
    _copyright->setObjectName(QStringLiteral("footerCopyright"));
    _copyright->setFont(footerStyle(13, grey).font());
    _copyright->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyles::css(grey)));
    _help->setObjectName(QStringLiteral("footerHelp"));
    _help->setFont(footerStyle(16, std::nullopt).font());
    _help->setCursor(Qt::PointingHandCursor);
    _help->installEventFilter(this);
    // makeKeyboardLink makes the label act as a link that runs _goToFAQ.
    makeKeyboardLink(_help, [this] { _goToFAQ(); });
    _versionLabel->setObjectName(QStringLiteral("footerVersion"));
    _versionLabel->setFont(footerStyle(13, grey).font());
    _versionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppStyles::css(grey)));
    _versionLabel->installEventFilter(this);
    layout->addWidget(_copyright);
    layout->addStretch(1);
    layout->addWidget(_help);
    layout->addStretch(1);
    layout->addWidget(_versionLabel);
    // Right-clicks anywhere on the footer pop up footerMenu at the click point.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { footerMenu()->popup(mapToGlobal(at)); });
    // redraw runs first, so the label reads "Version: " alone until the asynchronous load fills
    // _version.
    redraw();
    _loadVersion();
    _loadDeviceId();
}

QMenu* AppFooter::helpMenu() {
    // Built on first use and then reused. footerMenu copies these same actions, so both menus
    // trigger the same handlers.
    if (!_menu) {
        _menu = new QMenu(this);
        _menu->setObjectName(QStringLiteral("footerHelpMenu"));
        _menu->addAction(tr("Help && FAQs"), this, [this] { _goToFAQ(); });
        _menu->addAction(tr("Copy diagnostics"), this, [this] { copyDiagnostics(this); });
    }
    return _menu;
}

QMenu* AppFooter::footerMenu() {
    if (!_footerMenu) {
        _footerMenu = new QMenu(this);
        _footerMenu->setObjectName(QStringLiteral("footerMenu"));
        _footerMenu->addActions(helpMenu()->actions());
        _footerMenu->addSeparator();
        _footerMenu->addMenu(languageMenu());
    }
    return _footerMenu;
}

QMenu* AppFooter::languageMenu() {
    if (_languageMenu) return _languageMenu;
    _languageMenu = new QMenu(tr("Language"), this);
    _languageMenu->setObjectName(QStringLiteral("footerLanguageMenu"));
    auto* group = new QActionGroup(_languageMenu);
    // An empty code stands for the system default, so that entry is checked when no language was
    // chosen.
    const QString chosen = chosenLanguage();
    // Each language is named in its own words, so a customer lost in the other one finds theirs.
    const struct {
        QString code;
        QString name;
    } choices[] = {{QString(), tr("System default")},
                   {QStringLiteral("en"), QStringLiteral("English")},
                   {QStringLiteral("it"), QStringLiteral("Italiano")}};
    for (const auto& choice : choices) {
        QAction* action = _languageMenu->addAction(choice.name);
        action->setCheckable(true);
        action->setChecked(choice.code == chosen);
        action->setData(choice.code);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, code = choice.code] { _chooseLanguage(code); });
    }
    return _languageMenu;
}

void AppFooter::_chooseLanguage(const QString& language) {
    setChosenLanguage(language);
    // Screens keep the texts they were built with: the new language shows from the next start.
    if (effectiveLanguage() != installedLanguage())
        showMessage(this, tr("The new language is used the next time you start Vellmora Lumaret."), 8000);
}

QString AppFooter::versionText() const { return tr("Version: ") + _version; }

QString AppFooter::deviceDialogText() const {
    // For example, version "1.2.0" and build "7" give the line "version: 1.2.0+7" under the device
    // ID.
    return QStringLiteral("deviceId: ") + _deviceId + QStringLiteral("\nversion: ") + _version + QStringLiteral("+") +
           _buildNumber;
}

void AppFooter::redraw() {
    _versionLabel->setText(versionText());
    QFont f = _help->font();
    f.setUnderline(_isHovering);
    _help->setFont(f);
}

QCoro::Task<> AppFooter::_loadVersion() {
    // The footer may be destroyed while the load is awaited. The guard stops writes to a deleted
    // widget.
    QPointer<AppFooter> self(this);
    try {
        auto loading = versionLoader() ? versionLoader()() : PackageInfo::load();
        const PackageInfo info = co_await loading;
        if (!self) co_return;
        self->_version = info.version;
        self->_buildNumber = info.buildNumber;
        self->redraw();
    } catch (const std::exception& e) {
        // The footer keeps "Version: " alone; nothing else depends on it.
        consoleLine(QStringLiteral("Could not read the application version: ") + failureText(e));
    }
}

void AppFooter::_loadDeviceId() {
    const QVariant v = Preferences::instance()->value(QStringLiteral("deviceId"));
    // A missing or null preference shows as "N/A".
    _deviceId = v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("N/A");
    redraw();
}

void AppFooter::_goToFAQ() {
    const QUrl url = shopPage(QStringLiteral("/lumaret-support"));
    UrlLauncher* launcher = UrlLauncher::instance();
    // Without a launcher, or when it refuses the address, the failure only goes to the console.
    if (!launcher || !launcher->canLaunch(url)) {
        consoleLine(QStringLiteral("Exception: Could not launch ") + url.toString());
        return;
    }
    launcher->launch(url);
}

void AppFooter::_showDeviceIdDialog() {
    DialogOptions options;
    options.title = tr("Device ID");
    options.text = deviceDialogText();
    options.buttons = {DialogButton{tr("OK"), {}, true}};
    showAppDialog(this, options);
}

bool AppFooter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _help) {
        // Enter and Leave toggle the Help underline through redraw.
        if (event->type() == QEvent::Enter) {
            _isHovering = true;
            redraw();
        } else if (event->type() == QEvent::Leave) {
            _isHovering = false;
            redraw();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            _goToFAQ();
            return true;
        }
    } else if (watched == _versionLabel && event->type() == QEvent::MouseButtonDblClick) {
        _showDeviceIdDialog();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl
