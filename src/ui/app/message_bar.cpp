/*
 * Shows short messages in one overlay bar per top-level window. The bar is created on first use as
 * a direct child of that window, is hidden by a single-shot timer, and follows the window's
 * resizes. Every message also goes into a process-wide history, even when no window is found.
 */
#include "ui/app/message_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace vl {

namespace {
QStringList& historyList() {
    static QStringList h;
    return h;
}
} // namespace

const QStringList& MessageBar::history() { return historyList(); }
void MessageBar::clearHistory() { historyList().clear(); }

MessageBar::MessageBar(QWidget* window) : QWidget(window), _label(new QLabel(this)), _timer(new QTimer(this)) {
    setObjectName(QStringLiteral("messageBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#messageBar { background: rgb(50,50,50); border-radius: 4px; }"
                                 "QLabel { color: white; font-family: \"Montserrat\"; font-size: 14px;"
                                 " font-weight: 500; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    _label->setWordWrap(true);
    layout->addWidget(_label);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

MessageBar* MessageBar::forWindow(QWidget* context) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) return nullptr;
    // Only direct children are searched, so every later call for the same window reuses the bar
    // created here.
    if (auto* bar = window->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) return bar;
    return new MessageBar(window);
}

void MessageBar::place() {
    QWidget* w = parentWidget();
    // The bar is the window width minus 32, capped at 720. For example, an 800 px window gives a
    // 720 px bar, and a 400 px window gives a 368 px bar with a 336 px label.
    const int width = std::min(w->width() - 32, 720);
    _label->setFixedWidth(width - 32);
    adjustSize();
    // The bar is centred horizontally and sits 16 px above the bottom edge, using the height that
    // adjustSize just computed.
    setGeometry((w->width() - width) / 2, w->height() - height() - 16, width, height());
}

void MessageBar::showText(const QString& text, int durationMs) {
    _label->setText(text);
    place();
    show();
    raise();
    // Restarting the timer gives a new message its full duration even when an older message was
    // still showing.
    _timer->start(durationMs);
}

// Returns empty once the timer has hidden the bar.
QString MessageBar::text() const { return isVisible() ? _label->text() : QString(); }

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void showMessage(QWidget* context, const QString& text, int durationMs) {
    historyList() << text;
    if (MessageBar* bar = MessageBar::forWindow(context)) bar->showText(text, durationMs);
}

} // namespace vl
