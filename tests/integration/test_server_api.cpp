// The reference server over real TLS, driven with QNetworkAccessManager the way
// the application talks to it: sign-in refusals, locking, the device limit,
// renewal bound to a device, token expiry, signed downloads and fault switches.

#include "support/reference_server.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using vl::test::ReferenceServer;

namespace {

// Drives the reference server over TLS through a Qt network manager and checks its answers for
// sign-in, account locking, the device limit, token renewal and expiry, document listing, signed
// downloads, activity records and injected faults. Client wraps each request in a local event
// loop, so every call blocks and returns a Reply holding status, network error, body and two raw
// headers. The TestServerApi fixture starts one server for the whole run and resets its state
// before each test through init. It also uses server-side helpers such as signIn, requests and
// counters to see what the server recorded. Some tests rewrite files in the server's data
// directory and write them back afterwards, and later tests rely on that.
struct Reply {
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  qint64 contentLength = -1;
  QByteArray contentType;
  // Invalid JSON or a non-object body yields an empty object, so value() lookups on error pages
  // give empty strings or zero instead of throwing.
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Each helper call is synchronous and waits for the reply, and one QNetworkAccessManager serves
// every request of the run.
class Client {
public:
  explicit Client(ReferenceServer& server) : _server(server) {}

  // A path is appended to the server's base URL, while a full https address such as a download URL
  // is used as given. An empty contentType omits the Content-Type header, and an empty token omits
  // Authorization.
  Reply send(const QByteArray& method, const QString& pathOrUrl, const QByteArray& body = {},
             const QString& token = {}, const QByteArray& contentType = "application/json") {
    const QUrl url(pathOrUrl.startsWith("https://") ? pathOrUrl : _server.baseUrl() + pathOrUrl);
    QNetworkRequest req(url);
    // Every request takes its TLS settings from the server object rather than from the manager's
    // defaults.
    req.setSslConfiguration(_server.sslConfiguration());
    if (!contentType.isEmpty()) req.setRawHeader("Content-Type", contentType);
    if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // sendCustomRequest lets this one helper issue POST and GET alike with any body.
    QNetworkReply* reply = _nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Nothing here sets a timeout, so the wait lasts until Qt reports finished, which also happens
    // on network errors.
    loop.exec();
    Reply r;
    // The status stays 0 when no HTTP response arrived at all, as with the dropped connection in
    // faultSwitches.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    r.body = reply->readAll();
    r.contentType = reply->rawHeader("Content-Type");
    bool ok = false;
    // The length is taken from the announced header, not from the body, so a truncated transfer
    // can be told apart from a short file.
    r.contentLength = reply->rawHeader("Content-Length").toLongLong(&ok);
    if (!ok) r.contentLength = -1;
    // The reply is released through the event loop rather than deleted directly.
    reply->deleteLater();
    return r;
  }

  Reply login(const QString& email, const QString& password, const QString& device) {
    return send("POST", "/wp-json/api/login",
                QJsonDocument(QJsonObject{{"username", email}, {"password", password}, {"device_id", device}})
                    .toJson(QJsonDocument::Compact));
  }

  // The fixed os, app_version and language values go along with device_id, and
  // refreshBoundToDevice checks that the server recorded the os value.
  Reply refresh(const QString& refreshToken, const QString& device) {
    return send("POST", "/wp-json/api/token/refresh",
                QJsonDocument(QJsonObject{{"refresh_token", refreshToken},
                                          {"os", "linux Debian 12"},
                                          {"app_version", "1.0.3"},
                                          {"language", "en"},
                                          {"device_id", device}})
                    .toJson(QJsonDocument::Compact));
  }

