#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace vl {

// Builds a screen for a named route from the route's arguments.
using RouteBuilder = std::function<QWidget*(const QVariant& arguments)>;
using RouteTable = QHash<QString, RouteBuilder>;

namespace routes {
inline const QString login = QStringLiteral("/login");
inline const QString documentList = QStringLiteral("/documentList");
inline const QString pdf = QStringLiteral("/pdf");
} // namespace routes

// The application's named routes; each screen adds its own entry.
void registerAppRoutes(RouteTable& routes);

} // namespace vl
