#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace vl {

// What code outside the screens may ask of the root navigation stack. The UI
// layer's stack implements it; core reaches it only through navigationStackKey.
class Navigator {
public:
    virtual ~Navigator() = default;
    virtual void pushNamed(const QString& route, const QVariant& arguments = {}) = 0;
    virtual void pushReplacementNamed(const QString& route, const QVariant& arguments = {}) = 0;
    // Shows the route with no screen left behind it.
    virtual void pushNamedAndRemoveAll(const QString& route, const QVariant& arguments = {}) = 0;
    virtual bool canPop() const = 0;
    virtual void pop() = 0;
};

// Global handle of the root navigation stack. Absent before the root is built
// and after it is gone: readers must check.
QPointer<QObject>& navigationStackKey();
// The navigator behind the handle, or nullptr when there is none.
Navigator* currentNavigator();

} // namespace vl

#define VL_NAVIGATOR_IID "vellmora.lumaret.Navigator"
Q_DECLARE_INTERFACE(vl::Navigator, VL_NAVIGATOR_IID)
