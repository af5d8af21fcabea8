/*
 * Implements an in-window dialog whose modality is enforced by an application-wide event filter
 * rather than by Qt's window modality. Each dialog joins a static registry on construction and
 * leaves it when it finishes or is destroyed; only the last entry filters input, so the newest
 * dialog is the one on top. A button, Escape, a close request or an outside click ends in
 * finishWith or closeEvent, and both emit closedWith at most once because of _finished.
 * execAppDialog turns that signal into a coroutine result through the DialogClosed awaiter.
 */
#include "ui/app/dialogs.h"
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QShortcut>
#include <QWindow>
#include <coroutine>
#include <memory>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {
// A function-local static, so the list exists before the first dialog does. It is kept oldest
// first.
QList<AppDialog*>& registry() {
    static QList<AppDialog*> r;
    return r;
}
} // namespace

// The parent is the context's top-level window, and belongsToOwnerWindow compares events against
// exactly that window.
AppDialog::AppDialog(QWidget* parent, DialogOptions options) : QDialog(parent ? parent->window() : nullptr), _options(std::move(options)) {
    setObjectName(QStringLiteral("appDialog"));
    setWindowTitle(_options.title);
    // Modality is kept by the filter below rather than by Qt's window modality:
    // Qt drops the clicks on a blocked window before anyone sees them, and a
    // click outside must be able to close a dismissible dialog.
    setModal(false);
    // The dialog deletes itself when closed, which is why DialogClosed holds it only through a
    // QPointer.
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
        // With auto-default off, Enter does not press whichever button has focus through QDialog's
        // default-button handling.
        button->setAutoDefault(false);
        // Buttons are identified by their text, so if two buttons share a text, press always picks
        // the first.
        const QString text = b.text;
        connect(button, &QPushButton::clicked, this, [this, text] { press(text); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    registry().append(this);
    // Installed on the application, the filter sees events sent to any object: the owner's
    // widgets, its QWindow, its shortcuts and its actions.
    qApp->installEventFilter(this);
}

AppDialog::~AppDialog() { registry().removeAll(this); }

// Maps the object that received an event back to a top-level window. Widgets map directly, a
// QWindow by its handle, a shortcut by its parent widget, and an action through any associated
// widget. It returns false when the dialog has no owner.
bool AppDialog::belongsToOwnerWindow(QObject* object) const {
    QWidget* owner = parentWidget();
    if (!owner) return false;
    QWidget* widget = nullptr;
    if (object->isWidgetType()) widget = static_cast<QWidget*>(object);
    else if (auto* window = qobject_cast<QWindow*>(object)) return window == owner->windowHandle();
    else if (auto* shortcut = qobject_cast<QShortcut*>(object)) widget = qobject_cast<QWidget*>(shortcut->parent());
    else if (auto* action = qobject_cast<QAction*>(object)) {
        for (QObject* o : action->associatedObjects())
            if (o->isWidgetType() && static_cast<QWidget*>(o)->window() == owner) return true;
        return false;
    }
    return widget && widget->window() == owner;
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
    // A dialog that has finished but is not yet deleted, or one that is hidden, lets every event
    // through.
    if (_finished || !isVisible()) return false;
    // Only the newest open dialog acts; the older ones are covered by it.
    if (registry().isEmpty() || registry().constLast() != this) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        // Clicks inside the dialog itself pass through, since the dialog is a window of its own
        // and not the owner.
        if (!belongsToOwnerWindow(watched)) return false;
        if (_options.dismissible) {
            finishWith(QString());
        } else {
            raise();
            activateWindow();
        }
        // The press is consumed in both branches, so the owner's widgets never see it.
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // The window behind the dialog takes no input while it is open.
        return belongsToOwnerWindow(watched);
    default:
        return false;
    }
}

QStringList AppDialog::buttonTexts() const {
    QStringList t;
    for (const auto& b : _options.buttons) t << b.text;
    return t;
}

bool AppDialog::press(const QString& buttonText) {
    for (const auto& b : _options.buttons) {
        if (b.text != buttonText) continue;
        // The callback may close or delete this dialog; the QPointer tells whether it still exists
        // before finishWith touches it. A button that does not close still returns true.
        QPointer<AppDialog> self(this);
        if (b.onPressed) b.onPressed();
        if (self && b.closesDialog) finishWith(buttonText);
        return true;
    }
    return false;
}

// Setting _finished first makes any later press, Escape or close event a no-op. closedWith is
// emitted before done(): an empty text gives Rejected, and any button text gives Accepted.
void AppDialog::finishWith(const QString& text) {
    if (_finished) return;
    _finished = true;
    _pressed = text;
    // Leaving the registry at once makes the next older dialog the one that filters input.
    registry().removeAll(this);
    Q_EMIT closedWith(text);
    done(text.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    // For a blocking dialog, Escape is swallowed, so QDialog's own Escape handling cannot reject
    // it.
    if (event->key() == Qt::Key_Escape) {
        if (_options.dismissible) finishWith(QString());
        return;
    }
    QDialog::keyPressEvent(event);
}

// A close request (the title-bar button or close()) is refused by a blocking dialog, while a
// dismissible one reports an empty result. After finishWith, the close simply proceeds.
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

// The dialog is raised and activated so that it takes keyboard focus over its owner.
AppDialog* showAppDialog(QWidget* context, DialogOptions options) {
    auto* dialog = new AppDialog(context, std::move(options));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

namespace {
// Waits for a dialog to close. A dialog destroyed without closing (its window went, the application ended)
// ends the wait too, with "": a coroutine left waiting on it would stay suspended for ever and its frame,
// with everything it holds, would never be freed.
class DialogClosed {
public:
    explicit DialogClosed(AppDialog* dialog) : _dialog(dialog) {}
    // If the dialog is already gone, suspension is skipped and the default empty result is
    // returned.
    bool await_ready() const noexcept { return _dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
        // The state is shared by both connections and outlives this awaiter, so whichever fires
        // first can still reach the handle.
        _state->awaiting = awaiting;
        auto state = _state;
        // Resumed after the dialog has finished closing, never inside its own signal.
        QObject::connect(_dialog, &AppDialog::closedWith, _dialog, [state](const QString& text) {
            state->result = text;
            // Whichever comes first, this queued resume or the destroyed signal, resumes with the
            // stored text; the later one finds no handle and returns.
            QMetaObject::invokeMethod(qApp, [state] { resume(state); }, Qt::QueuedConnection);
        });
        // Without a receiver object, this lambda still runs when the dialog emits destroyed. A
        // dialog destroyed before closedWith therefore yields "".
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
        // Clearing the handle before resuming means a second call can never resume the coroutine
        // again.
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

// Returns a copy, so callers can close dialogs while iterating over it.
QList<AppDialog*> openAppDialogs() { return registry(); }

} // namespace vl
