// The splash screen against the reference server: where each stored session
// leads, the version gate and its two dialogs, the exact console lines, and
// what the user sees when the server cannot be reached or answers nonsense.
#include "core/common/package_info.h"
#include "core/services/api_service.h"
#include "support/api_session.h"
#include "support/app_harness.h"
#include "support/reference_server.h"
#include "ui/app/fonts.h"
#include "ui/components/primary_button.h"
#include "ui/splash/splash_screen.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QtTest>

using namespace vl;
using namespace std::chrono_literals;
using vl::test::AppHarness;
using vl::test::ReferenceServer;

namespace {
const QString kDevice = QStringLiteral("5f0c2a4e-1b7d-4c1e-9a55-0d6f3e2b8c71");
const QString kNone = QStringLiteral("<none>");
constexpr auto kShortDelay = 30ms;

QWidget* quickSplash() { return new SplashScreen(nullptr, kShortDelay); }

// A version reader that answers only after `ms` (the platform may be slow).
QCoro::Task<PackageInfo> versionAfter(int ms, QString version) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return PackageInfo{version, QStringLiteral("7")};
}
SplashScreen::VersionLoader slowVersion(int ms, QString version) {
    // Not a coroutine itself: its captures would dangle after the first suspension.
    return [ms, version] { return versionAfter(ms, version); };
}
} // namespace

class TestSigninSplash : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceServer> _server;

    // Stores a real session obtained from the server for kDevice; returns the access token.
    QString signInDirectly(AppHarness& app) {
        const auto s = _server->signIn(kDevice);
        app.set("token", s.accessToken);
        app.set("refresh_token", s.refreshToken);
        app.preferences.setValue("deviceId", kDevice);
        return s.accessToken;
    }

