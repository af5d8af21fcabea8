#pragma once
#include <QCoroTask>
#include <QVariant>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vl {

class AppFooter;
class OutlinedField;
class PrimaryButton;

// Sign-in with the e-mail address and password of the shop account. Checks the
// address locally, sends the sign-in with the installation's device id, stores
// the session and replaces itself with "/documentList". A refusal is explained
// in one of three dialogs chosen by the server's reason.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(const QVariant& arguments = {}, QWidget* parent = nullptr);
    ~LoginPage() override;

    // Whole text of the form local@domain.tld: letters, digits, "_", "-" and "."
    // before "@", dot-separated labels after it, a last label of two or more.
    static bool isValidEmail(const QString& email);

    bool isLoading() const { return _isLoading; }
    bool obscurePassword() const { return _obscurePassword; }
    bool isHoveringReset() const { return _isHoveringReset; }
    // Shown when no secret store answers: the sign-in then lasts for this run only.
    QLabel* secretStoreNotice() const { return _secretsNotice; }

    // Runs the sign-in as the button would; resolves when it has finished.
    QCoro::Task<> _submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showError(const QString& message);
    void _showInvalidCredentialsError();
    void _showAccountLockedError();
    void _resetPassword();
    void _emailBrevant();
    void _setLoading(bool loading);
    QCoro::Task<> _checkSecretStore();
    void redraw();

    bool _obscurePassword = true;
    bool _isLoading = false;
    bool _isHoveringReset = false;

    OutlinedField* _emailField;
    OutlinedField* _passwordField;
    QToolButton* _eyeButton;
    PrimaryButton* _loginButton;
    QLabel* _resetLink;
    QLabel* _secretsNotice;
    AppFooter* _footer;
};

} // namespace vl
