#pragma once
#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

namespace vl {

struct DialogButton {
    QString text;
    std::function<void()> onPressed;
    // A button that does not close leaves the dialog open after its action.
    bool closesDialog = true;
};

struct DialogOptions {
    QString title;
    QString text;
    QList<DialogButton> buttons;
    // Escape, the window's close button and a click outside the dialog (on the
    // window it belongs to) dismiss the dialog.
    bool dismissible = true;
};

// Modal dialog with a title, a text and a row of text buttons. The window it
// belongs to takes no input while it is open; a click on that window closes a
// dismissible dialog and brings a blocking one back to the front.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    AppDialog(QWidget* parent, DialogOptions options);
    ~AppDialog() override;

    QString title() const { return _options.title; }
    QString text() const { return _options.text; }
    QStringList buttonTexts() const;
    // Presses a button by its text, as a click would. False when there is none.
    bool press(const QString& buttonText);
    // Text of the button that closed the dialog; empty when dismissed.
    QString result_() const { return _pressed; }

Q_SIGNALS:
    void closedWith(const QString& buttonText);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishWith(const QString& text);
    bool belongsToOwnerWindow(QObject* object) const;

    DialogOptions _options;
    QString _pressed;
    bool _finished = false;
};

// Shows the dialog over `context` without blocking; deleted when closed.
AppDialog* showAppDialog(QWidget* context, DialogOptions options);
// Shows the dialog and resolves with the text of the button that closed it ("" when dismissed).
QCoro::Task<QString> execAppDialog(QWidget* context, DialogOptions options);
// Dialogs currently open, oldest first (test seam).
QList<AppDialog*> openAppDialogs();

} // namespace vl
