#pragma once
#include <QPointer>
#include <QWidget>

class QLabel;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _loadVersion();
    void _loadDeviceId();
    void _goToFAQ();
    void _showDeviceIdDialog();
    void redraw();

    QString _version;
    QString _buildNumber;
    QString _deviceId;
    bool _isHovering = false;
    QLabel* _copyright;
    QLabel* _help;
    QLabel* _versionLabel;
};

} // namespace vl
