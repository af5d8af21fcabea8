// ApiService against the real reference server over TLS: wire format, status
// rules, the single-flight renewal, the redirect to sign-in, untrusted
// certificates, answers of the wrong shape and transfer faults.
#include "core/common/console.h"
#include "core/common/navigation.h"
#include "core/common/preferences.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "support/api_session.h"
#include "support/recording_navigator.h"
#include "support/reference_server.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

using namespace vl;
using vl::test::detailsOf12;
using vl::test::listDocuments;
using vl::test::RecordingNavigator;
using vl::test::ReferenceServer;

namespace {


// A fixed device id, so the server's recorded requests can be compared against it exactly.
const QString kDevice = QStringLiteral("5d0c3f9e-2b1a-4c7d-9e8f-0a1b2c3d4e5f");

} // namespace

// Each test gets a fresh ApiSession from init, and store points into it until cleanup. Console
// lines are collected for the whole run.
class TestApiService : public QObject {
    Q_OBJECT

    ReferenceServer server;
    std::unique_ptr<test::ApiSession> api;
    SessionStore* store = nullptr;
    QStringList console;

    // Unlike a fatal helper, this returns the outcome itself, so a test can compare failure texts.
    template <typename T>
    test::Outcome<T> run(QCoro::Task<T> task) {
        return test::run(std::move(task), 20000);
    }
    std::optional<QString> stored(const QString& key) { return api->stored(key); }
    // Signs in the way the sign-in screen does and stores the session.
    ReferenceServer::Session signIn() { return api->signIn(kDevice); }
    // The server's recorded requests for one endpoint, each a JSON object with fields such as
    // body, path, token_state and token_serial.
    QList<QJsonObject> requestsTo(const QString& endpoint) { return server.requests(endpoint); }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        setConsoleSink([this](const QString& line) { console << line; });
    }
    // Resets the server's faults and records and builds a new session so no token carries over.
    // With no navigator installed, only tests that set one see redirects.
    void init() {
        server.reset();
        api = std::make_unique<test::ApiSession>(server);
        store = &api->store();
        navigationStackKey() = nullptr;
        console.clear();
    }
    void cleanup() {
        store = nullptr;
        api.reset();
        // No renewal may still be running or pending after any test, so renewal state cannot leak
        // into the next one.
        QVERIFY(!ApiService::_refreshInProgress && !ApiService::_pendingRefresh);
    }

    // Bodies go out compact, fields in order, every request with the JSON content type.
    void wireFormat() {
        const auto login = run(ApiService::login(server.email(), server.password(), kDevice));
        QVERIFY(login.value);
        QCOMPARE(login.value->statusCode, 200);
        QVERIFY(login.value->jsonObject().value("access_token").isString());
        // Compares the exact text, so field order and the absence of spaces both matter. The
        // password appears as *** in the recording.
        QCOMPARE(requestsTo("login").first().value("body").toString(),
                 QString("{\"username\":\"%1\",\"password\":\"***\",\"device_id\":\"%2\"}")
                     .arg(server.email(), kDevice));

        const auto refused = run(ApiService::login(server.email(), "wrong", kDevice));
        QVERIFY(refused.value); // a refusal is an answer, not a failure
        QCOMPARE(refused.value->statusCode, 401);
        QCOMPARE(refused.value->jsonObject().value("reason").toString(), QString("invalid_credentials"));

        // Arguments in order: app version, device id, language, os text and refresh token.
        const auto renewal =
            run(ApiService::refreshToken("1.0.3", kDevice, "en", "linux Test", login.value->jsonObject()
                                                                                    .value("refresh_token")
                                                                                    .toString()));
        QVERIFY(renewal.value);
        QCOMPARE(renewal.value->statusCode, 200);
        QCOMPARE(requestsTo("refresh").first().value("body").toString(),
                 QString("{\"refresh_token\":\"***\",\"os\":\"linux Test\",\"app_version\":\"1.0.3\","
                         "\"language\":\"en\",\"device_id\":\"%1\"}")
                     .arg(kDevice));
        // The os text and device id are not secrets and may appear on the console.
        QVERIFY(console.join('\n').contains("linux Test") && console.join('\n').contains(kDevice));

        signIn();
        QVERIFY(run(ApiService::getDocuments()).value);
        // All recorded requests carry the JSON content type, the GET for documents included.
        for (const QJsonObject& r : server.requests())
            QCOMPARE(r.value("content_type").toString(), QString("application/json"));
        // "valid" means the token stored by signIn was attached to the request.
        QCOMPARE(requestsTo("documents").first().value("token_state").toString(), QString("valid"));
    }

    void documentsDetailsAndActivity() {
        signIn();
        const auto docs = run(ApiService::getDocuments());
        QVERIFY2(docs.value, qPrintable(docs.failure.value_or("")));
        QCOMPARE(docs.value->size(), 2);
        QCOMPARE(docs.value->at(0).id, QString("12"));
        QCOMPARE(docs.value->at(0).title, QString("Shirt Pattern"));
        QCOMPARE(docs.value->at(1).id, QString("17"));
        QVERIFY(docs.value->at(1).sizeBytes > 0);

        const auto details = run(ApiService::getDocumentDetails("17"));
        QVERIFY(details.value);
        QCOMPARE(details.value->id, QString("17"));
        QVERIFY(details.value->downloadUrl.startsWith(server.baseUrl()));
        // The expiry is parsed as UTC and must still lie ahead when read.
        QVERIFY(details.value->validUntil && details.value->validUntil->timeSpec() == Qt::UTC);
        QVERIFY(*details.value->validUntil > QDateTime::currentDateTimeUtc());

        const auto missing = run(ApiService::getDocumentDetails("999"));
        // A 404 for one document fails with the status in the message.
        QCOMPARE(missing.failure, std::optional<QString>("Exception: Error retrieving document: 404"));

        QVERIFY(run(ApiService::logAction("OPEN", "17")).value);
        // The detail fields are passed in this order. The expected line below shows they are
        // written in that order, with 8.0 kept as 8.0 and the non-ASCII printer name as UTF-8.
        QVERIFY(run(ApiService::logAction("PRINT_SINGLE", "unknown",
                                          JsonFields{{"printer", "Büro 2"}, {"paper_size", "A4"}, {"width", 8.0},
                                                     {"height", 10.5}, {"landscape", false}, {"copies", 1}}))
                    .value);
        const QStringList lines = server.activityLines();
        QCOMPARE(lines.size(), 2);
        // The timestamp has milliseconds, optional further microsecond digits and a Z, and an
        // action without details sends an empty object.
        static const QRegularExpression open(
            R"(^\{"action":"OPEN","document_id":"17","timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z","details":\{\}\}$)");
        QVERIFY2(open.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).endsWith(QString::fromUtf8(
                     R"("details":{"printer":"Büro 2","paper_size":"A4","width":8.0,"height":10.5,"landscape":false,"copies":1}})")),
                 qPrintable(lines.at(1)));
    }

    // Every id reaches the server as one path segment, exactly as it was listed:
    // nothing becomes a dot segment, another route, a query or a fragment.
    void idsTravelAsOnePathSegment() {
        // Ids with slashes, encoded dots, query and fragment characters, percent signs, plus,
        // spaces, non-ASCII and backslashes, each of which could change the route if sent
        // unescaped.
        const QStringList ids{"a/b",      "%2e%2e",   "..%2f..", "a?b=c",  "x#y",         "with space",
                              "50%",      "%41",      "a+b",     "..x",    "~user",       QString::fromUtf8("Ärmel-é€"),
                              "a\\b", "12/../17"};
        // The original list is kept so it can be restored at the end for the tests that follow.
        QFile original(server.dataDir() + "/documents.json");
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray saved = original.readAll();
        original.close();
        QJsonArray list = QJsonDocument::fromJson(saved).object().value("documents").toArray();
        // Every extra id points at an existing file, so its details request can succeed.
        for (const QString& id : ids)
            list.append(QJsonObject{{"id", id}, {"title", "T " + id}, {"updated_at", "2024-05-01 10:00:00"},
                                    {"file", "12.pdf"}});
        server.writeJson("documents.json", QJsonObject{{"documents", list}});
        // The server rereads the file, so the new ids can be looked up.
        server.reload();
        signIn();
        for (const QString& id : ids) {
            const auto details = run(ApiService::getDocumentDetails(id));
            QVERIFY2(details.value, qPrintable(id + ": " + details.failure.value_or("timeout")));
            QCOMPARE(details.value->id, id);
            const QJsonObject received = requestsTo("document").constLast();
            QCOMPARE(received.value("document_id").toString(), id);
            // The server sees the path as the prefix followed by the id unchanged: no character
            // was lost and no other route was hit.
            QCOMPARE(received.value("path").toString(), "/wp-json/api/documents/" + id);
            QCOMPARE(received.value("token_state").toString(), QString("valid"));
        }
        // Names that cannot be one segment never leave with the token.
        const int before = server.counters().value("total").toInt();
        for (const QString& id : {QString(), QString("."), QString("..")})
            QCOMPARE(run(ApiService::getDocumentDetails(id)).failure,
                     std::optional<QString>("Exception: Invalid document identifier"));
        QCOMPARE(server.counters().value("total").toInt(), before);
        server.writeFile("documents.json", saved);
        server.reload();
    }

    // Columns: endpoint, forced status and expected failure. For logging, only 200 and 201 count
    // as success, while 204 fails.
    void statusRules_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure"); // empty: success
        QTest::newRow("log 201") << "logs" << 201 << "";
        QTest::newRow("log 200") << "logs" << 200 << "";
        QTest::newRow("log 204") << "logs" << 204 << "Exception: Error logging action: 204";
        QTest::newRow("log 500") << "logs" << 500 << "Exception: Error logging action: 500";
        QTest::newRow("list 500") << "documents" << 500 << "Exception: Error retrieving documents: 500";
        QTest::newRow("list 403") << "documents" << 403 << "Exception: Error retrieving documents: 403";
        QTest::newRow("details 500") << "document" << 500 << "Exception: Error retrieving document: 500";
        // Qt gives these statuses error codes that look like transfer failures.
        QTest::newRow("list 400") << "documents" << 400 << "Exception: Error retrieving documents: 400";
        QTest::newRow("details 400") << "document" << 400 << "Exception: Error retrieving document: 400";
        QTest::newRow("log 400") << "logs" << 400 << "Exception: Error logging action: 400";
        QTest::newRow("list 418") << "documents" << 418 << "Exception: Error retrieving documents: 418";
        QTest::newRow("list 407") << "documents" << 407 << "Exception: Error retrieving documents: 407";
    }
    void statusRules() {
        QFETCH(QString, endpoint);
        QFETCH(int, status);
        QFETCH(QString, failure);
        signIn();
        // A 204 answer gets an empty body, the others "{}", so only the status decides the result.
        server.replaceBody(endpoint, status, "application/json", status == 204 ? "" : "{}", 1);
        test::Outcome<void> out;
        // The three endpoints each reduce to a void outcome through the helpers, so one comparison
        // covers them all.
        if (endpoint == "logs") out = run(ApiService::logAction("DOWNLOAD", "12"));
        else if (endpoint == "documents") out = run(listDocuments());
        else out = run(detailsOf12());
        if (failure.isEmpty()) {
            QVERIFY2(out.value, qPrintable(out.failure.value_or("timeout")));
        } else {
            QCOMPARE(out.failure, std::optional<QString>(failure));
        }
        // Status failures clear nothing.
        QVERIFY(stored("token").has_value());
        QCOMPARE(server.count("refresh"), 0);
    }

    // An absent key and an empty token are both treated as no token.
    void noTokenSendsNothing_data() {
        QTest::addColumn<bool>("emptyToken");
        QTest::newRow("absent") << false;
        QTest::newRow("empty text") << true;
    }
    void noTokenSendsNothing() {
        QFETCH(bool, emptyToken);
        // A refresh token is stored to show that even then no renewal is tried and nothing is
        // sent.
        run(store->setString("refresh_token", "r"));
        if (emptyToken) run(store->setString("token", ""));
        const int before = server.counters().value("total").toInt();
        const auto list = run(listDocuments());
        const auto log = run(ApiService::logAction("OPEN", "1"));
        for (const auto& o : {list, log})
            QCOMPARE(o.failure, std::optional<QString>("Exception: Token not found. Please login."));
        // Neither call reached the server: the total counter did not move.
        QCOMPARE(server.counters().value("total").toInt(), before);
        QCOMPARE(stored("refresh_token"), std::optional<QString>("r")); // nothing cleared
    }

    // Several requests meet 401 while one slow renewal runs: one renewal, and
    // each request is sent once more, with the new token.
    void concurrent401sShareOneRenewal() {
        signIn();
        server.expireAccessTokens();
        // The slow renewal keeps the first one in flight while the other requests meet their 401s.
        server.delay("refresh", 600);
        // watch starts the tasks without waiting, so all four run at the same time.
        auto a = test::watch(ApiService::getDocuments());
        auto b = test::watch(ApiService::getDocuments());
        auto c = test::watch(ApiService::getDocumentDetails("12"));
        auto d = test::watch(ApiService::logAction("OPEN", "12"));
        QVERIFY(test::waitFor(a) && test::waitFor(b) && test::waitFor(c) && test::waitFor(d));
        QVERIFY2(a->value && b->value && c->value && d->value,
                 qPrintable(a->failure.value_or(b->failure.value_or(c->failure.value_or(d->failure.value_or(""))))));
        QCOMPARE(a->value->size(), 2);

        QCOMPARE(server.count("refresh"), 1);
        const int renewedSerial = requestsTo("refresh").first().value("issued_token_serial").toInt();
        QList<QJsonObject> authorised = requestsTo("documents") + requestsTo("document") + requestsTo("logs");
        // 8 = four first attempts with the expired token plus four repeats with the renewed one.
        QCOMPARE(authorised.size(), 8);
        int expired = 0, renewed = 0;
        for (const QJsonObject& r : authorised) {
            if (r.value("token_state").toString() == "expired") ++expired;
            if (r.value("token_state").toString() == "valid" && r.value("token_serial").toInt() == renewedSerial)
                ++renewed;
        }
        QCOMPARE(expired, 4);
        QCOMPARE(renewed, 4);
        QVERIFY(stored("token").has_value());
        // One activity line: the first attempt of the log call was refused with 401, and only its
        // repeat was recorded.
        QCOMPARE(server.activityLines().size(), 1);
    }

    // The renewal is refused: session cleared, sign-in shown with nothing
    // behind it, and the call fails with its own message.
    void refusedRenewalRedirectsToLogin_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("renewal answered 401") << "unknown refresh token";
        QTest::newRow("renewal answered 400") << "spent refresh token";
        QTest::newRow("renewal answered 403") << "forbidden";
        QTest::newRow("no refresh token stored") << "no refresh token";
    }
    void refusedRenewalRedirectsToLogin() {
        QFETCH(QString, how);
        signIn();
        RecordingNavigator nav;
        navigationStackKey() = &nav;
        server.expireAccessTokens();
        // One setup per case: a token the server never issued, a 400 invalid_grant answer, a
        // forced 403, or no refresh token at all.
        if (how == "unknown refresh token") run(store->setString("refresh_token", "not-a-refresh-token"));
        if (how == "spent refresh token")
            server.replaceBody("refresh", 400, "application/json", R"({"error":"invalid_grant"})");
        if (how == "forbidden") server.failWith("refresh", 403);
        if (how == "no refresh token") run(store->remove("refresh_token"));

        const auto out = run(listDocuments());
        // The call fails with its own 401 message rather than the renewal's.
        QCOMPARE(out.failure, std::optional<QString>("Exception: Error retrieving documents: 401"));
        // The redirect may come after the call has returned, hence the retrying compare. removeAll
        // leaves the sign-in screen alone on the stack.
        QTRY_COMPARE(nav.calls, QStringList{"removeAll /login"});
        QCOMPARE(nav.stack, QStringList{"/login"});
        QVERIFY(!nav.canPop());
        QCOMPARE(stored("token"), std::nullopt);
        QCOMPARE(stored("refresh_token"), std::nullopt);
        // The device id survives the cleared session.
        QCOMPARE(stored("deviceId"), std::optional<QString>(kDevice));
        // With no refresh token stored, no renewal request is sent at all.
        if (how == "no refresh token") QCOMPARE(server.count("refresh"), 0);
        else QCOMPARE(server.count("refresh"), 1);
        // The navigator key is cleared before nav goes out of scope.
        server.clearFaults();
        navigationStackKey() = nullptr;
    }

    // A renewal that gets no usable answer says nothing about the session: both tokens
    // stay, nothing is shown, and the call fails with its own message.
    void renewalWithoutUsableAnswerKeepsTheSession_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("renewal answered 500") << "server error";
        QTest::newRow("renewal answered 503") << "503";
        QTest::newRow("renewal answered 408") << "408";
        QTest::newRow("renewal answered 425") << "425";
        QTest::newRow("renewal answered 429") << "429";
        QTest::newRow("renewal answer not JSON") << "not json";
        QTest::newRow("access_token not text") << "number token";
        QTest::newRow("server unreachable during renewal") << "drop";
    }
    void renewalWithoutUsableAnswerKeepsTheSession() {
        QFETCH(QString, how);
        const auto session = signIn();
        RecordingNavigator nav;
        navigationStackKey() = &nav;
        server.expireAccessTokens();
        if (how == "server error") server.failWith("refresh", 500);
        else if (how == "not json") server.replaceBody("refresh", 200, "text/html", "<html>maintenance</html>");
        else if (how == "number token") server.replaceBody("refresh", 200, "application/json", "{\"access_token\":42}");
        else if (how == "drop") server.drop("refresh");
        else server.failWith("refresh", how.toInt());

        const auto out = run(listDocuments());
        QCOMPARE(out.failure, std::optional<QString>("Exception: Error retrieving documents: 401"));
        // No navigation at all: the user is not sent to sign-in.
        QCOMPARE(nav.calls, QStringList{});
        QCOMPARE(stored("token"), std::optional<QString>(session.accessToken));
        QCOMPARE(stored("refresh_token"), std::optional<QString>(session.refreshToken));
        if (how == "drop") QVERIFY(server.count("refresh") >= 1); // Qt resends a dropped request
        else QCOMPARE(server.count("refresh"), 1);
        // The failed renewal is reported on the console.
        QVERIFY(console.join('\n').contains("Error during auto-refresh: "));
        server.clearFaults();
        // The next call renews and goes through.
        QVERIFY(run(listDocuments()).value);
        navigationStackKey() = nullptr;
    }

    // Before the first screen exists: no navigator, nothing shown, language "en".
    void refusedRenewalWithoutScreens() {
        // No navigator is installed: the refusal still clears the session, and the renewal is sent
        // with the language "en".
        signIn();
        server.expireAccessTokens();
        run(store->setString("refresh_token", "not-a-refresh-token"));
        const auto out = run(ApiService::logAction("OPEN", "12"));
        QCOMPARE(out.failure, std::optional<QString>("Exception: Error logging action: 401"));
        // The clearing may happen after the failure has returned, hence the retrying check.
        QTRY_VERIFY(!stored("token").has_value());
        QCOMPARE(requestsTo("refresh").first().value("language").toString(), QString("en"));
    }

    void languageOfTheScreens() {
        signIn();
        RecordingNavigator nav;
        navigationStackKey() = &nav;
        // The renewal takes its language from the default locale: Norwegian Bokmål gives "nb".
        QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
        server.expireAccessTokens();
        QVERIFY(run(ApiService::getDocuments()).value);
        // The default locale is reset at once so later tests are not sent in Norwegian.
        QLocale::setDefault(QLocale::c());
        navigationStackKey() = nullptr;
        const QJsonObject r = requestsTo("refresh").first();
        QCOMPARE(r.value("language").toString(), QString("nb"));
        QVERIFY2(r.value("os").toString().startsWith("linux "), qPrintable(r.value("os").toString()));
        QCOMPARE(r.value("app_version").toString(), ApiService::_getAppVersion());
        QCOMPARE(r.value("device_id").toString(), kDevice);
    }

    // The repeated request meets 401 again: no second renewal, its answer is the result.
    void repeated401IsNotRenewedAgain() {
        signIn();
        RecordingNavigator nav;
        navigationStackKey() = &nav;
        // The first two documents requests are answered 401, so the repeat after the renewal meets
        // 401 too.
        server.force401(2);
        const auto out = run(listDocuments());
        QCOMPARE(out.failure, std::optional<QString>("Exception: Error retrieving documents: 401"));
        QCOMPARE(server.count("refresh"), 1);
        // Two documents requests: the original and one repeat, with no further renewal.
        QCOMPARE(server.count("documents"), 2);
        QVERIFY(stored("token").has_value()); // the renewal worked: nothing cleared
        QVERIFY(nav.calls.isEmpty());
        navigationStackKey() = nullptr;
    }

    // A 401 after the renewal has finished starts a new one.
    void laterExpiryRenewsAgain() {
        signIn();
        server.expireAccessTokens();
        QVERIFY(run(ApiService::getDocuments()).value);
        server.expireAccessTokens();
        QVERIFY(run(ApiService::getDocuments()).value);
        // Each expiry after a finished renewal starts its own, giving 2.
        QCOMPARE(server.count("refresh"), 2);
    }

    void untrustedCertificateIsRefused() {
        signIn();
        // With an empty list only the system's CAs are trusted, and the test server's certificate
        // is not among them.
        ApiService::setServerConfig(server.baseUrl(), {}); // the system's CAs only
        const auto login = run(ApiService::login(server.email(), server.password(), kDevice));
        QVERIFY(login.failure);
        QVERIFY2(login.failure->contains("SSL", Qt::CaseInsensitive), qPrintable(*login.failure));
        const auto list = run(listDocuments());
        QVERIFY(list.failure);
        // Only the sign-in from the start of the test reached the server. The failed handshakes
        // never arrived.
        QCOMPARE(server.counters().value("total").toInt(), 1); // only the test's own sign-in
        QVERIFY(stored("token").has_value());                  // a network failure clears nothing

        // A name the certificate was not issued for is refused too.
        ApiService::setServerConfig(QString(server.baseUrl()).replace("127.0.0.1", "localhost.localdomain"),
                                    server.caCertificates());
        QVERIFY(run(ApiService::login(server.email(), server.password(), kDevice)).failure);
    }

    // The expected text is matched as a prefix (startsWith below), so failure texts may carry more
    // detail after it.
    void wrongShapes_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "n documents" or the failure text
        QTest::newRow("documents not a list") << "documents" << "application/json" << QByteArray(R"({"documents":{"a":1}})")
                                              << "Exception: Unexpected answer from the server: \"documents\" is not a list";
        QTest::newRow("entry not an object") << "documents" << "application/json" << QByteArray(R"({"documents":[1,2]})")
                                             << "Exception: Unexpected answer from the server: an entry of \"documents\" is not an object";
        QTest::newRow("html body") << "documents" << "text/html" << QByteArray("<html>oops</html>")
                                   << "Exception: The server's answer is not valid JSON";
        QTest::newRow("empty body") << "documents" << "application/json" << QByteArray("")
                                    << "Exception: The server's answer is not valid JSON";
        QTest::newRow("top-level list") << "documents" << "application/json" << QByteArray("[]")
                                        << "Exception: The server's answer is not a JSON object";
        // An absent or null list is an empty list, not a failure.
        QTest::newRow("documents absent") << "documents" << "application/json" << QByteArray("{}") << "0 documents";
        QTest::newRow("documents null") << "documents" << "application/json" << QByteArray(R"({"documents":null})")
                                        << "0 documents";
        // Odd field types are tolerated: both entries are kept, with defaults where types do not
        // fit.
        QTest::newRow("odd field types") << "documents" << "application/json"
                                         << QByteArray(R"({"documents":[{"id":7,"title":null,"size_bytes":"12x"},{}]})")
                                         << "2 documents";
        QTest::newRow("details not JSON") << "document" << "text/plain" << QByteArray("Service Unavailable")
                                          << "Exception: The server's answer is not valid JSON";
        // The numeric id 12 is read as "12", and the other fields fall back to defaults, which the
        // check below requires.
        QTest::newRow("details odd types") << "document" << "application/json"
                                           << QByteArray(R"({"id":12,"download_url":null,"valid_until":5,"size_bytes":1.5})")
                                           << "details 12";
        // The list is read entry by entry: separators inside texts, nesting, other
        // members and spaces; any fault anywhere is still the whole answer's fault.
        QTest::newRow("separators inside texts")
            << "documents" << "application/json"
            << QByteArray(" { \"total\" : 2 , \"documents\" : [ {\"id\":\"a}]\",\"title\":\"Say \\\"hi\\\", [x] {y} \\\\\",\"extra\":{\"n\":[1,{\"m\":\"]\"}]}} , {\"id\":\"b\",\"title\":\"B\"} ] , \"next\" : null } ")
            << "2 documents: Say \"hi\", [x] {y} \\";
        QTest::newRow("broken entry") << "documents" << "application/json"
                                      << QByteArray(R"({"documents":[{"id":"a"},{"id":}]})")
                                      << "Exception: The server's answer is not valid JSON";
        QTest::newRow("trailing comma") << "documents" << "application/json"
                                        << QByteArray(R"({"documents":[{"id":"a"},]})")
                                        << "Exception: The server's answer is not valid JSON";
        QTest::newRow("broken other member") << "documents" << "application/json"
                                             << QByteArray(R"({"documents":[{"id":"a"}],"x":tru})")
                                             << "Exception: The server's answer is not valid JSON";
        QTest::newRow("text after the object") << "documents" << "application/json"
                                               << QByteArray(R"({"documents":[{"id":"a"}]} x)")
                                               << "Exception: The server's answer is not valid JSON";
        // The byte 0xfc is decoded by the declared charset as ü.
        QTest::newRow("latin-1 charset") << "documents" << "application/json; charset=ISO-8859-1"
                                         << QByteArray("{\"documents\":[{\"id\":\"1\",\"title\":\"Kleid f\xfcr Sommer\"}]}")
                                         << "1 documents: Kleid für Sommer";
    }
    void wrongShapes() {
        QFETCH(QString, endpoint);
        QFETCH(QString, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        signIn();
        server.replaceBody(endpoint, 200, contentType.toUtf8(), body, 1);
        QString got;
        if (endpoint == "documents") {
            const auto out = run(ApiService::getDocuments());
            if (out.value) {
                got = QString("%1 documents").arg(out.value->size());
                // The first title is appended so decoding and escape handling are checked, not
                // just the count.
                if (!out.value->isEmpty() && !out.value->first().title.isEmpty()) got += ": " + out.value->first().title;
            } else {
                got = out.failure.value_or("timeout");
            }
        } else {
            const auto out = run(ApiService::getDocumentDetails("12"));
            got = out.value ? "details " + out.value->id : out.failure.value_or("timeout");
            if (out.value) QVERIFY(!out.value->validUntil && out.value->sizeBytes == 0 && out.value->downloadUrl.isEmpty());
        }
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    }

    // A large list is read from its last entry to its first, its bytes given
    // back as it goes (several megabytes here, so several pieces go before the
    // first entry is read). The records are exactly those of the whole answer
    // parsed at once, in order; a broken entry anywhere gives exactly the
    // whole answer's first fault.
    void largeListReadInPieces_data() {
        QTest::addColumn<QString>("broken"); // where an entry is broken: "", "first", "middle", "last"
        QTest::newRow("whole list") << "";
        QTest::newRow("first entry broken") << "first";
        QTest::newRow("middle entry broken") << "middle";
        QTest::newRow("last entry broken") << "last";
        QTest::newRow("two entries broken") << "first+last";
    }
    void largeListReadInPieces() {
        QFETCH(QString, broken);
        // 15000 entries of several hundred bytes each make a body over 4 MiB, which the check
        // below asserts.
        constexpr int kEntries = 15000;
        QList<QByteArray> entries;
        for (int i = 0; i < kEntries; ++i) {
            // Texts with escapes, non-ASCII and separators, numbers of every form, nesting.
            QByteArray e = "{\"id\":\"" + QByteArray::number(i) + "\",\"title\":\"Kleid f\xc3\xbcr \\\"Sommer\\\" ["
                           + QByteArray::number((i * 7919) % kEntries) + "], {x}\",\"created_at\":\"2024-01-01\","
                           "\"updated_at\":\"2024-05-01 10:" + QByteArray::number(i % 60) + "\",\"size_bytes\":"
                           + (i % 3 == 0 ? QByteArray::number(1000 + i) : QByteArray(i % 3 == 1 ? "\"12x\"" : "2048.0"))
                           + ",\"description\":\"" + QByteArray(200 + i % 50, 'a' + i % 26) + "\\n\\u00e9\","
                           "\"image_url\":" + (i % 2 ? QByteArray("null") : "\"https://x.test/" + QByteArray::number(i) + ".png\"")
                           + ",\"extra\":{\"n\":[1,{\"m\":\"]\"}]}}";
            entries.append(e);
        }
        // Replaces the created_at value with a lone '}', making that entry invalid JSON.
        const auto breakEntry = [&](int i) { entries[i].replace("\"created_at\":\"2024-01-01\"", "\"created_at\":}"); };
        if (broken.contains("first")) breakEntry(0);
        if (broken.contains("middle")) breakEntry(kEntries / 2);
        if (broken.contains("last")) breakEntry(kEntries - 1);
        const QByteArray body = "{\"total\":" + QByteArray::number(kEntries) + ",\"documents\":[" + entries.join(",\n") + "]}";
        QVERIFY(body.size() > 4 * 1024 * 1024);

        signIn();
        // With a charset the test server sends the bytes as they are (it would
        // otherwise compress several megabytes for seconds).
        server.replaceBody("documents", 200, "application/json; charset=utf-8", body, 1);
        const auto out = run(ApiService::getDocuments());
        QJsonParseError err{};
        // Parsing the whole body at once gives the reference: either the expected records, or the
        // error text and offset the piecewise reader must reproduce exactly.
        const QJsonDocument whole = QJsonDocument::fromJson(body, &err);
        if (broken.isEmpty()) {
            QVERIFY2(out.value, qPrintable(out.failure.value_or("timeout")));
            QList<Document> expected;
            for (const QJsonValue& v : whole.object().value("documents").toArray()) expected.append(Document::fromJson(v.toObject()));
            QCOMPARE(out.value->size(), kEntries);
            // The records must equal the whole-body parse, in the same order.
            QVERIFY(*out.value == expected);
        } else {
            QVERIFY(!out.value);
            QVERIFY(err.error != QJsonParseError::NoError);
            // With two broken entries, only the first fault's text and offset may appear.
            QCOMPARE(out.failure.value_or("timeout"), QString("Exception: The server's answer is not valid JSON (%1 at offset %2)")
                                                          .arg(err.errorString())
                                                          .arg(err.offset));
        }
    }

    // Transfer faults are failures, never a short list presented as the whole.
    void transferFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("truncated body") << "truncate";
        QTest::newRow("dropped connection") << "drop";
        QTest::newRow("server gone") << "stop";
        QTest::newRow("refusal cut short") << "truncate refusal";
    }
    void transferFaults() {
        QFETCH(QString, fault);
        signIn();
        if (fault == "truncate") server.truncate("documents", 10);
        if (fault == "drop") server.drop("documents");
        // Nothing listens on port 1, so the connection itself fails.
        if (fault == "stop") ApiService::setServerConfig("https://127.0.0.1:1", server.caCertificates());
        if (fault == "truncate refusal") {
            // A status arrived, but the answer is incomplete: still a transfer failure.
            server.truncate("document", 5);
            const auto details = run(ApiService::getDocumentDetails("999"));
            QVERIFY(details.failure && !details.failure->contains("404"));
            server.clearFaults();
            return;
        }
        const auto out = run(ApiService::getDocuments());
        QVERIFY(out.failure);
        QVERIFY(!out.value);
        // A transfer failure clears nothing: the token stays.
        QVERIFY(stored("token").has_value());
        server.clearFaults();
    }
};

QTEST_GUILESS_MAIN(TestApiService)
#include "test_api_service.moc"
