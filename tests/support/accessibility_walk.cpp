/*
 * Walks a widget's accessibility tree depth first and records, for each visible element, a
 * slash-joined path of object names, its role, its trimmed accessible name and whether it is
 * focusable or interactive. accessibleElements starts the recursion at the root's interface with
 * an empty path. unnamedInteractiveElements filters that list down to interactive elements with an
 * empty name and labels each one with roleName. An invisible element is dropped together with its
 * whole subtree.
 */
#include "support/accessibility_walk.h"

#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QWidget>

namespace vl::test {
namespace {

bool isInteractiveRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ScrollBar:
    case QAccessible::ListItem:
    case QAccessible::List:
    case QAccessible::TreeItem:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::Cell:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

// An unnamed object appears under its class name, and an interface without an object appears as
// "?".
QString nameOf(QObject* object) {
    if (!object) return QStringLiteral("?");
    const QString name = object->objectName();
    return name.isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : name;
}

void walk(QAccessibleInterface* iface, const QString& parentPath, QList<AccessibleElement>& out, int depth) {
    // Levels 0 to 64 are walked, and anything deeper is cut off to bound the recursion.
    if (!iface || !iface->isValid() || depth > 64) return;
    const QAccessible::State state = iface->state();
    if (state.invisible) return;
    AccessibleElement e;
    // Paths need not be unique: two unnamed QPushButton siblings under "Page" both give
    // "Page/QPushButton".
    e.path = parentPath.isEmpty() ? nameOf(iface->object()) : parentPath + QLatin1Char('/') + nameOf(iface->object());
    e.role = iface->role();
    e.name = iface->text(QAccessible::Name).trimmed();
    // Being focusable is enough on its own below, so a focusable scroll bar still counts as
    // interactive.
    e.focusable = state.focusable;
    // A scroll bar is operated with the mouse; screen readers treat it as part of its area.
    e.interactive = (isInteractiveRole(e.role) && e.role != QAccessible::ScrollBar) || state.focusable;
    out.append(e);
    for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), e.path, out, depth + 1);
}

} // namespace

QList<AccessibleElement> accessibleElements(QWidget* root) {
    QList<AccessibleElement> out;
    walk(QAccessible::queryAccessibleInterface(root), QString(), out, 0);
    return out;
}

QStringList unnamedInteractiveElements(QWidget* root) {
    QStringList out;
    for (const AccessibleElement& e : accessibleElements(root))
        if (e.interactive && e.name.isEmpty()) out << roleName(e.role) + QStringLiteral(" at ") + e.path;
    return out;
}

QString roleName(QAccessible::Role role) {
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char* key = roles.valueToKey(role);
    // A value the enum has no key for comes back as its number.
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

} // namespace vl::test
