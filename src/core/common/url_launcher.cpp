/*
 * Holds the installed launcher in a function-local pointer that stays null until set, and builds
 * shop addresses from the configured base.
 */
#include "core/common/url_launcher.h"
#include "build_config.h"

namespace vl {
namespace {
UrlLauncher*& current() {
    static UrlLauncher* l = nullptr;
    return l;
}
} // namespace

UrlLauncher* UrlLauncher::instance() { return current(); }
void UrlLauncher::setInstance(UrlLauncher* launcher) { current() = launcher; }

QUrl shopPage(const QString& path) {
    QString base = QString::fromUtf8(build::kShopWebUrl);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + path);
}

} // namespace vl
