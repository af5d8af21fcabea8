/*
 * Keeps one global guarded handle to the root stack and resolves it to the Navigator interface.
 */
#include "core/common/navigation.h"

namespace vl {

QPointer<QObject>& navigationStackKey() {
    static QPointer<QObject> key;
    return key;
}

Navigator* currentNavigator() {
    QObject* o = navigationStackKey().data();
    // The QPointer becomes null once the object is destroyed. qobject_cast returns nullptr for
    // objects that do not declare the interface.
    return o ? qobject_cast<Navigator*>(o) : nullptr;
}

} // namespace vl
