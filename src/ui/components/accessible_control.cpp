/*
 * Gives custom widgets an accessible control role through a dynamic property and a Qt
 * accessibility factory. setAccessibleControl installs the factory once and tags the widget. Qt
 * then asks controlFactory, which builds a ControlAccessible for tagged widgets of the exact
 * class. It also places late-made controls in the Tab order and recognises the keys that press
 * them.
 */
#include "ui/components/accessible_control.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vl {
namespace {

// Dynamic property that holds the QAccessible::Role as an int; its presence is what marks a widget
// for this interface.
constexpr char kRoleProperty[] = "vlAccessibleRole";

class ControlAccessible : public QAccessibleWidget {
public:
    ControlAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // The widget's accessible name, else its text (a label's).
    QString text(QAccessible::Text t) const override {
        const QString s = QAccessibleWidget::text(t);
        // Only the Name falls back to the widget's "text" property. Other texts come straight from
        // Qt.
        if (t == QAccessible::Name && s.isEmpty()) return widget()->property("text").toString();
        return s;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant enabled = widget()->property("enabledState");
        // An absent enabledState leaves Qt's state untouched; only a set false value marks the
        // control disabled.
        if (enabled.isValid() && !enabled.toBool()) s.disabled = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return QAccessibleWidget::doAction(name);
        // Only a key press is sent, synchronously, so the widget reacts as it does to a keyboard
        // press.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &space);
    }
};

QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
    // Only the widget's own class: the classes it derives from keep Qt's interfaces.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // Untagged widgets get null here, which leaves Qt to pick its default interface.
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new ControlAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

} // namespace

bool isPressKey(const QKeyEvent* event) {
    const int key = event->key();
    return event->modifiers() == Qt::NoModifier &&
           (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

void placeInTabOrder(QWidget* after, const QList<QWidget*>& widgets) {
    // Qt orders only widgets that take the focus: the given ones and their focusable children, in their order.
    QList<QWidget*> moving;
    for (QWidget* w : widgets) {
        if (!w) continue;
        if (w->focusPolicy() != Qt::NoFocus) moving << w;
        // Walks the whole focus chain round to `w` again, collecting only focusable descendants of
        // `w` not already taken.
        for (QWidget* x = w->nextInFocusChain(); x && x != w; x = x->nextInFocusChain())
            if (w->isAncestorOf(x) && x->focusPolicy() != Qt::NoFocus && !moving.contains(x)) moving << x;
    }
    // After the nearest control at or before `after` that stays where it is.
    const QWidget* start = after;
    // Steps back over anchors that take no focus or are themselves being moved. If the walk comes
    // round to the start, there is no anchor and nothing changes.
    while (after && (after->focusPolicy() == Qt::NoFocus || moving.contains(after))) {
        after = after->previousInFocusChain();
        if (after == start) return;
    }
    // Chains setTabOrder so each moved widget follows the previous one, starting right after the
    // anchor.
    for (QWidget* w : moving) {
        QWidget::setTabOrder(after, w);
        after = w;
    }
}

void setAccessibleControl(QWidget* widget, QAccessible::Role role) {
    // The static's initialiser runs once per process, so the factory is installed a single time
    // however many widgets are tagged.
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, int(role));
}

} // namespace vl