  // Both GET helpers pass an empty content type, so these requests carry no Content-Type header.
  Reply documents(const QString& token) { return send("GET", "/wp-json/api/documents", {}, token, {}); }
  Reply details(const QString& token, const QString& id) {
    return send("GET", "/wp-json/api/documents/" + id, {}, token, {});
  }
  // Download addresses are fetched without the session's authorisation.
  Reply download(const QString& url) { return send("GET", url, {}, {}, {}); }

private:
  // Client holds only a reference, so it must be destroyed before the server. cleanupTestCase
  // keeps that order.
  ReferenceServer& _server;
  QNetworkAccessManager _nam;
};

// The open result is ignored, so a file that cannot be opened yields an empty array.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

} // namespace

class TestServerApi : public QObject {
  Q_OBJECT

  std::unique_ptr<ReferenceServer> _server;
  // This is built only after the server has started, because Client binds to *_server.
  std::unique_ptr<Client> _client;

private slots:
  void initTestCase() {
    _server = std::make_unique<ReferenceServer>();
    // A failed start aborts the whole run and shows the server's own error text.
    QVERIFY2(_server->start(), qPrintable(_server->errorText()));
    _client = std::make_unique<Client>(*_server);
  }

  // QTest calls this before every test function and every data row, so failure counts, known
  // devices, tokens, faults and counters never carry over between cases.
  void init() { _server->reset(); }

  // An empty email or password in a row is replaced by the real credential in signInRefusals. For
  // example, "wrong password" sends the real e-mail with "wrong", and "form body" sends valid
  // credentials that are refused only because of the content type.
  void signInRefusals_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << "" << "wrong" << "d1" << QByteArray("application/json") << 401
                                    << "invalid_credentials";
    QTest::newRow("unknown e-mail") << "nobody@vellmora.test" << "" << "d1" << QByteArray("application/json")
                                    << 401 << "invalid_credentials";
    // This row has valid credentials but an empty device_id, and the server must answer 400
    // invalid_request rather than 401.
    QTest::newRow("no device id") << "" << "" << "" << QByteArray("application/json") << 400 << "invalid_request";
    QTest::newRow("form body") << "" << "" << "d1" << QByteArray("application/x-www-form-urlencoded") << 400
                               << "invalid_request";
  }

