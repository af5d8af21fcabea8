#pragma once
// The root navigation stack as core sees it: records what it is asked to show
// ("push /x", "replace /x", "removeAll /x") and keeps the routes it would hold,
// starting from the library with a document open.
//
//   vl::test::RecordingNavigator nav;
//   vl::navigationStackKey() = &nav;   // ... a sign-out ...
//   QCOMPARE(nav.calls, QStringList{"removeAll /login"});

#include "core/common/navigation.h"

#include <QObject>
#include <QStringList>

namespace vl::test {

class RecordingNavigator : public QObject, public Navigator {
    Q_OBJECT
    Q_INTERFACES(vl::Navigator)
public:
    QStringList stack{"/documentList", "/pdf"};
    QStringList calls;
    void pushNamed(const QString& r, const QVariant&) override { calls << "push " + r, stack << r; }
    void pushReplacementNamed(const QString& r, const QVariant&) override {
        calls << "replace " + r;
        stack.last() = r;
    }
    void pushNamedAndRemoveAll(const QString& r, const QVariant&) override {
        calls << "removeAll " + r;
        stack = QStringList{r};
    }
    bool canPop() const override { return stack.size() > 1; }
    void pop() override { stack.removeLast(); }
};

} // namespace vl::test
