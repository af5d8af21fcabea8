// The sign-in screen against the reference server: the local e-mail check,
// the session stored from a real sign-in, every refusal explained in its
// dialog, network failures, the busy state, the keyboard and the links.
#include "build_config.h"
#include "core/common/package_info.h"
#include "core/library/library_cache.h"
#include "core/services/api_service.h"
#include "support/api_session.h"
#include "support/app_harness.h"
#include "support/reference_server.h"
#include "ui/app/fonts.h"
#include "ui/components/app_footer.h"
#include "ui/components/primary_button.h"
#include "ui/login/login_page.h"
#include "ui/components/outlined_field.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace vl;
using vl::test::AppHarness;
using vl::test::ReferenceServer;

namespace {
// Text shown for any refusal that is not recognised, as the refusal rows below expect.
const QString kGeneric = QStringLiteral("Something doesn't seem right.\nWe were expecting a different answer.");

// The support address from the build configuration, used in the locked-account text and the mail
// link.
QString supportEmail() { return QString::fromUtf8(build::kSupportEmail); }

// A field of the request body as the server received it (secrets shown as "***").
QString sentField(const QJsonObject& request, const QString& key) {
    // The server keeps the body as text, so it is parsed as a JSON object and one key is read. A
    // missing key or a body that is not JSON gives an empty string.
    return QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object().value(key).toString();
}
} // namespace

// Drives the sign-in page against one reference server shared by all tests. The server is reset
// before each test, and each test builds its own harness.
class TestSigninLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceServer> _server;

    // The sign-in page and its three controls, looked up by object name.
    struct Screen {
        LoginPage* page;
        OutlinedField* email;
        OutlinedField* password;
        PrimaryButton* button;
    };
    static Screen screen(AppHarness& app) {
        auto* page = qobject_cast<LoginPage*>(app.page());
        // When the current page is not the sign-in page, every member is a value-initialised null.
        if (!page) return {};
        return {page, page->findChild<OutlinedField*>("emailField"), page->findChild<OutlinedField*>("passwordField"),
                page->findChild<PrimaryButton*>("loginButton")};
    }
    // Starts the harness on a new sign-in page and returns its controls.
    static Screen open(AppHarness& app) {
        app.start([] { return new LoginPage(); });
        return screen(app);
    }
    // Sets both texts directly, without typing them key by key.
    static void fill(const Screen& s, const QString& email, const QString& password) {
        s.email->setText(email);
        s.password->setText(password);
    }

