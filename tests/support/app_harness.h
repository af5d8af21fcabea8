#pragma once
// A whole application for UI tests: the root with the real routes, a session
// store over the OS secret store (gnome-keyring in the test's private D-Bus
// session; memory only when there is none), in-memory preferences, a launcher
// that records what it was asked to open, and the console captured.
// "/documentList" is an empty stand-in unless the test asks for the real library.
//
//   vl::test::AppHarness app;                 // nothing shown yet
//   app.start([] { return new SplashScreen(nullptr, 50ms); });
//   QTRY_COMPARE(app.routeNames(), QStringList{"/login"});
#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/common/url_launcher.h"
#include "core/services/session_store.h"
#include "platform/keychain_secret_store.h"
#include "support/task_runner.h"
#include "ui/app/dialogs.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/vellmora_lumaret.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

namespace vl::test {

// The browser and mail launcher as the tests see it: records every address.
class RecordingLauncher : public UrlLauncher {
public:
    QList<QUrl> asked;
    QList<QUrl> launched;
    bool canOpen = true;
    bool canLaunch(const QUrl& url) override {
        asked << url;
        return canOpen;
    }
    bool launch(const QUrl& url) override {
        launched << url;
        return true;
    }
};

class AppHarness {
public:
    AppHarness()
        : _secrets(QStringLiteral("Vellmora Lumaret test %1 %2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++serial())),
          _session(&_secrets, &preferences) {
        Preferences::setInstance(&preferences);
        SessionStore::setInstance(&_session);
        UrlLauncher::setInstance(&launcher);
        _previousSink = setConsoleSink([this](const QString& line) { console << line; });
    }
    ~AppHarness() {
        // Dialogs belong to the root window; the blocking update dialog never closes by itself.
        for (AppDialog* d : openAppDialogs()) delete d;
        root.reset();
        setConsoleSink(_previousSink);
        UrlLauncher::setInstance(nullptr);
        SessionStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }

    // With `realLibrary` false, "/documentList" shows an empty stand-in page, so
    // that tests of the screens before it see only their own requests and writes.
    void start(std::function<QWidget*()> firstScreen, bool realLibrary = false) {
        RouteTable routes = VellmoraLumaret::appRouteTable();
        if (!realLibrary) {
            routes.insert(QStringLiteral("/documentList"), [](const QVariant&) -> QWidget* {
                auto* page = new QWidget;
                page->setObjectName(QStringLiteral("libraryStandIn"));
                return page;
            });
        }
        root = std::make_unique<VellmoraLumaret>(std::move(routes), std::move(firstScreen));
        root->resize(1100, 760);
        root->show();
    }

    NavigationStack* stack() const { return root->navigationStack(); }
    QStringList routeNames() const { return stack()->routeNames(); }
    QWidget* page() const { return stack()->currentPage(); }
    SessionStore& session() { return _session; }

    // Session values, read through the store as the application reads them.
    std::optional<QString> get(const QString& key) {
        auto out = run(_session.getString(key));
        return out.value ? *out.value : std::nullopt;
    }
    void set(const QString& key, const QString& value) { run(_session.setString(key, value)); }
    void remove(const QString& key) { run(_session.remove(key)); }

    // The one open dialog, or nullptr when there is none or several.
    static AppDialog* dialog() {
        const QList<AppDialog*> open = openAppDialogs();
        return open.size() == 1 ? open.first() : nullptr;
    }

    MemoryPreferences preferences;
    RecordingLauncher launcher;
    QStringList console;
    std::unique_ptr<VellmoraLumaret> root;

private:
    static int& serial() {
        static int n = 0;
        return n;
    }
    KeychainSecretStore _secrets;
    SessionStore _session;
    ConsoleSink _previousSink;
};

} // namespace vl::test
