/*
 * Turns a QLabel into a focusable link by installing an event filter, owned by the label. The
 * filter follows the link on a press key and shows or hides a dotted frame child over the label as
 * focus comes and goes.
 */
#include "ui/components/keyboard_link.h"

#include "ui/components/accessible_control.h" // isPressKey

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace vl {
namespace {

// The dotted frame over the label while it has the focus; mouse events pass through.
class FocusFrame : public QWidget {
public:
    explicit FocusFrame(QLabel* label) : QWidget(label) {
        // Clicks pass through to the label underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(parentWidget()->palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

class LinkKeys : public QObject {
public:
    LinkKeys(QLabel* label, std::function<void()> follow)
        : QObject(label), _frame(new FocusFrame(label)), _follow(std::move(follow)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = static_cast<QLabel*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress:
            if (isPressKey(static_cast<QKeyEvent*>(event))) {
                _follow();
                // The key is consumed, so the label itself never handles it.
                return true;
            }
            break;
        case QEvent::FocusIn:
        case QEvent::Resize:
            // A resize also refits the frame; visibility follows focus, so a resize without focus
            // keeps the frame hidden.
            _frame->setGeometry(label->rect());
            _frame->setVisible(label->hasFocus());
            // Keeps the frame above the label's other children.
            _frame->raise();
            break;
        case QEvent::FocusOut:
            _frame->hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    FocusFrame* _frame;
    std::function<void()> _follow;
};

} // namespace

void makeKeyboardLink(QLabel* label, std::function<void()> follow) {
    label->setFocusPolicy(Qt::StrongFocus);
    label->installEventFilter(new LinkKeys(label, std::move(follow)));
}

} // namespace vl
