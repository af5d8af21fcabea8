#pragma once
#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace vl::test {

// One element of a screen's accessibility tree, as a screen reader meets it.
struct AccessibleElement {
    QString path; // object names from the root down ("DocumentListPage/libraryToolbar/librarySearch")
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    bool focusable = false;
    bool interactive = false; // a control a user acts on: a button, field, list item, ...
};

// Every visible element under `root` (the root included), depth first, in the
// order the tree gives its children.
QList<AccessibleElement> accessibleElements(QWidget* root);

// The interactive or focusable elements without an accessible name, each as
// "<role> at <path>": what a screen reader would announce as nothing.
QStringList unnamedInteractiveElements(QWidget* root);

// A role's name ("PushButton", "ListItem", ...).
QString roleName(QAccessible::Role role);

} // namespace vl::test