private slots:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        _server = std::make_unique<ReferenceServer>();
        QVERIFY2(test::startForApi(*_server), qPrintable(_server->errorText()));
    }
    void init() {
        _server->reset();
        PackageInfo::setOverride(PackageInfo{"1.0.3", "7"});
    }
    void cleanup() { PackageInfo::setOverride(std::nullopt); }

    void defaultWaitIsTwoSeconds() {
        QCOMPARE(SplashScreen().startDelay(), 2000ms);
        AppHarness app;
        QElapsedTimer clock;
        clock.start();
        app.start([] { return new SplashScreen(); });
        QTest::qWait(1500);
        QCOMPARE(app.routeNames(), QStringList{QString()});
        QTRY_COMPARE_WITH_TIMEOUT(app.routeNames(), QStringList{"/login"}, 3000);
        QVERIFY(clock.elapsed() >= 1800); // timers may fire slightly early
        QCOMPARE(_server->count("refresh"), 0);
    }

    // Where each stored session leads. "renewed" means the token was replaced by
    // the renewal's; "kept" unchanged; "removed" absent afterwards.
    void startDecision_data() {
        QTest::addColumn<QString>("token");        // kNone, "", or "real"
        QTest::addColumn<bool>("hasRefresh");
        QTest::addColumn<bool>("hasDevice");
        QTest::addColumn<QString>("refreshToken");  // "real" or a value the server does not know
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("route");         // "" = the splash stays
        QTest::addColumn<int>("renewals");
        QTest::addColumn<QString>("tokenAfter");
        QTest::addColumn<QString>("dialogTitle");
        QTest::addColumn<QStringList>("dialogButtons");

        const QStringList none;
        QTest::newRow("no token") << kNone << true << true << "real" << "1.0.3" << "1.0.0" << "/login" << 0
                                  << "removed" << "" << none;
        QTest::newRow("empty token") << "" << true << true << "real" << "1.0.3" << "1.0.0" << "/login" << 0 << "kept"
                                     << "" << none;
        QTest::newRow("no device id") << "real" << true << false << "real" << "1.0.3" << "1.0.0" << "/documentList"
                                      << 0 << "kept" << "" << none;
        QTest::newRow("no refresh token") << "real" << false << true << "real" << "1.0.3" << "1.0.0"
                                          << "/documentList" << 0 << "kept" << "" << none;
        QTest::newRow("renewal refused") << "real" << true << true << "not-a-refresh-token" << "1.0.3" << "1.0.0"
                                         << "/login" << 1 << "removed" << "" << none;
        // Token servers answer a spent refresh token with 400, which Qt reports like a transfer failure.
        QTest::newRow("renewal refused with 400") << "real" << true << true << "answered 400" << "1.0.3" << "1.0.0"
                                                  << "/login" << 1 << "removed" << "" << none;
        QTest::newRow("up to date") << "real" << true << true << "real" << "1.0.3" << "1.0.0" << "/documentList" << 1
                                    << "renewed" << "" << none;
        QTest::newRow("fourth part not compared") << "real" << true << true << "real" << "1.0.3.9" << "1.0.0"
                                                  << "/documentList" << 1 << "renewed" << "" << none;
        QTest::newRow("newer than latest") << "real" << true << true << "real" << "1.0.2" << "" << "/documentList" << 1
                                           << "renewed" << "" << none;
        QTest::newRow("below minimum") << "real" << true << true << "real" << "1.1" << "1.0.4" << "" << 1 << "kept"
                                       << "Update Required" << QStringList{"Download Now"};
        QTest::newRow("below latest") << "real" << true << true << "real" << "1.1" << "" << "/documentList" << 1
                                      << "renewed" << "Update Available" << QStringList{"Later", "Download Now"};
    }
    void startDecision() {
        QFETCH(QString, token);
        QFETCH(bool, hasRefresh);
        QFETCH(bool, hasDevice);
        QFETCH(QString, refreshToken);
        QFETCH(QString, latest);
        QFETCH(QString, minimum);
        QFETCH(QString, route);
        QFETCH(int, renewals);
        QFETCH(QString, tokenAfter);
        QFETCH(QString, dialogTitle);
        QFETCH(QStringList, dialogButtons);

        _server->setVersions(latest, minimum);
        if (refreshToken == "answered 400")
            _server->replaceBody("refresh", 400, "application/json", R"({"error":"invalid_grant"})");
        AppHarness app;
        QString stored;
        if (token != kNone) {
            const auto s = _server->signIn(kDevice);
            stored = token == "real" ? s.accessToken : token;
            app.set("token", stored);
            if (hasRefresh) app.set("refresh_token", refreshToken == "real" ? s.refreshToken : refreshToken);
            if (hasDevice) app.preferences.setValue("deviceId", kDevice);
        }
        app.start(quickSplash);

        if (!dialogTitle.isEmpty()) {
            QTRY_VERIFY(AppHarness::dialog());
            AppDialog* d = AppHarness::dialog();
            QCOMPARE(d->title(), dialogTitle);
            QCOMPARE(d->buttonTexts(), dialogButtons);
            if (dialogButtons.contains("Later")) {
                QCOMPARE(d->text(), "A new version is available. Would you like to download it now?");
                // Nothing is stored and no route taken until the offer is answered.
                QCOMPARE(app.get("token"), std::optional<QString>(stored));
                QVERIFY(d->press("Later"));
            } else {
                QCOMPARE(d->text(),
                         "This version is no longer supported. Please download the new version to continue.");
            }
        }
        if (route.isEmpty()) {
            // Blocked: give the screen every chance to leave, then check it did not.
            QTest::qWait(300);
            QCOMPARE(app.routeNames(), QStringList{QString()});
            QVERIFY(AppHarness::dialog());
        } else {
            // Each exit replaces the splash screen: nothing to go back to.
            QTRY_COMPARE(app.routeNames(), QStringList{route});
        }
        QCOMPARE(_server->count("refresh"), renewals);

        const std::optional<QString> after = app.get("token");
        if (tokenAfter == "removed") {
            QVERIFY(!after);
            QVERIFY(!app.get("refresh_token"));
        } else if (tokenAfter == "kept") {
            QCOMPARE(after, std::optional<QString>(stored));
        } else {
            QVERIFY(after && !after->isEmpty() && *after != stored);
        }
        // The device id outlives a refused renewal.
        if (hasDevice && token != kNone) QCOMPARE(app.preferences.value("deviceId").toString(), kDevice);
        // No secret ever reaches the console.
        for (const QString& line : app.console) {
            if (!stored.isEmpty()) QVERIFY2(!line.contains(stored), qPrintable(line));
            if (after && !after->isEmpty()) QVERIFY2(!line.contains(*after), qPrintable(line));
        }
    }

    // The request and the console lines, exactly, for the three version outcomes.
    void renewalRequestAndConsole_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("blocked") << "1.2.0" << "1.0.4"
                                 << "[Version Check] Versione corrente (1.0.3) < minima richiesta (1.0.4): BLOCCO ACCESSO";
        QTest::newRow("offered") << "1.1" << ""
                                 << "[Version Check] Versione corrente (1.0.3) < ultima disponibile (1.1): "
                                    "SUGGERIMENTO UPDATE";
        QTest::newRow("current") << "1.0.3" << "1.0.0" << "[Version Check] Versione aggiornata (1.0.3)";
    }
    void renewalRequestAndConsole() {
        QFETCH(QString, latest);
        QFETCH(QString, minimum);
        QFETCH(QString, verdict);
        _server->setVersions(latest, minimum);
        AppHarness app;
        signInDirectly(app);
        app.start(quickSplash);
        QTRY_VERIFY(AppHarness::dialog() || app.routeNames() == QStringList{"/documentList"});

        const QList<QJsonObject> sent = _server->requests("refresh");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("device_id").toString(), kDevice);
        QCOMPARE(sent[0].value("app_version").toString(), "1.0.3");
        QCOMPARE(sent[0].value("os").toString(), ApiService::_getOS());
        const QString language = sent[0].value("language").toString();
        QVERIFY2(language.size() >= 2 && language == language.toLower(), qPrintable(language));

        const QStringList expected{
            "Refreshing token with deviceId: " + kDevice,
            "Refresh token response status: 200",
            "[Version Check] Current: \033[33m1.0.3\033[0m, Latest: \033[32m" + latest +
                "\033[0m, Minimum Allowed: \033[31m" + minimum + "\033[0m",
            verdict,
        };
        QStringList mine;
        for (const QString& line : app.console)
            if (line.startsWith("Refreshing token with") || line.startsWith("Refresh token response") ||
                line.startsWith("[Version Check]"))
                mine << line;
        QCOMPARE(mine, expected);
    }

    // "Download Now" opens the shop's download page and leaves the dialog open;
    // only the optional dialog can be dismissed.
    void downloadNow_data() {
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<bool>("canOpen");
        QTest::newRow("blocking") << true << true;
        QTest::newRow("optional") << false << true;
        QTest::newRow("blocking, no browser") << true << false;
        QTest::newRow("optional, no browser") << false << false;
    }
    void downloadNow() {
        QFETCH(bool, blocking);
        QFETCH(bool, canOpen);
        _server->setVersions("2.0.0", blocking ? "1.5.0" : "");
        AppHarness app;
        app.launcher.canOpen = canOpen;
        signInDirectly(app);
        app.start(quickSplash);
        QTRY_VERIFY(AppHarness::dialog());
        AppDialog* d = AppHarness::dialog();

        QVERIFY(d->press("Download Now"));
        QVERIFY(d->press("Download Now"));
        const QUrl page = SplashScreen::downloadPage();
        QVERIFY2(page.path() == "/lumaret-download/", qPrintable(page.toString()));
        QCOMPARE(app.launcher.asked, (QList<QUrl>{page, page}));
        const QList<QUrl> opened = canOpen ? QList<QUrl>{page, page} : QList<QUrl>{};
        QCOMPARE(app.launcher.launched, opened);
        QCOMPARE(AppHarness::dialog(), d);

        // Escape dismisses only the optional offer, which then goes on to the library.
        QTest::keyClick(d, Qt::Key_Escape);
        if (blocking) {
            QTest::qWait(200);
            QCOMPARE(AppHarness::dialog(), d);
            QCOMPARE(app.routeNames(), QStringList{QString()});
        } else {
            QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
        }
    }

    // The version may still be unknown when the request goes out: it is sent
    // empty, and an empty version never triggers the gate, even if the version
    // arrives while the answer is on its way.
    void versionNotYetRead() {
        _server->setVersions("9.9.9", "9.0.0");
        _server->delay("refresh", 400);
        AppHarness app;
        const QString old = signInDirectly(app);
        app.start([] { return new SplashScreen(nullptr, kShortDelay, slowVersion(200, "1.0.3")); });
        QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
        QVERIFY(openAppDialogs().isEmpty());
        const QList<QJsonObject> sent = _server->requests("refresh");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("app_version").toString(), QString());
        QVERIFY(app.get("token") != std::optional<QString>(old));
        QVERIFY(app.console.contains("[Version Check] Current: \033[33m\033[0m, Latest: \033[32m9.9.9\033[0m, "
                                     "Minimum Allowed: \033[31m9.0.0\033[0m"));
    }

    // No answer, or an answer that cannot be read: a message and "Retry", never
    // an endless spinner; the stored session is left alone.
    void problemThenRetry_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString unreachable = "The server cannot be reached.\nCheck your internet connection and try again.";
        const QString unreadable = "The server sent an answer that could not be read.\nPlease try again in a moment.";
        QTest::newRow("connection dropped") << "drop" << QByteArray() << unreachable;
        QTest::newRow("server stopped") << "stop" << QByteArray() << unreachable;
        QTest::newRow("html page") << "body" << QByteArray("<html><body>Maintenance</body></html>") << unreadable;
        QTest::newRow("version is a number")
            << "body" << QByteArray(R"({"access_token":"abc","latest_app_version":1.1})") << unreadable;
        QTest::newRow("token is a number")
            << "body" << QByteArray(R"({"access_token":12,"latest_app_version":"1.0.3"})") << unreadable;
        QTest::newRow("list instead of object") << "body" << QByteArray("[]") << unreadable;
    }
    void problemThenRetry() {
        QFETCH(QString, fault);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        AppHarness app;
        const QString old = signInDirectly(app);
        if (fault == "drop") _server->drop("refresh");
        if (fault == "body") _server->replaceBody("refresh", 200, "application/json", body);
        if (fault == "stop") _server->stop();
        app.start(quickSplash);

        auto* splash = qobject_cast<SplashScreen*>(app.page());
        QVERIFY(splash);
        QTRY_COMPARE_WITH_TIMEOUT(splash->problemText(), message, 15000);
        QCOMPARE(app.routeNames(), QStringList{QString()});
        QVERIFY(openAppDialogs().isEmpty());
        QCOMPARE(app.get("token"), std::optional<QString>(old));
        QVERIFY(app.get("refresh_token"));

        // Once the server is back, "Retry" finishes the check without another wait.
        if (fault == "stop") {
            QVERIFY2(test::startForApi(*_server), qPrintable(_server->errorText()));
            _server->setVersions("1.0.3", "1.0.0");
            // The restarted server knows no tokens: the renewal is refused and leads to sign-in.
            auto* retry = splash->findChild<PrimaryButton*>("splashRetry");
            QVERIFY(retry && retry->isVisible());
            QTest::mouseClick(retry, Qt::LeftButton);
            QTRY_COMPARE(app.routeNames(), QStringList{"/login"});
            return;
        }
        _server->clearFaults();
        auto* retry = splash->findChild<PrimaryButton*>("splashRetry");
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
        QVERIFY(app.get("token") != std::optional<QString>(old));
    }

    // The screen closed while the renewal is under way: no dialog, but the
    // offered-update path still stores the renewed token.
    void closedDuringCheck() {
        _server->setVersions("1.1", "");
        _server->delay("refresh", 300);
        AppHarness app;
        const QString old = signInDirectly(app);
        app.start(quickSplash);
        QTRY_COMPARE(_server->count("refresh"), 1);
        app.stack()->pushReplacementNamed("/login");
        QTRY_VERIFY(app.get("token") != std::optional<QString>(old));
        QTest::qWait(100);
        QVERIFY(openAppDialogs().isEmpty());
        QCOMPARE(app.routeNames(), QStringList{"/login"});
    }
};

QTEST_MAIN(TestSigninSplash)
#include "test_signin_splash.moc"
