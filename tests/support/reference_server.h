#pragma once
// ReferenceServer: runs build/bin/vellmora-reference-server over TLS on a free
// loopback port for one test, with its own CA, data folder and fault switches.
//
//   vl::test::ReferenceServer server;                  // minimal library (two small PDFs)
//   QVERIFY2(server.start(), qPrintable(server.errorText()));
//   QNetworkRequest req(QUrl(server.baseUrl() + "/wp-json/api/documents"));
//   req.setSslConfiguration(server.sslConfiguration()); // trusts the test CA, verification stays on
//   auto session = server.signIn("device-1");          // tokens for the account in accounts.json
//   server.force401(3);                                // next three authorised requests get 401
//   QCOMPARE(server.count("refresh"), 1);
//
// Data folder (dataDir()): accounts.json, config.json, documents.json, the PDF
// files and thumbnails; the server appends each activity record it accepts to
// activity.jsonl (activityRecords()). Change files before start(), or call
// reload() afterwards. The minimal library holds:
//   account   email() / password(), lock after 3 failures, device limit 2, sees all documents
//   config    access tokens live 3600 s, download addresses 300 s, latest 1.0.3, minimum 1.0.0
//   documents id 12 "Shirt Pattern" (1 page Letter, 12.pdf, thumbnail 12.png) and
//             id 17 "Skirt Pattern" (3 pages A4, 17.pdf), updated_at "2024-05-01 10:00:00"
// Library::Sample runs vellmora-sample-documents instead (the demo library).
//
// Endpoint names used by counters, faults and requests(): "login", "refresh",
// "documents", "document" (details of one), "logs", "download", "media"
// (thumbnails); "*" in a fault matches every endpoint.
//
// Faults (each for `count` requests, -1 until reset()/clearFaults()):
//   failWith(endpoint, status)       answer that status with {"reason":"injected_fault"}
//   failWithRetryAfter(endpoint, status, "2")   the same with a Retry-After header
//   replaceBody(endpoint, status, contentType, bytes)   answer exactly these bytes
//   delay(endpoint, ms)              wait before answering (a slow renewal: delay("refresh", 500))
//   truncate(endpoint, bytes)        announce the full Content-Length, send `bytes` (-1: half), close
//   drop(endpoint)                   close the connection without any answer (Qt resends such a
//                                    request up to twice: keep count -1 and clearFaults() afterwards)
//   force401(n)                      next n authorised requests answered 401 whatever their token
//   expireAccessTokens()             every access token issued so far counts as expired (401)
//   setVersions(latest, minimum)     what the renewal answer announces
//   setConfig({...})                 any of latest_app_version, minimum_app_version_allowed,
//                                    access_token_lifetime, download_url_lifetime (seconds; 0 expires at once)
// requests() lists what the server received, oldest first: endpoint, method, path, content_type,
// status, token_state ("valid", "expired", "unknown", "missing", "malformed", "forced"),
// token_serial (which issued access token was used: 1, 2, ...), issued_token_serial (login and
// renewal), device_id, the body of login/renewal (password and refresh token shown as "***") and
// of activity records, with their "idempotency_key" and "repeat" (true when the server had stored
// that identity already and did not store the record again). Tokens themselves are never returned.
//
// Control calls are synchronous and do not run the Qt event loop, so they never
// resume the code under test halfway.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vl::test {

class ReferenceServer {
public:
  enum class Library { Minimal, Sample };

  explicit ReferenceServer(Library library = Library::Minimal);
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  // Creates the certificates and starts the server; false with errorText() on failure.
  // A server started again after stop() listens on the same address (a restart, as
  // the application sees it); tokens it issued before are forgotten, activity.jsonl stays.
  bool start();
  void stop();
  QString errorText() const { return _error; }
  // Before start(): the sessions it issues survive a restart (--keep-sessions), as the demo's do.
  void setKeepSessions(bool keep) { _keepSessions = keep; }

  QString baseUrl() const { return _baseUrl; } // "https://127.0.0.1:<port>"
  QString dataDir() const;
  QString caCertificatePath() const;
  QList<QSslCertificate> caCertificates() const;
  QSslConfiguration sslConfiguration() const; // the default configuration plus the test CA

  // The first account of accounts.json.
  QString email() const;
  QString password() const;

  // Writes a file of the data folder (JSON compact); call reload() when running.
  void writeJson(const QString& relativePath, const QJsonObject& object) const;
  void writeFile(const QString& relativePath, const QByteArray& bytes) const;
  // A small valid vector PDF with `pages` pages of the given size in points.
  static QByteArray makePdf(int pages, double widthPt = 612, double heightPt = 792,
                            const QString& label = QStringLiteral("Test"));

  struct Session {
    QString accessToken;
    QString refreshToken;
    int status = 0; // of the sign-in answer
    QJsonObject answer;
  };
  // Signs in directly (no application code involved); default e-mail and password from accounts.json.
  Session signIn(const QString& deviceId, const QString& email = {}, const QString& password = {});

  // Control endpoint.
  QJsonObject counters();
  int count(const QString& endpoint);
  QList<QJsonObject> requests(const QString& endpoint = {});
  void reset();
  void reload();
  void clearFaults();
  void failWith(const QString& endpoint, int status, int count = -1);
  // The same with a "Retry-After" header (seconds or an HTTP date, sent as given).
  void failWithRetryAfter(const QString& endpoint, int status, const QString& retryAfter, int count = -1);
  void replaceBody(const QString& endpoint, int status, const QByteArray& contentType, const QByteArray& body,
                   int count = -1);
  void delay(const QString& endpoint, int ms, int count = -1);
  void truncate(const QString& endpoint, qint64 bytes = -1, int count = -1);
  void drop(const QString& endpoint, int count = -1);
  void force401(int count);
  void expireAccessTokens();
  void setVersions(const QString& latest, const QString& minimum);
  QJsonObject setConfig(const QJsonObject& values);

  // Activity records the server accepted, in order (activity.jsonl).
  QStringList activityLines() const;
  QList<QJsonObject> activityRecords() const;

  // Raw control call: GET when body is empty and post is false. Returns the answer object;
  // records a failure through QTest when the call fails.
  QJsonObject control(const QString& path, const QJsonObject& body = {}, bool post = true);

private:
  bool makeCertificates();
  void writeMinimalLibrary() const;

  Library _library;
  QTemporaryDir _dir;
  std::unique_ptr<QProcess> _process;
  QString _baseUrl;
  QString _host;
  int _port = 0;
  QString _error;
  bool _keepSessions = false;
};

} // namespace vl::test
