#pragma once
#include "ui/app/routes.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace vl {

class NavigationStack;
class AppBackground;

// Root of the user interface: the title, the shared background behind every
// screen and the navigation stack with the named routes. The first screen is
// the splash screen, shown without a route name.
class VellmoraLumaret : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Vellmora Lumaret"); }

    // `firstScreen` defaults to the splash screen; tests pass their own.
    explicit VellmoraLumaret(RouteTable routes, std::function<QWidget*()> firstScreen = {},
                             QWidget* parent = nullptr);
    ~VellmoraLumaret() override;

    NavigationStack* navigationStack() const { return _stack; }
    // All routes of the application.
    static RouteTable appRouteTable();

    // Shows the document in the viewer over the library as soon as the library is reached (at once when it
    // is already in the stack; screens above it are closed). Asked for by the command line or a later start.
    void openDocument(const QString& path, const QString& documentId);
    bool hasPendingDocument() const { return _pendingDocument.has_value(); }

private:
    void openPendingDocument();

    struct PendingDocument {
        QString path;
        QString documentId;
    };
    std::optional<PendingDocument> _pendingDocument;
    AppBackground* _background;
    NavigationStack* _stack;
};

} // namespace vl
