#include "platform/desktop_url_launcher.h"

#include <QDesktopServices>

namespace vl {

bool DesktopUrlLauncher::canLaunch(const QUrl& url) {
    // Only the schemes the application hands out; anything else is refused
    // rather than passed to whatever handler the desktop has registered.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                             scheme == QLatin1String("mailto"));
}

bool DesktopUrlLauncher::launch(const QUrl& url) { return canLaunch(url) && QDesktopServices::openUrl(url); }

} // namespace vl
