#include "ui/app/vellmora_lumaret.h"
#include "core/common/navigation.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/app_background.h"
#include "ui/splash/splash_screen.h"

#include <QTimer>
#include <QVBoxLayout>

namespace vl {

RouteTable VellmoraLumaret::appRouteTable() {
    RouteTable table;
    registerAppRoutes(table);
    return table;
}

VellmoraLumaret::VellmoraLumaret(RouteTable routes, std::function<QWidget*()> firstScreen, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("vellmoraLumaret"));
    setWindowTitle(title());
    _stack = new NavigationStack(std::move(routes));
    _background = new AppBackground(_stack, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_background);
    // A new handle for each build of the root; code outside the screens finds the stack through it.
    navigationStackKey() = _stack;
    _stack->push(firstScreen ? firstScreen() : new SplashScreen());
    // Not inside the stack's own change: the new screen finishes settling first.
    connect(_stack, &NavigationStack::pageChanged, this, [this] {
        if (_pendingDocument) QTimer::singleShot(0, this, &VellmoraLumaret::openPendingDocument);
    });
}

void VellmoraLumaret::openDocument(const QString& path, const QString& documentId) {
    _pendingDocument = PendingDocument{path, documentId};
    openPendingDocument();
}

void VellmoraLumaret::openPendingDocument() {
    if (!_pendingDocument) return;
    // Only a signed-in customer reaches the library; before that the document waits.
    const qsizetype library = _stack->routeNames().lastIndexOf(QStringLiteral("/documentList"));
    if (library < 0) return;
    const PendingDocument document = *_pendingDocument;
    _pendingDocument.reset();
    while (_stack->count() > library + 1) _stack->pop();
    _stack->pushNamed(QStringLiteral("/pdf"), QVariantMap{{QStringLiteral("documentId"), document.documentId},
                                                          {QStringLiteral("documentPath"), document.path}});
}

VellmoraLumaret::~VellmoraLumaret() {
    if (navigationStackKey() == _stack) navigationStackKey() = nullptr;
}

} // namespace vl
