#pragma once
#include "core/common/url_launcher.h"

namespace vl {

// Opens addresses with the desktop's default handlers.
class DesktopUrlLauncher : public UrlLauncher {
public:
    bool canLaunch(const QUrl& url) override;
    bool launch(const QUrl& url) override;
};

} // namespace vl
