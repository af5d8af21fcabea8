#pragma once
#include <QUrl>

namespace vl {

// Opens web addresses and mail links in the user's default programs.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl& url) = 0;
    virtual bool launch(const QUrl& url) = 0;

    // Set once by main (or a test); nullptr until then.
    static UrlLauncher* instance();
    static void setInstance(UrlLauncher* launcher);
};

// The shop's web page at `path` (a setting plus a path such as "/lumaret-support").
QUrl shopPage(const QString& path);

} // namespace vl