  void signInRefusals() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, device);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    QFETCH(QString, reason);
    const QByteArray body = QJsonDocument(QJsonObject{{"username", email.isEmpty() ? _server->email() : email},
                                                      {"password", password.isEmpty() ? _server->password() : password},
                                                      {"device_id", device}})
                                .toJson(QJsonDocument::Compact);
    // send is called directly instead of login because login always uses the JSON content type.
    const Reply r = _client->send("POST", "/wp-json/api/login", body, {}, contentType);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json().value("reason").toString(), reason);
    // Each refusal must carry a readable message and no access token.
    QVERIFY(!r.json().value("message").toString().isEmpty());
    QVERIFY(!r.json().contains("access_token"));
  }

  void signInSucceedsWithTokens() {
    // The e-mail is upper-cased yet accepted, so the server must match addresses
    // case-insensitively.
    const Reply r = _client->login(_server->email().toUpper(), _server->password(), "d1");
    QCOMPARE(r.status, 200);
    QVERIFY(r.contentType.startsWith("application/json"));
    // Both tokens must be at least 32 characters long.
    QVERIFY(r.json().value("access_token").toString().size() >= 32);
    QVERIFY(r.json().value("refresh_token").toString().size() >= 32);
    QCOMPARE(r.json().value("expires_in").toInt(), 3600);
    // The fresh access token must work at once on a protected endpoint.
    QCOMPARE(_client->documents(r.json().value("access_token").toString()).status, 200);
  }

  // Lock after three failures: the third failure already answers account_locked,
  // and from then on even the right password is refused until a reset.
  void accountLocksAfterFailures() {
    const QString email = _server->email();
    QCOMPARE(_client->login(email, "bad1", "d1").json().value("reason").toString(), "invalid_credentials");
    QCOMPARE(_client->login(email, "bad2", "d1").json().value("reason").toString(), "invalid_credentials");
    // The failure count reaches three here, and the answer changes from 401 to 403 on this
    // request, not on the next one.
    const Reply third = _client->login(email, "bad3", "d1");
    QCOMPARE(third.status, 403);
    QCOMPARE(third.json().value("reason").toString(), "account_locked");
    const Reply right = _client->login(email, _server->password(), "d1");
    QCOMPARE(right.json().value("reason").toString(), "account_locked");
    QVERIFY(!right.json().contains("access_token"));
    // Only a reset unlocks the account, and the same correct login then succeeds.
    _server->reset();
    QCOMPARE(_client->login(email, _server->password(), "d1").status, 200);
  }

  // A success must clear the failure count. Without that, bad3 would be the third failure in a row
  // and lock the account, and the last login would be refused with 403 instead of returning 200.
  void successResetsFailureCount() {
    const QString email = _server->email();
    _client->login(email, "bad1", "d1");
    _client->login(email, "bad2", "d1");
    QCOMPARE(_client->login(email, _server->password(), "d1").status, 200);
    _client->login(email, "bad3", "d1");
    _client->login(email, "bad4", "d1");
    QCOMPARE(_client->login(email, _server->password(), "d1").status, 200);
  }

  // Device limit 2: known devices keep signing in, a third is refused with a
  // two-sentence message.
  void deviceLimit() {
    const QString email = _server->email(), pw = _server->password();
    QCOMPARE(_client->login(email, pw, "d1").status, 200);
    QCOMPARE(_client->login(email, pw, "d2").status, 200);
    // Signing in again from d1 does not count as a new device, so d3 is the first one over the
    // limit.
    QCOMPARE(_client->login(email, pw, "d1").status, 200);
    const Reply third = _client->login(email, pw, "d3");
    QCOMPARE(third.status, 403);
    QCOMPARE(third.json().value("reason").toString(), "too_many_devices");
    const QString message = third.json().value("message").toString();
    // Exactly one ". " inside plus a final period means two sentences.
    QCOMPARE(message.count(". "), 1);
    QVERIFY(message.endsWith('.'));
  }

  void refreshBoundToDevice() {
    // signIn on the server object obtains tokens without going through the Client, so this test's
    // own requests start after it.
    const auto session = _server->signIn("device-a");
    QCOMPARE(session.status, 200);
    // These version strings are echoed back in the refresh answer and are checked below.
    _server->setVersions("1.2.0", "1.0.1");

    // A valid refresh token presented with a different device_id is refused with 401 and gives no
    // token.
    const Reply other = _client->refresh(session.refreshToken, "device-b");
    QCOMPARE(other.status, 401);
    QVERIFY(!other.json().contains("access_token"));
    QCOMPARE(_client->refresh("not-a-token", "device-a").status, 401);
    // An access token used as a refresh token is refused just like a random string.
    QCOMPARE(_client->refresh(session.accessToken, "device-a").status, 401);

    const Reply ok = _client->refresh(session.refreshToken, "device-a");
    QCOMPARE(ok.status, 200);
    const QString renewed = ok.json().value("access_token").toString();
    QVERIFY(!renewed.isEmpty() && renewed != session.accessToken);
    QCOMPARE(ok.json().value("latest_app_version").toString(), "1.2.0");
    QCOMPARE(ok.json().value("minimum_app_version_allowed").toString(), "1.0.1");
    QCOMPARE(_client->documents(renewed).status, 200);
    // The refresh token stays valid for the next renewal.
    QCOMPARE(_client->refresh(session.refreshToken, "device-a").status, 200);

    // The last recorded refresh is the second renewal. Its stored body must not contain the
    // refresh token, though device_id and os are kept.
    const auto renewal = _server->requests("refresh").last();
    QCOMPARE(renewal.value("device_id").toString(), "device-a");
    QCOMPARE(renewal.value("os").toString(), "linux Debian 12");
    QVERIFY(!renewal.value("body").toString().contains(session.refreshToken));
  }

  void expiredTokensAnswer401_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("expire all issued") << "expire";
    QTest::newRow("zero lifetime") << "lifetime";
    QTest::newRow("unknown token") << "unknown";
  }

  void expiredTokensAnswer401() {
    QFETCH(QString, how);
    // The zero lifetime is set before signIn, so the token is already expired when it is issued.
    if (how == "lifetime") _server->setConfig({{"access_token_lifetime", 0}});
    auto session = _server->signIn("d1");
    QVERIFY(!session.accessToken.isEmpty());
    if (how == "expire") _server->expireAccessTokens();
    // Prefixing "x" turns a real token into one the server never issued.
    if (how == "unknown") session.accessToken = "x" + session.accessToken;

    // Both the list call and the details call are made before the loop checks either result.
    for (const Reply& r : {_client->documents(session.accessToken), _client->details(session.accessToken, "12")}) {
      QCOMPARE(r.status, 401);
      QVERIFY(!r.json().value("reason").toString().isEmpty());
    }
    // Expiry through either route is reported as "expired", and only the altered token is reported
    // as "unknown".
    const QString expectedState = how == "unknown" ? "unknown" : "expired";
    QCOMPARE(_server->requests("documents").last().value("token_state").toString(), expectedState);

    // Renewal gives a token that works again.
    _server->setConfig({{"access_token_lifetime", 3600}});
    // The refresh token outlives the access token. The lifetime is restored first so that the
    // renewed token is not born expired.
    const Reply renewed = _client->refresh(session.refreshToken, "d1");
    QCOMPARE(_client->documents(renewed.json().value("access_token").toString()).status, 200);
  }

  void missingAuthorisation() {
    // An empty token means no Authorization header at all, which the server records as "missing".
    QCOMPARE(_client->documents({}).status, 401);
    QCOMPARE(_client->send("GET", "/wp-json/api/documents/12", {}, {}, {}).status, 401);
    QCOMPARE(_server->requests("documents").last().value("token_state").toString(), "missing");
  }

  void forced401CountsDown() {
    const auto session = _server->signIn("d1");
    // The next two authorised requests are refused whatever token they carry, and the third goes
    // through.
    _server->force401(2);
    QCOMPARE(_client->documents(session.accessToken).status, 401);
    QCOMPARE(_client->details(session.accessToken, "12").status, 401);
    QCOMPARE(_client->documents(session.accessToken).status, 200);
    const auto seen = _server->requests();
    // seen.size() - 3 is the first forced request, since three requests followed force401. Its
    // token_serial matches the serial issued at sign-in, which shows a valid token was refused
    // only because of the switch.
    QCOMPARE(seen.at(seen.size() - 3).value("token_state").toString(), "forced");
    QCOMPARE(seen.at(seen.size() - 3).value("token_serial").toInt(), seen.first().value("issued_token_serial").toInt());
    QCOMPARE(seen.last().value("token_state").toString(), "valid");
  }

  void documentListAndDetails() {
    const auto session = _server->signIn("d1");
    const Reply list = _client->documents(session.accessToken);
    QCOMPARE(list.status, 200);
    const QJsonArray docs = list.json().value("documents").toArray();
    QCOMPARE(docs.size(), 2);
    const QJsonObject first = docs.at(0).toObject();
    QCOMPARE(first.value("id").toInt(), 12);
    QCOMPARE(first.value("title").toString(), "Shirt Pattern");
    QCOMPARE(first.value("updated_at").toString(), "2024-05-01 10:00:00");
    // size_bytes must equal the size of the file on disk, and the raw "file" field must not be
    // exposed.
    QCOMPARE(first.value("size_bytes").toInteger(), QFileInfo(_server->dataDir() + "/12.pdf").size());
    QVERIFY(!first.contains("file"));

    // Thumbnails are served by the server itself, without authorisation.
    const QString image = first.value("image_url").toString();
    // Thumbnails live under /media/ on the same host and need no token.
    QVERIFY2(image.startsWith(_server->baseUrl() + "/media/"), qPrintable(image));
    const Reply png = _client->download(image);
    QCOMPARE(png.status, 200);
    QCOMPARE(png.contentType, QByteArray("image/png"));
    // The body must begin with the PNG file signature.
    QVERIFY(png.body.startsWith("\x89PNG"));

    const Reply details = _client->details(session.accessToken, "17");
    QCOMPARE(details.status, 200);
    const QJsonObject d = details.json();
    QCOMPARE(d.value("id").toInt(), 17);
    QCOMPARE(d.value("mime_type").toString(), "application/pdf");
    QCOMPARE(d.value("file_name").toString(), "17.pdf");
    const QDateTime validUntil = QDateTime::fromString(d.value("valid_until").toString(), Qt::ISODate);
    QVERIFY(validUntil > QDateTime::currentDateTimeUtc());
    // The signed address must still be valid now and expire no more than 301 seconds from now.
    QVERIFY(validUntil <= QDateTime::currentDateTimeUtc().addSecs(301));

    QCOMPARE(_client->details(session.accessToken, "99").status, 404);
    // A path that climbs out of /media must not reach the data files.
    QCOMPARE(_client->download(_server->baseUrl() + "/media/../accounts.json").status, 404);
    // Document files cannot be fetched from /media, only through a signed download address.
    QCOMPARE(_client->download(_server->baseUrl() + "/media/12.pdf").status, 404);
  }

  void accountSeesOnlyItsDocuments() {
    // The first account is limited to document 17 by editing accounts.json. The checks below
    // depend on the reset picking up the rewritten file.
    QJsonObject accounts = QJsonDocument::fromJson(fileBytes(_server->dataDir() + "/accounts.json")).object();
    QJsonArray list = accounts.value("accounts").toArray();
    QJsonObject account = list.at(0).toObject();
    account["documents"] = QJsonArray{17};
    list[0] = account;
    accounts["accounts"] = list;
    _server->writeJson("accounts.json", accounts);
    _server->reset();
    const auto session = _server->signIn("d1");
    const QJsonArray docs = _client->documents(session.accessToken).json().value("documents").toArray();
    QCOMPARE(docs.size(), 1);
    QCOMPARE(docs.at(0).toObject().value("id").toInt(), 17);
    // A document outside the account answers 404 rather than 403.
    QCOMPARE(_client->details(session.accessToken, "12").status, 404);
    // The key is removed again and the file rewritten, so later tests see the account without the
    // restriction.
    account.remove("documents");
    list[0] = account;
    accounts["accounts"] = list;
    _server->writeJson("accounts.json", accounts);
  }

  void signedDownloadAddresses_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::newRow("as given") << "" << 200;
    QTest::newRow("signature altered") << "signature" << 403;
    QTest::newRow("expiry moved") << "expires" << 403;
    QTest::newRow("other document") << "id" << 403;
    QTest::newRow("no signature") << "nosig" << 403;
    // With download_url_lifetime set to 0, the address is already expired when it is handed out.
    QTest::newRow("expired") << "lifetime" << 403;
  }

  void signedDownloadAddresses() {
    QFETCH(QString, change);
    QFETCH(int, status);
    if (change == "lifetime") _server->setConfig({{"download_url_lifetime", 0}});
    const auto session = _server->signIn("d1");
    QUrl url(_client->details(session.accessToken, "12").json().value("download_url").toString());
    QVERIFY(url.isValid());
    QUrlQuery query(url);
    if (change == "signature") {
      QString sig = query.queryItemValue("signature");
      // The first character is flipped between '0' and '1' so it always differs. A leading 'a'
      // becomes '0', and a leading '0' becomes '1'.
      sig[0] = sig[0] == '0' ? '1' : '0';
      query.removeQueryItem("signature");
      query.addQueryItem("signature", sig);
    } else if (change == "expires") {
      // The expiry is pushed one hour later while the old signature is kept, so they no longer
      // match.
      const qint64 later = query.queryItemValue("expires").toLongLong() + 3600;
      query.removeQueryItem("expires");
      query.addQueryItem("expires", QString::number(later));
    } else if (change == "nosig") {
      query.removeQueryItem("signature");
    } else if (change == "id") {
      // The path is pointed at document 17 while the query still carries the signature made for
      // 12.
      url.setPath(url.path().replace("/12", "/17"));
    }
    // removeQueryItem followed by addQueryItem moves the edited item to the end, so the query is
    // written back as a whole.
    url.setQuery(query);
    const Reply r = _client->download(url.toString());
    QCOMPARE(r.status, status);
    if (status == 200) {
      QCOMPARE(r.body, fileBytes(_server->dataDir() + "/12.pdf"));
      // A correct download must announce a Content-Length equal to the bytes received.
      QCOMPARE(r.contentLength, r.body.size());
      QCOMPARE(r.contentType, QByteArray("application/pdf"));
    } else {
      // A refused download must not leak the start of the PDF.
      QVERIFY(!r.body.startsWith("%PDF"));
    }
  }

  // A large file arrives whole with its Content-Length (streamed from disk).
  void largeDownloadStreams() {
    // Chunks are 1 MiB each, and writing 48 of them gives 48 << 20 = 50331648 bytes. chunk[0] is
    // set to the loop index so that no two chunks are identical.
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < chunk.size(); ++i) chunk[i] = char((i * 131) ^ (i >> 9));
    QFile big(_server->dataDir() + "/12.pdf");
    // The original contents are saved and written back right after the download, before any
    // comparison can abort the test and leave the big file in place.
    const QByteArray original = fileBytes(big.fileName());
    QVERIFY(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (int i = 0; i < 48; ++i) {
      chunk[0] = char(i);
      big.write(chunk);
      expected.addData(chunk);
    }
    big.close();
    const auto session = _server->signIn("d1");
    const Reply details = _client->details(session.accessToken, "12");
    // size_bytes must reflect the current file size, not a cached value.
    QCOMPARE(details.json().value("size_bytes").toInteger(), 48 << 20);
    const Reply r = _client->download(details.json().value("download_url").toString());
    _server->writeFile("12.pdf", original);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentLength, qint64(48) << 20);
    QCOMPARE(r.body.size(), 48 << 20);
    QCOMPARE(QCryptographicHash::hash(r.body, QCryptographicHash::Sha256), expected.result());
  }

  void faultSwitches() {
    const auto session = _server->signIn("d1");
    const QString url = _client->details(session.accessToken, "12").json().value("download_url").toString();
    const qint64 size = QFileInfo(_server->dataDir() + "/12.pdf").size();

    // One request to documents answers 500, and the next is normal again.
    _server->failWith("documents", 500, 1);
    QCOMPARE(_client->documents(session.accessToken).status, 500);
    QCOMPARE(_client->documents(session.accessToken).status, 200); // count 1 is used up

    // The replaced body is not UTF-8, and it must arrive byte for byte with its own content type.
    _server->replaceBody("documents", 200, "text/html; charset=ISO-8859-1", "<p>caf\xe9</p>", 1);
    const Reply odd = _client->documents(session.accessToken);
    QCOMPARE(odd.status, 200);
    QCOMPARE(odd.contentType, QByteArray("text/html; charset=ISO-8859-1"));
    QCOMPARE(odd.body, QByteArray("<p>caf\xe9</p>"));

    // The transfer stops after 100 bytes, while the header still announces the full size, so the
    // reply ends in an error.
    _server->truncate("download", 100, 1);
    const Reply cut = _client->download(url);
    QVERIFY(cut.error != QNetworkReply::NoError);
    QCOMPARE(cut.contentLength, size);
    QVERIFY(cut.body.size() <= 100);
    // The count of 1 is spent, so the next download is whole.
    QCOMPARE(_client->download(url).body.size(), size);

    // Qt resends a request whose connection closed before any answer, so a
    // drop meant to reach the caller stays on until cleared.
    _server->drop("logs");
    // The drop stays on until clearFaults, so this request gets no answer even if Qt resends it.
    const Reply dropped = _client->send("POST", "/wp-json/api/logs", R"({"action":"OPEN"})", session.accessToken);
    _server->clearFaults();
    QCOMPARE(dropped.status, 0);
    QVERIFY(dropped.error != QNetworkReply::NoError);
    // A request that was dropped must not leave an activity record.
    QVERIFY(_server->activityLines().isEmpty());

    // With "*" and a count of 1, the next request of any kind fails at the network level.
    _server->truncate("*", -1, 1);
    const Reply half = _client->documents(session.accessToken);
    QVERIFY(half.error != QNetworkReply::NoError);

    _server->delay("refresh", 300, 1);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(_client->refresh(session.refreshToken, "d1").status, 200);
    // The lower bound of 290 ms rather than 300 ms allows for timer granularity.
    QVERIFY(timer.elapsed() >= 290);

    const QJsonObject c = _server->counters();
    // The four documents requests are the 500, the following 200, the replaced body and the one
    // cut by "*".
    QCOMPARE(c.value("documents").toInt(), 4);
    QCOMPARE(c.value("download").toInt(), 2);
    // Qt may resend the dropped request, so only a lower bound holds for logs.
    QVERIFY(c.value("logs").toInt() >= 1);
    QCOMPARE(c.value("refresh").toInt(), 1);
    // The single login is the one made by signIn, since these counters were reset in init.
    QCOMPARE(c.value("login").toInt(), 1);
    _server->reset();
    // After the reset, every counter is back to zero.
    QCOMPARE(_server->count("total"), 0);
  }

  void activityRecordsKeptAsSent() {
    const auto session = _server->signIn("d1");
    // The record has microsecond timestamps, decimal sizes and nested details, so a verbatim
    // comparison shows the server stores the bytes exactly as sent.
    const QByteArray record =
        R"({"action":"PRINT_SINGLE","document_id":"12","timestamp":"2025-03-01T10:00:00.123456Z",)"
        R"("details":{"printer":"Office","paper_size":"A4","width":8.0,"height":10.5,"landscape":false,"copies":2}})";
    const Reply r = _client->send("POST", "/wp-json/api/logs", record, session.accessToken);
    QCOMPARE(r.status, 201);
    QCOMPARE(_server->activityLines(), QStringList{QString::fromUtf8(record)});
    QCOMPARE(_server->activityRecords().first().value("action").toString(), "PRINT_SINGLE");

    // Refused records are not kept.
    QCOMPARE(_client->send("POST", "/wp-json/api/logs", record, {}).status, 401);
    // Invalid JSON and a record without an action are both refused with 400. Together with the
    // request without a token, they must leave only the first record stored.
    QCOMPARE(_client->send("POST", "/wp-json/api/logs", "not json", session.accessToken).status, 400);
    QCOMPARE(_client->send("POST", "/wp-json/api/logs", R"({"document_id":"1"})", session.accessToken).status, 400);
    QCOMPARE(_server->activityLines().size(), 1);
  }

  // Neither the request log of the control endpoint nor the server's own log
  // carries a password, a token or a download signature.
  void secretsStayOutOfLogs() {
    const auto session = _server->signIn("d1");
    _client->refresh(session.refreshToken, "d1");
    const QString url = _client->details(session.accessToken, "12").json().value("download_url").toString();
    _client->download(url);
    const QString signature = QUrlQuery(QUrl(url)).queryItemValue("signature");
    QVERIFY(!signature.isEmpty());

    // The control endpoint's request log and server.log, which sits beside the data directory, are
    // both searched for secrets.
    const QByteArray requests = QJsonDocument(_server->control("/_control/requests", {}, false)).toJson();
    const QByteArray log = fileBytes(_server->dataDir() + "/../server.log");
    // The log must mention the login path, so it is known to be written and the checks for missing
    // secrets mean something.
    QVERIFY(log.contains("/wp-json/api/login"));
    for (const QString& secret : {_server->password(), session.accessToken, session.refreshToken, signature}) {
      QVERIFY(!requests.contains(secret.toUtf8()));
      QVERIFY(!log.contains(secret.toUtf8()));
    }
  }

  void cleanupTestCase() {
    // The client goes first because it refers to the server.
    _client.reset();
    _server.reset();
  }
};

QTEST_MAIN(TestServerApi)
#include "test_server_api.moc"
