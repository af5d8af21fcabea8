#pragma once
#include "core/common/package_info.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;

namespace vl {

class AppDialog;

// Bottom strip of the sign-in, library and viewer screens: copyright, the
// "Help & FAQs" link and the version; a double click on the version shows the
// device id and the full version.
class AppFooter : public QWidget {
    Q_OBJECT
public:
    explicit AppFooter(QWidget* parent = nullptr);

    QString versionText() const;
    QString deviceId() const { return _deviceId; }
    bool isHovering() const { return _isHovering; }
    // Text of the device dialog for the current state.
    QString deviceDialogText() const;

    static QString copyrightText();

    // "Help & FAQs" and "Copy diagnostics" for support e-mails.
    QMenu* helpMenu();
    // "Language": the system's, English, Italiano (remembered, used from the next start).
    QMenu* languageMenu();
    // What a right click on the footer shows: the help menu's items and "Language".
    QMenu* footerMenu();

    // Where footers read the version information; empty restores the
    // platform's reader. Tests use it to see a footer before the version is known.
    using VersionLoader = std::function<QCoro::Task<PackageInfo>()>;
    static void setVersionLoader(VersionLoader loader);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _loadVersion();
    void _loadDeviceId();
    void _goToFAQ();
    void _showDeviceIdDialog();
    void _chooseLanguage(const QString& language);
    void redraw();

    QString _version;
    QString _buildNumber;
    QString _deviceId;
    bool _isHovering = false;
    QLabel* _copyright;
    QLabel* _help;
    QLabel* _versionLabel;
    QMenu* _menu = nullptr;
    QMenu* _languageMenu = nullptr;
    QMenu* _footerMenu = nullptr;
};

} // namespace vl