private slots:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        // Started once for all tests; a failure reports the server's own error text.
        _server = std::make_unique<ReferenceServer>();
        QVERIFY2(test::startForApi(*_server), qPrintable(_server->errorText()));
    }
    void init() {
        // Faults, locks and device sign-ins from one test do not reach the next.
        _server->clearFaults();
        _server->reset();
    }

    void isValidEmail_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "anna@example.com" << true;
        QTest::newRow("dots, dashes, underscores before @") << "a.n-n_a@example.com" << true;
        QTest::newRow("subdomains") << "anna@mail.shop.example.co.uk" << true;
        QTest::newRow("upper case") << "ANNA@EXAMPLE.COM" << true;
        QTest::newRow("two-letter last part") << "anna@example.io" << true;
        // A one-letter last part is refused, while the two-letter row above is accepted.
        QTest::newRow("one-letter last part") << "anna@example.c" << false;
        QTest::newRow("plus sign") << "anna+shop@example.com" << false;
        QTest::newRow("no @") << "anna.example.com" << false;
        QTest::newRow("two @") << "anna@b@example.com" << false;
        QTest::newRow("no dot after @") << "anna@localhost" << false;
        QTest::newRow("empty label after @") << "anna@.example.com" << false;
        QTest::newRow("double dot in domain") << "anna@example..com" << false;
        QTest::newRow("inner blank") << "an na@example.com" << false;
        // The check itself refuses surrounding blanks; the sign-in trims them first, as
        // signInStoresSession shows.
        QTest::newRow("surrounding blanks") << " anna@example.com " << false;
        QTest::newRow("trailing line break") << "anna@example.com\n" << false;
        QTest::newRow("second line") << "anna@example.com\nx@y.zz" << false;
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("j\xc3\xb6rg@example.com") << false;
        QTest::newRow("empty") << "" << false;
        // Very long pasted text must be refused, not overflow the matcher's stack.
        QTest::newRow("huge text") << QString(40000, 'a') + "@example.com" << false;
    }
    void isValidEmail() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        // Called statically, with no page shown.
        QCOMPARE(LoginPage::isValidEmail(email), valid);
    }

    // Refused before anything is sent: no request, no device id.
    void localChecks_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        // An empty address and an address made only of blanks get the same message, so blanks are
        // trimmed before the empty check.
        QTest::newRow("empty") << "" << "Please enter your email.";
        QTest::newRow("only blanks") << "   \t " << "Please enter your email.";
        QTest::newRow("plus sign") << "anna+shop@example.com" << "Please enter a valid email address.";
        QTest::newRow("one-letter last part") << "anna@example.c" << "Please enter a valid email address.";
    }
    void localChecks() {
        QFETCH(QString, email);
        QFETCH(QString, message);
        AppHarness app;
        const Screen s = open(app);
        fill(s, email, "secret");
        QTest::mouseClick(s.button, Qt::LeftButton);
        // The dialog opens asynchronously, so its arrival is retried.
        QTRY_VERIFY(AppHarness::dialog());
        QCOMPARE(AppHarness::dialog()->title(), "Error");
        QCOMPARE(AppHarness::dialog()->text(), message);
        QCOMPARE(AppHarness::dialog()->buttonTexts(), QStringList{"OK"});
        QVERIFY(!s.page->isLoading());
        // No login request reached the server.
        QCOMPARE(_server->count("login"), 0);
        // The device id does not exist yet, because it is only created once a request is about to
        // be sent. The refusal rows show it is created even when the server then refuses.
        QVERIFY(!app.preferences.contains("deviceId"));
        AppHarness::dialog()->press("OK");
        // Pressing OK leaves no dialog open.
        QVERIFY(openAppDialogs().isEmpty());
    }

    // A real sign-in: blanks trimmed, the session stored, the library replaces the screen.
    void signInStoresSession() {
        AppHarness app;
        // The list kept for offline use from an earlier sign-in goes with a new one.
        QTemporaryDir data;
        // The cache path is redirected into a temporary directory, and a list with one document,
        // id "earlier", is saved there first.
        LibraryCache::setPath(data.filePath("library_cache.json"));
        QVERIFY(LibraryCache::save(LibraryCache::path(), {Document::fromJson(QJsonObject{{"id", "earlier"}})}));
        const Screen s = open(app);
        // Both the address and the password carry blanks. The sign-in succeeding shows that both
        // were trimmed before sending.
        fill(s, "  " + _server->email() + " ", _server->password() + "  ");
        QTest::mouseClick(s.button, Qt::LeftButton);
        QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
        QVERIFY(openAppDialogs().isEmpty());

        const QList<QJsonObject> sent = _server->requests("login");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("status").toInt(), 200);
        const QString deviceId = app.preferences.value("deviceId").toString();
        // The device id must be a version 4 UUID in lower case: the third group begins with 4 and
        // the fourth group with 8, 9, a or b.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(deviceId)
                    .hasMatch());
        QCOMPARE(sent[0].value("device_id").toString(), deviceId);
        QCOMPARE(sentField(sent[0], "username"), _server->email());
        // The server records secrets masked, so only the mask can be compared.
        QCOMPARE(sentField(sent[0], "password"), "***");

        const auto token = app.get("token");
        const auto refresh = app.get("refresh_token");
        QVERIFY(token && !token->isEmpty());
        QVERIFY(refresh && !refresh->isEmpty());
        // Stores the server's lifetime of 3600 as sent.
        QCOMPARE(app.preferences.value("expires_in").toLongLong(), 3600);
        // The earlier cache file has been removed by the new sign-in. The path is then reset so
        // later tests use the default.
        QVERIFY(!QFile::exists(LibraryCache::path()));
        LibraryCache::setPath({});
        // No console line may contain the access token, the refresh token or the password.
        for (const QString& line : app.console) {
            QVERIFY2(!line.contains(*token) && !line.contains(*refresh), qPrintable(line));
            QVERIFY2(!line.contains(_server->password()), qPrintable(line));
        }
    }

    // From sign-in into the real library, which lists the account's documents with the stored token.
    void signInOpensLibrary() {
        AppHarness app;
        app.start([] { return new LoginPage(); }, true);
        const Screen s = screen(app);
        fill(s, _server->email(), _server->password());
        // Enter in the password field submits the form.
        QTest::keyClick(s.password, Qt::Key_Return);
        QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
        QCOMPARE(app.page()->objectName(), "DocumentListPage");
        QTRY_VERIFY(!_server->requests("documents").isEmpty());
        // The library's first request for documents already carries the token that was just
        // stored.
        QCOMPARE(_server->requests("documents").first().value("token_state").toString(), "valid");
    }

    // What the answer to a successful status carries decides what is stored.
    void successAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("dialogText");  // "" = none; a prefix when it ends with "…"
        QTest::addColumn<QString>("token");       // expected "token" afterwards; "<none>" = absent
        QTest::addColumn<QString>("refresh");     // expected "refresh_token" afterwards
        QTest::addColumn<qlonglong>("expiresIn"); // -1 = absent
        // A refresh token the sign-in did not give (perhaps another account's) must not renew this session.
        QTest::newRow("no refresh token removes the stored one")
            << QByteArray(R"({"access_token":"acc-1"})") << "/documentList" << "" << "acc-1" << "<none>"
            << qlonglong(-1);
        // When all three fields are present, all three are stored as given.
        QTest::newRow("everything") << QByteArray(R"({"access_token":"acc-2","refresh_token":"ref-2","expires_in":90})")
                                    << "/documentList" << "" << "acc-2" << "ref-2" << qlonglong(90);
        QTest::newRow("null refresh token") << QByteArray(R"({"access_token":"acc-3","refresh_token":null})")
                                            << "/documentList" << "" << "acc-3" << "<none>" << qlonglong(-1);
        // A success status without an access token is treated as a server error. The old refresh
        // token stays and no token is stored.
        QTest::newRow("no access token")
            << QByteArray(R"({"refresh_token":"ref-4"})") << ""
            << "Internal server error. Please try again later. If the problem persists, contact support."
            << "<none>" << "old-refresh" << qlonglong(-1);
        QTest::newRow("null access token")
            << QByteArray(R"({"access_token":null})") << ""
            << "Internal server error. Please try again later. If the problem persists, contact support."
            << "<none>" << "old-refresh" << qlonglong(-1);
        // A malformed answer stores nothing at all, not half a session.
        QTest::newRow("expires_in not an integer")
            << QByteArray(R"({"access_token":"acc-5","refresh_token":"ref-5","expires_in":"soon"})") << ""
            << "Errore di rete: …" << "<none>" << "old-refresh" << qlonglong(-1);
        // A body that is not JSON, like the malformed lifetime above, gives the network-error
        // prefix and stores nothing.
        QTest::newRow("not JSON") << QByteArray("<html>ok</html>") << "" << "Errore di rete: …" << "<none>"
                                  << "old-refresh" << qlonglong(-1);
    }
    void successAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QString, route);
        QFETCH(QString, dialogText);
        QFETCH(QString, token);
        QFETCH(QString, refresh);
        QFETCH(qlonglong, expiresIn);
        // The login answer becomes status 200 with the row's body.
        _server->replaceBody("login", 200, "application/json", body);
        AppHarness app;
        // A refresh token stored beforehand shows whether the answer replaces it, removes it or
        // leaves it.
        app.set("refresh_token", "old-refresh");
        const Screen s = open(app);
        fill(s, _server->email(), _server->password());
        QTest::mouseClick(s.button, Qt::LeftButton);
        if (route.isEmpty()) {
            QTRY_VERIFY(AppHarness::dialog());
            QCOMPARE(AppHarness::dialog()->title(), "Error");
            // A prefix match is used when the expected text ends in the ellipsis character, code
            // 0x2026. chopped(1) drops it, so "Errore di rete: …" checks that the text starts with
            // "Errore di rete: ".
            if (dialogText.endsWith(QChar(0x2026)))
                QVERIFY2(AppHarness::dialog()->text().startsWith(dialogText.chopped(1)),
                         qPrintable(AppHarness::dialog()->text()));
            else
                QCOMPARE(AppHarness::dialog()->text(), dialogText);
            // After an error, the same sign-in page stays in place and its button works again.
            QTRY_VERIFY(!s.page->isLoading());
            QVERIFY(s.button->isPressable());
            QCOMPARE(app.page(), s.page);
        } else {
            QTRY_COMPARE(app.routeNames(), QStringList{route});
        }
        QCOMPARE(app.get("token"), token == "<none>" ? std::nullopt : std::optional<QString>(token));
        QCOMPARE(app.get("refresh_token"), refresh == "<none>" ? std::nullopt : std::optional<QString>(refresh));
        QCOMPARE(app.preferences.contains("expires_in"), expiresIn >= 0);
        // Activity records made from now on belong to the account that signed in (a digest, not the address).
        QCOMPARE(app.get("account"), route.isEmpty() ? std::nullopt : std::optional<QString>(accountKey(_server->email())));
        // The stored lifetime is only compared when the row expects one.
        if (expiresIn >= 0) QCOMPARE(app.preferences.value("expires_in").toLongLong(), expiresIn);
    }

    // Refusals from the real server and crafted bodies: the dialog each one gets.
    void refusals_data() {
        QTest::addColumn<QString>("setup"); // "wrong password", "locked", "devices" or "body"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        // Shared by the wrong-password row and the crafted 400 row, which must give the same
        // dialog.
        const QString invalidText = "The username or password you entered is incorrect. Please try again.\nIf "
                                    "you've forgotten your login details, you can reset your password here.";
        const QString lockedText = "For your security, your account has been locked after several unsuccessful "
                                   "sign-in attempts.\nPlease contact me at " +
                                   supportEmail() + ", and I'll be happy to unlock it for you.";
        const QStringList ok{"OK"};
        // Rows that use the real server ignore the status and body columns, which are 0 and empty
        // there.
        QTest::newRow("wrong password") << "wrong password" << 0 << QByteArray() << "Incorrect Username or Password"
                                        << invalidText << QStringList{"Cancel", "Reset Password"};
        QTest::newRow("account locked") << "locked" << 0 << QByteArray() << "Account Locked" << lockedText
                                        << QStringList{"Cancel", "Email Brevant"};
        QTest::newRow("too many devices (server's own message)")
            << "devices" << 0 << QByteArray() << "Error"
            << "This account is already in use on the maximum number of devices.\nPlease sign out on another "
               "device or contact support."
            << ok;
        // The server's message is split at sentence ends onto lines, so "One. Two. Three." becomes
        // "One.\nTwo.\nThree.".
        QTest::newRow("too many devices, three sentences")
            << "body" << 403
            << QByteArray(R"({"reason":"too_many_devices","message":"One. Two. Three."})") << "Error"
            << "One.\nTwo.\nThree." << ok;
        // A message that is not text falls back to the generic dialog.
        QTest::newRow("too many devices, message a number")
            << "body" << 403 << QByteArray(R"({"reason":"too_many_devices","message":42})") << "Error" << kGeneric
            << ok;
        QTest::newRow("too many devices, no message")
            << "body" << 403 << QByteArray(R"({"reason":"too_many_devices"})") << "Error" << kGeneric << ok;
        // An unknown reason gets the generic dialog even when it comes with a readable message.
        QTest::newRow("unknown reason") << "body" << 403
                                        << QByteArray(R"({"reason":"maintenance","message":"Back soon. Sorry."})")
                                        << "Error" << kGeneric << ok;
        QTest::newRow("reason not a text") << "body" << 401 << QByteArray(R"({"reason":7})") << "Error" << kGeneric
                                           << ok;
        QTest::newRow("HTML error page") << "body" << 502
                                         << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>")
                                         << "Error" << kGeneric << ok;
        QTest::newRow("JSON list") << "body" << 500 << QByteArray(R"(["invalid_credentials"])") << "Error"
                                   << kGeneric << ok;
        QTest::newRow("empty body") << "body" << 500 << QByteArray() << "Error" << kGeneric << ok;
        // Statuses Qt reports with codes of its own that look like transfer failures.
        QTest::newRow("400 with a reason")
            << "body" << 400 << QByteArray(R"({"reason":"invalid_credentials","message":"No."})")
            << "Incorrect Username or Password" << invalidText << QStringList{"Cancel", "Reset Password"};
        QTest::newRow("400 too many devices")
            << "body" << 400 << QByteArray(R"({"reason":"too_many_devices","message":"One. Two."})") << "Error"
            << "One.\nTwo." << ok;
        // A status without a reason field also gets the generic dialog.
        QTest::newRow("418 without a reason") << "body" << 418 << QByteArray(R"({"error":"teapot"})") << "Error"
                                              << kGeneric << ok;
    }
    void refusals() {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);

        QString password = _server->password();
        // Only the wrong-password row changes what is typed; every other row signs in with the
        // right password.
        if (setup == "wrong password") password = "not-the-password";
        if (setup == "locked") {
            // The reference account locks after three failures.
            for (int i = 0; i < 3; ++i) _server->signIn("other-device", _server->email(), "wrong");
        }
        // Two other devices have already signed in, so this third one receives the server's own
        // too-many-devices refusal.
        if (setup == "devices") {
            _server->signIn("device-a");
            _server->signIn("device-b");
        }
        // Crafted rows replace the server's login answer with the row's status and body.
        if (setup == "body") _server->replaceBody("login", status, "application/json", body);

        AppHarness app;
        // A token stored beforehand must still be there after the refusal.
        app.set("token", "kept-token");
        const Screen s = open(app);
        fill(s, _server->email(), password);
        QTest::mouseClick(s.button, Qt::LeftButton);
        QTRY_VERIFY(AppHarness::dialog());
        AppDialog* d = AppHarness::dialog();
        QCOMPARE(d->title(), title);
        QCOMPARE(d->text(), text);
        QCOMPARE(d->buttonTexts(), buttons);
        QTRY_VERIFY(!s.page->isLoading());
        QVERIFY(s.button->isPressable());
        // Nothing stored on a refusal; the typed texts stay for correction.
        QCOMPARE(app.get("token"), std::optional<QString>("kept-token"));
        QCOMPARE(s.email->text(), _server->email());
        QCOMPARE(s.password->text(), password);
        // The device id exists even though the sign-in failed, and is the one sent.
        const QString deviceId = app.preferences.value("deviceId").toString();
        QVERIFY(!deviceId.isEmpty());
        // The last login request is this screen's one; earlier requests came from the setup above.
        QCOMPARE(sentField(_server->requests("login").constLast(), "device_id"), deviceId);
        // The first button is Cancel or OK. Pressing it closes the dialog without asking to open
        // any link.
        QVERIFY(d->press(buttons.first()));
        QVERIFY(openAppDialogs().isEmpty());
        QVERIFY(app.launcher.asked.isEmpty());
    }

    // A second attempt sends the same device id.
    void deviceIdReused() {
        AppHarness app;
        const Screen s = open(app);
        fill(s, _server->email(), "wrong");
        QTest::mouseClick(s.button, Qt::LeftButton);
        QTRY_VERIFY(AppHarness::dialog());
        // Cancel closes the dialog, and the same page is then used for the second attempt.
        AppHarness::dialog()->press("Cancel");
        QTRY_VERIFY(!s.page->isLoading());
        fill(s, _server->email(), _server->password());
        QTest::mouseClick(s.button, Qt::LeftButton);
        QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
        const QList<QJsonObject> sent = _server->requests("login");
        QCOMPARE(sent.size(), 2);
        // Both requests carry the same device id, and it is the one that was stored.
        QCOMPARE(sentField(sent[0], "device_id"), sentField(sent[1], "device_id"));
        QCOMPARE(sentField(sent[1], "device_id"), app.preferences.value("deviceId").toString());
    }

    // No answer at all: "Errore di rete: " and the failure's text; the button works again.
    void networkFailure_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("server stopped") << "stop";
    }
    void networkFailure() {
        QFETCH(QString, fault);
        AppHarness app;
        const Screen s = open(app);
        // Either only the login connection is dropped, or the whole server is stopped.
        if (fault == "drop") _server->drop("login");
        if (fault == "stop") _server->stop();
        fill(s, _server->email(), _server->password());
        QTest::mouseClick(s.button, Qt::LeftButton);
        // Up to 15 seconds are allowed for the failure to surface.
        QTRY_VERIFY_WITH_TIMEOUT(AppHarness::dialog(), 15000);
        QCOMPARE(AppHarness::dialog()->title(), "Error");
        const QString text = AppHarness::dialog()->text();
        // The prefix is 16 characters long, so more than 20 means at least 5 characters of failure
        // text follow it.
        QVERIFY2(text.startsWith("Errore di rete: ") && text.size() > 20, qPrintable(text));
        QVERIFY2(!text.contains(_server->password()), qPrintable(text));
        QTRY_VERIFY(!s.page->isLoading());
        QVERIFY(s.button->isPressable());
        QVERIFY(!app.get("token"));
        // A stopped server is started again before the retry.
        if (fault == "stop") {
            QVERIFY2(test::startForApi(*_server), qPrintable(_server->errorText()));
        }
        // Usable again: the next press signs in.
        _server->clearFaults();
        // The dialog is closed first, so the next click reaches the button.
        AppHarness::dialog()->press("OK");
        QTest::mouseClick(s.button, Qt::LeftButton);
        QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
    }

    // While the request runs the button is busy, stays navy and ignores presses and Enter.
    void busyWhileSigningIn() {
        // A 600 ms delay keeps the request running while the presses below are made.
        _server->delay("login", 600);
        AppHarness app;
        const Screen s = open(app);
        fill(s, _server->email(), "wrong");
        QTest::mouseClick(s.button, Qt::LeftButton);
        QTRY_VERIFY(s.button->isLoading());
        QVERIFY(s.page->isLoading());
        QVERIFY(!s.button->isPressable());
        // The busy colour is compared exactly, as an ARGB value.
        QCOMPARE(s.button->currentBackground(), QColor::fromRgba(0xFF1D2A61));
        // The click and the Enter press while busy must both be ignored: only one request and one
        // dialog result.
        QTest::mouseClick(s.button, Qt::LeftButton);
        QTest::keyClick(s.password, Qt::Key_Return);
        QTRY_VERIFY(AppHarness::dialog());
        QTRY_VERIFY(!s.button->isLoading());
        QCOMPARE(_server->count("login"), 1);
        QCOMPARE(openAppDialogs().size(), 1);
    }

    // Enter submits from either field; from the e-mail it moves on to the password,
    // from the password it leaves the field.
    void enterKey_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("in the e-mail field") << "email";
        QTest::newRow("in the password field") << "password";
    }
    void enterKey() {
        QFETCH(QString, field);
        AppHarness app;
        const Screen s = open(app);
        // The window is activated so that setFocus actually gives the field the focus.
        app.root->activateWindow();
        // An invalid address makes Enter end in the local error, whichever field it comes from.
        fill(s, "not-an-address", "pw");
        OutlinedField* f = field == "email" ? s.email : s.password;
        f->setFocus();
        QTRY_VERIFY(f->hasFocus());
        QTest::keyClick(f, Qt::Key_Return);
        QTRY_VERIFY(AppHarness::dialog());
        QCOMPARE(AppHarness::dialog()->text(), "Please enter a valid email address.");
        if (field == "email") {
            // From the e-mail field, the focus has moved to the password field or at least left
            // the e-mail field.
            QVERIFY(s.password->hasFocus() || QApplication::focusWidget() != s.email);
        } else {
            QVERIFY(!s.password->hasFocus());
        }
    }

    void eyeButtonShowsPassword() {
        AppHarness app;
        const Screen s = open(app);
        auto* eye = s.page->findChild<QToolButton*>("eyeButton");
        QVERIFY(eye);
        s.password->setText("hunter2");
        QCOMPARE(s.password->echoMode(), QLineEdit::Password);
        QVERIFY(s.page->obscurePassword());
        // The icon is drawn at 22 pixels so it can be compared with the icon after the click.
        const QImage hidden = eye->icon().pixmap(22).toImage();
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(s.password->echoMode(), QLineEdit::Normal);
        QVERIFY(eye->icon().pixmap(22).toImage() != hidden);
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(s.password->echoMode(), QLineEdit::Password);
        // Switching the echo mode twice leaves the typed text unchanged.
        QCOMPARE(s.password->text(), "hunter2");
    }

    // The lost-password page and the support mail, from the screen and the dialogs.
    void links_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<QUrl>("url");
        // The shop address from the build configuration is the base of the lost-password link.
        const QString shop = QString::fromUtf8(build::kShopWebUrl);
        const QUrl lost(shop + "/my-account/lost-password/");
        const QUrl mail("mailto:" + supportEmail());
        QTest::newRow("reset link") << "link" << true << lost;
        QTest::newRow("reset link, no browser") << "link" << false << lost;
        QTest::newRow("invalid-credentials dialog") << "invalid" << true << lost;
        QTest::newRow("account-locked dialog") << "locked" << true << mail;
        // canOpen false means the launcher refuses to open the link, although it still records the
        // request.
        QTest::newRow("account-locked dialog, no mail program") << "locked" << false << mail;
    }
    void links() {
        QFETCH(QString, from);
        QFETCH(bool, canOpen);
        QFETCH(QUrl, url);
        AppHarness app;
        // The launcher is told whether opening will succeed, before the page exists.
        app.launcher.canOpen = canOpen;
        const Screen s = open(app);
        if (from == "link") {
            auto* link = s.page->findChild<QLabel*>("resetPasswordLink");
            QVERIFY(link);
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
            QTest::mouseClick(link, Qt::LeftButton);
        } else {
            // A 403 status with the locked reason, or a 401 with the invalid-credentials reason.
            // The press then picks that dialog's link button.
            _server->replaceBody("login", from == "locked" ? 403 : 401, "application/json",
                                 from == "locked" ? R"({"reason":"account_locked"})" : R"({"reason":"invalid_credentials"})");
            fill(s, _server->email(), "x");
            QTest::mouseClick(s.button, Qt::LeftButton);
            QTRY_VERIFY(AppHarness::dialog());
            QVERIFY(AppHarness::dialog()->press(from == "locked" ? "Email Brevant" : "Reset Password"));
            QVERIFY(openAppDialogs().isEmpty());
        }
        // Every link is requested once; it is launched only when the launcher can open it.
        QCOMPARE(app.launcher.asked, QList<QUrl>{url});
        QCOMPARE(app.launcher.launched, canOpen ? QList<QUrl>{url} : QList<QUrl>{});
        // A link that cannot be opened shows the user nothing; the console says why.
        QVERIFY(openAppDialogs().isEmpty());
        // The console line is compared exactly and appears only when the link could not be opened.
        QCOMPARE(app.console.contains("Exception: Could not launch " + url.toString()), !canOpen);
    }

    void resetLinkHover() {
        AppHarness app;
        const Screen s = open(app);
        auto* link = s.page->findChild<QLabel*>("resetPasswordLink");
        QVERIFY(!link->font().underline());
        // Enter and Leave events are sent straight to the label, with no real mouse involved.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(link, &enter);
        QVERIFY(s.page->isHoveringReset());
        QVERIFY(link->font().underline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QVERIFY(!link->font().underline());
    }

    // The layout's fixed sizes and the footer at the bottom.
    void layout() {
        AppHarness app;
        const Screen s = open(app);
        QTRY_VERIFY(s.page->isVisible());
        // Fixed sizes: a 328 by 188 logo and 350-pixel fields. The button's label is shown in
        // capitals.
        QCOMPARE(s.page->findChild<QLabel*>("loginLogo")->size(), QSize(328, 188));
        QCOMPARE(s.email->width(), 350);
        QCOMPARE(s.password->width(), 350);
        QCOMPARE(s.button->label(), "Login");
        QCOMPARE(s.button->displayedText(), "LOGIN");
        auto* footer = s.page->findChild<AppFooter*>("appFooter");
        QVERIFY(footer);
        // The footer's bottom edge, mapped into the page, sits exactly on the page's bottom edge.
        QCOMPARE(footer->mapTo(s.page, QPoint(0, footer->height())).y(), s.page->height());
        // Still usable in a low window: the form scrolls instead of being squeezed.
        app.root->resize(900, 360);
        QTRY_VERIFY(s.page->findChild<QScrollArea*>("loginScroll")->verticalScrollBar()->maximum() > 0);
        QCOMPARE(s.email->width(), 350);
    }

    // Where no secret store answers, the sign-in screen says so before the customer signs in (the session will
    // not be kept); where one answers it says nothing. A process of its own whose D-Bus session address leads
    // nowhere stands for a desktop without a Secret Service; this process's own bus is left as it is.
    void secretStoreNotice_data() {
        QTest::addColumn<bool>("storeMissing");
        QTest::newRow("keyring answers") << false;
        QTest::newRow("no secret service") << true;
    }
    void secretStoreNotice() {
        // In the child process, this function returns at once; only the function run for the child
        // does the work there.
        if (qEnvironmentVariableIsSet("VL_LOGIN_CHILD")) return;
        QFETCH(bool, storeMissing);
        if (!storeMissing) {
            AppHarness app;
            const Screen s = open(app);
            QVERIFY(s.page->secretStoreNotice());
            // Gives the store half a second to answer before its state and the hidden notice are
            // checked.
            QTest::qWait(500);
            QVERIFY(!app.session().secretsInMemoryOnly());
            QVERIFY(!s.page->secretStoreNotice()->isVisible());
            return;
        }
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VL_LOGIN_CHILD", "1");
        // The bus address points to a path inside an empty temporary directory, where nothing
        // listens.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test binary with only the child's function, output merged into one
        // channel.
        child.start(QCoreApplication::applicationFilePath(), {"secretStoreNoticeWithoutSecretService"});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitCode() == 0, qPrintable(out));
        // Besides the exit code, the output must name that function as passed.
        QVERIFY2(out.contains("PASS   : TestSigninLogin::secretStoreNoticeWithoutSecretService()"), qPrintable(out));
    }
    void secretStoreNoticeWithoutSecretService() {
        if (!qEnvironmentVariableIsSet("VL_LOGIN_CHILD")) return; // runs only inside the test above
        AppHarness app;
        const Screen s = open(app);
        QLabel* notice = s.page->secretStoreNotice();
        // Up to 30 seconds are allowed for the missing store to be noticed.
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 30000);
        QVERIFY(app.session().secretsInMemoryOnly());
        QCOMPARE(notice->text(), SessionStore::unavailableMessage());
        QVERIFY(notice->text().contains("will not be remembered"));
        // Readable in the form, above the footer.
        auto* scroll = s.page->findChild<QScrollArea*>("loginScroll");
        // The form is scrolled to the notice, which must then lie wholly inside the viewport and
        // be at least 300 pixels wide.
        scroll->ensureWidgetVisible(notice);
        const QRect shown(notice->mapTo(scroll->viewport(), QPoint(0, 0)), notice->size());
        QVERIFY(scroll->viewport()->rect().contains(shown));
        QVERIFY(notice->width() >= 300);
    }
};

// QTEST_MAIN also accepts a function name on the command line, which is how the child process
// above runs only its own function.
QTEST_MAIN(TestSigninLogin)
#include "test_signin_login.moc"
