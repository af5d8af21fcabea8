#include "ui/app/dialogs.h"
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <coroutine>
#include <memory>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {
QList<AppDialog*>& registry() {
    static QList<AppDialog*> r;
    return r;
}
} // namespace

AppDialog::AppDialog(QWidget* parent, DialogOptions options) : QDialog(parent ? parent->window() : nullptr), _options(std::move(options)) {
    setObjectName(QStringLiteral("appDialog"));
    setWindowTitle(_options.title);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(320);
    setMaximumWidth(560);
    setStyleSheet(QStringLiteral("#appDialog { background: white; }"
                                 "QPushButton { border: none; padding: 8px 12px; border-radius: 4px;"
                                 " font-family: \"Montserrat\"; font-size: 14px; font-weight: 600; color: %1; }"
                                 "QPushButton:hover { background: rgba(79,150,81,28); }"
                                 "QPushButton:focus { background: rgba(79,150,81,40); }")
                      .arg(AppStyles::css(AppStyles::secondaryColor().darker(115))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = AppText::h3(_options.title, {}, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    TextStyle titleStyle;
    titleStyle.size = 20;
    title->setStyle(AppStyles::h3().merged(titleStyle));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* body = AppText::body(_options.text, {}, this);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const DialogButton& b : _options.buttons) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(QStringLiteral("dialogButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        const QString text = b.text;
        connect(button, &QPushButton::clicked, this, [this, text] { press(text); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    registry().append(this);
}

AppDialog::~AppDialog() { registry().removeAll(this); }

QStringList AppDialog::buttonTexts() const {
    QStringList t;
    for (const auto& b : _options.buttons) t << b.text;
    return t;
}

bool AppDialog::press(const QString& buttonText) {
    for (const auto& b : _options.buttons) {
        if (b.text != buttonText) continue;
        QPointer<AppDialog> self(this);
        if (b.onPressed) b.onPressed();
        if (self && b.closesDialog) finishWith(buttonText);
        return true;
    }
    return false;
}

void AppDialog::finishWith(const QString& text) {
    if (_finished) return;
    _finished = true;
    _pressed = text;
    registry().removeAll(this);
    Q_EMIT closedWith(text);
    done(text.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (_options.dismissible) finishWith(QString());
        return;
    }
    QDialog::keyPressEvent(event);
}

void AppDialog::closeEvent(QCloseEvent* event) {
    if (!_finished && !_options.dismissible) {
        event->ignore();
        return;
    }
    if (!_finished) {
        _finished = true;
        registry().removeAll(this);
        Q_EMIT closedWith(QString());
    }
    QDialog::closeEvent(event);
}

AppDialog* showAppDialog(QWidget* context, DialogOptions options) {
    auto* dialog = new AppDialog(context, std::move(options));
    dialog->open();
    return dialog;
}

namespace {
// Waits for a dialog to close. A dialog destroyed without closing (its window went, the application ended)
// ends the wait too, with "": a coroutine left waiting on it would stay suspended for ever and its frame,
// with everything it holds, would never be freed.
class DialogClosed {
public:
    explicit DialogClosed(AppDialog* dialog) : _dialog(dialog) {}
    bool await_ready() const noexcept { return _dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
        _state->awaiting = awaiting;
        auto state = _state;
        // Resumed after the dialog has finished closing, never inside its own signal.
        QObject::connect(_dialog, &AppDialog::closedWith, _dialog, [state](const QString& text) {
            state->result = text;
            QMetaObject::invokeMethod(qApp, [state] { resume(state); }, Qt::QueuedConnection);
        });
        QObject::connect(_dialog, &QObject::destroyed, [state] { resume(state); });
    }
    QString await_resume() const { return _state->result; }

private:
    struct State {
        std::coroutine_handle<> awaiting;
        QString result;
    };
    static void resume(const std::shared_ptr<State>& state) {
        if (!state->awaiting) return;
        std::exchange(state->awaiting, {}).resume();
    }
    QPointer<AppDialog> _dialog;
    std::shared_ptr<State> _state = std::make_shared<State>();
};
} // namespace

QCoro::Task<QString> execAppDialog(QWidget* context, DialogOptions options) {
    AppDialog* dialog = showAppDialog(context, std::move(options));
    // Bound to a local first: g++ 12 mishandles temporaries built inside co_await.
    DialogClosed closed(dialog);
    const QString result = co_await closed;
    co_return result;
}

QList<AppDialog*> openAppDialogs() { return registry(); }

} // namespace vl
