#pragma once
// Widgets that act as a standard control without being one (a painted button,
// a label used as a link) announce themselves as that control: `role` for
// screen readers, named by the accessible name or else the widget's text, a
// "Press" action that sends the widget the Space key (which such a widget
// takes as a press), and "unavailable" while its "enabledState" property (when
// set) is false. The interface is made for the widget's own class only, and
// only if this is called before anything asks for it (before setAccessibleName).

#include <QAccessible>
#include <QList>

class QKeyEvent;
class QWidget;

namespace vl {

void setAccessibleControl(QWidget* widget, QAccessible::Role role);

// Space, Return or Enter without modifiers: the keys that press such a control.
bool isPressKey(const QKeyEvent* event);

// Puts `widgets` (each with its own focusable children) in the Tab order right
// after `after` (or, when it takes no focus, the nearest control before it),
// in the order given; what followed follows the last. For controls made after
// the screen was built, which Qt puts at the end of the window's order.
void placeInTabOrder(QWidget* after, const QList<QWidget*>& widgets);

} // namespace vl
