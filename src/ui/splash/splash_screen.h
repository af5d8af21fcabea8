#pragma once
#include "core/common/package_info.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;

namespace vl {

class Spinner;
class PrimaryButton;
class SecondaryButton;

// First screen of every run: a spinner on the shared background while it
// decides where the user starts. Without a stored access token it goes to
// "/login"; with one it renews the token, which also announces the latest and
// the minimum application version, and then blocks the application, offers an
// update or opens "/documentList". Each exit replaces this screen.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultStartDelay{2000};
    using VersionLoader = std::function<QCoro::Task<PackageInfo>()>;

    // `startDelay` and `loadVersion` exist for tests; the application uses the
    // defaults (2 s, the platform's package information).
    explicit SplashScreen(QWidget* parent = nullptr, std::chrono::milliseconds startDelay = kDefaultStartDelay,
                          VersionLoader loadVersion = {});
    ~SplashScreen() override;

    std::chrono::milliseconds startDelay() const { return _startDelay; }
    QString currentVersion() const { return _currentVersion; }
    // The text shown instead of the spinner when the check could not finish; empty otherwise.
    QString problemText() const;

    // The shop's download page opened by "Download Now".
    static QUrl downloadPage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Offline: the server could not be reached and a stored session may go on without it.
    enum class Outcome { Finished, Unreachable, Unreadable, Offline };

    QCoro::Task<> _loadVersion();
    QCoro::Task<> _checkToken(bool afterDelay = true);
    // The start-up decision after the wait; the problem it met when it could not decide.
    QCoro::Task<Outcome> _decide();
    QCoro::Task<> _showUpdateDialog(QString title, QString message, bool blocking);
    void _retry();
    void _continueOffline();
    void _showProblem(Outcome outcome);
    // True while this screen is still one of the navigation stack's pages.
    bool _isShown() const;
    void _replaceWith(const QString& route, const QVariant& arguments = {});

    std::chrono::milliseconds _startDelay;
    VersionLoader _versionLoader;
    QString _currentVersion;
    bool _started = false;
    bool _checking = false;

    Spinner* _spinner;
    QWidget* _problemPanel;
    QLabel* _problemLabel;
    PrimaryButton* _retryButton;
    SecondaryButton* _offlineButton;
};

} // namespace vl
