/*
 * Runs the reference server program as a child process for one test. It uses TLS with a
 * certificate authority made by the openssl command and talks to the server through cpp-httplib
 * clients. The constructor creates a temporary data folder and, for the minimal library, writes
 * the account, config and document files plus two PDFs built with qpdf. start() creates the
 * certificates once, fills the sample library when asked, launches the server, and learns the
 * address from its first output line. Every fault, counter and request query is a synchronous
 * HTTPS call to a /_control path through control(), which reports failures to QTest.
 */
#include "reference_server.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>

namespace vl::test {

namespace {

QString binDir() {
  // A non-empty VL_BIN_DIR in the environment overrides the compile-time VL_BIN_DIR path.
  const QString fromEnv = qEnvironmentVariable("VL_BIN_DIR");
  return fromEnv.isEmpty() ? QStringLiteral(VL_BIN_DIR) : fromEnv;
}

// Runs a command and waits; returns its error output when it fails.
QString runTool(const QString& program, const QStringList& args, const QString& workDir) {
  // An empty result means success. A two-minute timeout, a crash or a non-zero exit code yields a
  // message, with the program's error output in the last two cases.
  QProcess p;
  p.setWorkingDirectory(workDir);
  p.start(program, args);
  if (!p.waitForFinished(120000)) return program + " did not finish: " + p.errorString();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return program + " failed: " + QString::fromLocal8Bit(p.readAllStandardError());
  return {};
}

std::string number(double v) {
  char buf[32];
  // std::to_chars without a format gives the shortest text that reads back to the same double,
  // with no locale decimal comma; 595.276 stays "595.276".
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

QByteArray randomPassword() {
  // The alphabet leaves out i, l, o, I, O, 0 and 1.
  static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QByteArray out;
  // sizeof minus one keeps the terminating null out of the range, so only letters and digits are
  // drawn. The system generator gives each server a fresh 16-character password.
  for (int i = 0; i < 16; ++i) out += alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))];
  return out;
}

QJsonObject readObject(const QString& path) {
  QFile f(path);
  // An unreadable file gives an empty object, so email() and password() then return empty strings.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// A Sample library is left empty here; start() fills it by running the sample-documents program.
ReferenceServer::ReferenceServer(Library library) : _library(library) {
  QDir(_dir.path()).mkpath("library");
  if (_library == Library::Minimal) writeMinimalLibrary();
}

ReferenceServer::~ReferenceServer() { stop(); }

QString ReferenceServer::dataDir() const { return _dir.filePath("library"); }
QString ReferenceServer::caCertificatePath() const { return _dir.filePath("ca.pem"); }

QList<QSslCertificate> ReferenceServer::caCertificates() const {
  return QSslCertificate::fromPath(caCertificatePath(), QSsl::Pem);
}

QSslConfiguration ReferenceServer::sslConfiguration() const {
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.addCaCertificates(caCertificates());
  return c;
}

QString ReferenceServer::email() const {
  // Rereads accounts.json on every call, so a test that rewrites the file sees its new first
  // account.
  const QJsonArray accounts = readObject(QDir(dataDir()).filePath("accounts.json")).value("accounts").toArray();
  return accounts.isEmpty() ? QString() : accounts.first().toObject().value("email").toString();
}

QString ReferenceServer::password() const {
  const QJsonArray accounts = readObject(QDir(dataDir()).filePath("accounts.json")).value("accounts").toArray();
  return accounts.isEmpty() ? QString() : accounts.first().toObject().value("password").toString();
}

void ReferenceServer::writeFile(const QString& relativePath, const QByteArray& bytes) const {
  const QString path = QDir(dataDir()).filePath(relativePath);
  // Missing parent folders are created. A failed open or a short write stops the test run through
  // qFatal.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

void ReferenceServer::writeJson(const QString& relativePath, const QJsonObject& object) const {
  writeFile(relativePath, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QByteArray ReferenceServer::makePdf(int pages, double widthPt, double heightPt, const QString& label) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper helper(pdf);
  const std::string w = number(widthPt), h = number(heightPt);
  QByteArray safeLabel = label.toLatin1();
  // Backslashes are escaped before parentheses; otherwise the backslashes added for parentheses
  // would be doubled. A(b) becomes A\(b\) inside the PDF string.
  safeLabel.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
  for (int i = 1; i <= pages; ++i) {
    // A one-inch square and a label: enough for a renderer to find something.
    const std::string content = "q 0.1 0.2 0.6 rg 72 72 72 72 re f Q BT /F1 18 Tf 72 " + number(heightPt - 72) +
                                " Td (" + safeLabel.toStdString() + " page " + std::to_string(i) + ") Tj ET\n";
    // Each page carries its own inline Helvetica dictionary under F1 and a MediaBox taken from the
    // given size.
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 " + w + " " + h +
        "] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    page.replaceKey("/Contents", pdf.newStream(content));
    // The page is made indirect before it is added, and false appends it at the end, so the pages
    // stay in order 1 to n.
    helper.addPage(pdf.makeIndirectObject(page), false);
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(false);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  // Copies the writer's buffer into a QByteArray, which then no longer depends on the writer.
  return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

void ReferenceServer::writeMinimalLibrary() const {
  // The password is random for each server, so tests read it through password() rather than
  // relying on a fixed value.
  writeJson("accounts.json",
            QJsonObject{{"accounts", QJsonArray{QJsonObject{{"email", "reader@vellmora.test"},
                                                            {"password", QString::fromLatin1(randomPassword())},
                                                            {"lock_after_failures", 3},
                                                            {"device_limit", 2}}}}});
  writeJson("config.json", QJsonObject{{"access_token_lifetime", 3600},
                                       {"download_url_lifetime", 300},
                                       {"latest_app_version", "1.0.3"},
                                       {"minimum_app_version_allowed", "1.0.0"}});
  // Sizes are in points: 612 x 792 is Letter and 595.276 x 841.89 is A4.
  writeFile("12.pdf", makePdf(1, 612, 792, "Shirt"));
  writeFile("17.pdf", makePdf(3, 595.276, 841.89, "Skirt"));
  // Only document 12 gets a thumbnail; the entry for 17 has no thumbnail key.
  QImage thumb(64, 80, QImage::Format_RGB32);
  thumb.fill(QColor(0x1d, 0x2a, 0x61));
  thumb.save(QDir(dataDir()).filePath("12.png"), "PNG");
  const QString updated = QStringLiteral("2024-05-01 10:00:00");
  writeJson("documents.json",
            QJsonObject{{"documents", QJsonArray{QJsonObject{{"id", 12},
                                                             {"title", "Shirt Pattern"},
                                                             {"created_at", "2024-04-01 09:00:00"},
                                                             {"updated_at", updated},
                                                             {"description", "A one-page shirt pattern"},
                                                             {"file", "12.pdf"},
                                                             {"thumbnail", "12.png"}},
                                                 QJsonObject{{"id", 17},
                                                             {"title", "Skirt Pattern"},
                                                             {"created_at", "2024-04-02 09:00:00"},
                                                             {"updated_at", updated},
                                                             {"description", "A three-page skirt pattern"},
                                                             {"file", "17.pdf"}}}}});
}

bool ReferenceServer::makeCertificates() {
  const QString d = _dir.path();
  // An existing ca.pem skips generation, so a restart keeps the same authority and server
  // certificate.
  if (QFile::exists(caCertificatePath())) return true;
  // A P-256 key with -nodes leaves the private keys unencrypted, so the server can load them
  // without a passphrase.
  const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  QString err = runTool("openssl",
                        QStringList{"req", "-x509"} + ec +
                            QStringList{"-days", "30", "-subj", "/CN=Vellmora Test CA", "-keyout", "ca.key", "-out",
                                        "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                        "keyUsage=critical,keyCertSign,cRLSign"},
                        d);
  // Each step runs only when the previous one succeeded: a self-signed CA, then a key and request
  // for localhost, then a certificate signed by the CA.
  if (err.isEmpty())
    err = runTool("openssl",
                  QStringList{"req"} + ec +
                      QStringList{"-subj", "/CN=localhost", "-keyout", "server.key", "-out", "server.csr"},
                  d);
  if (err.isEmpty()) {
    QFile ext(QDir(d).filePath("server.ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
    ext.close();
    err = runTool("openssl",
                  {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                   "-days", "30", "-extfile", "server.ext", "-out", "server.pem"},
                  d);
  }
  if (!err.isEmpty()) _error = err;
  return err.isEmpty();
}

bool ReferenceServer::start() {
  // Calling start() while running returns true at once. On a restart, _port still holds the last
  // learned port, so the same address is requested.
  if (_process) return true;
  if (!_dir.isValid()) {
    _error = "cannot create a temporary folder";
    return false;
  }
  if (!makeCertificates()) return false;
  // Sample documents are generated only while documents.json is missing, so a restart does not
  // regenerate them.
  if (_library == Library::Sample && !QFile::exists(QDir(dataDir()).filePath("documents.json"))) {
    const QString err = runTool(binDir() + "/vellmora-sample-documents", {dataDir()}, _dir.path());
    if (!err.isEmpty()) {
      _error = err;
      return false;
    }
  }
  _process = std::make_unique<QProcess>();
  // The server's error output goes to server.log, which becomes the error text when startup fails.
  _process->setStandardErrorFile(_dir.filePath("server.log"));
  QStringList arguments{"--listen", QStringLiteral("127.0.0.1:%1").arg(_port), "--data", dataDir(),
                        "--cert", _dir.filePath("server.pem"), "--key", _dir.filePath("server.key")};
  if (_keepSessions) arguments << "--keep-sessions";
  _process->start(binDir() + "/vellmora-reference-server", arguments);
  if (!_process->waitForStarted(10000)) {
    _error = "cannot start the reference server: " + _process->errorString();
    _process.reset();
    return false;
  }
  QByteArray line;
  // Standard output is read until a whole line has arrived, the process exits, or 10 seconds pass
  // with no output; partial reads are concatenated.
  while (!line.contains('\n') && _process->state() == QProcess::Running) {
    if (!_process->waitForReadyRead(10000)) break;
    line += _process->readAllStandardOutput();
  }
  const QString text = QString::fromUtf8(line).trimmed();
  if (!text.startsWith("listening on https://")) {
    QFile log(_dir.filePath("server.log"));
    log.open(QIODevice::ReadOnly);
    _error = "the reference server did not start: " + QString::fromUtf8(log.readAll());
    stop();
    return false;
  }
  _baseUrl = text.mid(int(qstrlen("listening on ")));
  const QUrl url(_baseUrl);
  _host = url.host();
  _port = url.port();
  return true;
}

void ReferenceServer::stop() {
  if (!_process) return;
  if (_process->state() != QProcess::NotRunning) {
    // Asks the server to terminate first and kills it only after 5 seconds. Resetting _process
    // afterwards is what control() and start() treat as not running.
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
      _process->kill();
      _process->waitForFinished(5000);
    }
  }
  _process.reset();
}

QJsonObject ReferenceServer::control(const QString& path, const QJsonObject& body, bool post) {
  if (!_process) {
    QTest::qFail("the reference server is not running", __FILE__, __LINE__);
    return {};
  }
  // Builds a new client for each call, verifying the server against the test CA, and waits up to
  // 60 seconds for an answer.
  httplib::SSLClient client(_host.toStdString(), _port);
  client.set_ca_cert_path(caCertificatePath().toStdString());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(60, 0);
  const std::string target = path.toStdString();
  // post defaults to true, so counters() and requests() pass false to get a GET.
  httplib::Result result =
      post ? client.Post(target, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json")
           : client.Get(target);
  // A transport failure or any status other than 200 records a QTest failure and returns an empty
  // object, so callers carry on with default values.
  if (!result || result->status != 200) {
    const QString why = result ? QString::fromStdString(result->body) : QString("no answer");
    QTest::qFail(qPrintable("control call " + path + " failed: " + why), __FILE__, __LINE__);
    return {};
  }
  return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
}

ReferenceServer::Session ReferenceServer::signIn(const QString& deviceId, const QString& email,
                                                 const QString& password) {
  Session s;
  httplib::SSLClient client(_host.toStdString(), _port);
  client.set_ca_cert_path(caCertificatePath().toStdString());
  client.enable_server_certificate_verification(true);
  // An empty email or password falls back to the first account in accounts.json.
  const QJsonObject body{{"username", email.isEmpty() ? this->email() : email},
                         {"password", password.isEmpty() ? this->password() : password},
                         {"device_id", deviceId}};
  httplib::Result r =
      client.Post("/wp-json/api/login", QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                  "application/json");
  // Without an answer, status stays 0 and both tokens stay empty.
  if (!r) return s;
  s.status = r->status;
  s.answer = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
  s.accessToken = s.answer.value("access_token").toString();
  s.refreshToken = s.answer.value("refresh_token").toString();
  return s;
}

QJsonObject ReferenceServer::counters() { return control("/_control/counters", {}, false); }
// A counter missing from the answer gives 0.
int ReferenceServer::count(const QString& endpoint) { return counters().value(endpoint).toInt(); }

QList<QJsonObject> ReferenceServer::requests(const QString& endpoint) {
  QList<QJsonObject> out;
  for (const QJsonValue& v : control("/_control/requests", {}, false).value("requests").toArray()) {
    const QJsonObject o = v.toObject();
    // An empty endpoint keeps every request.
    if (endpoint.isEmpty() || o.value("endpoint").toString() == endpoint) out.append(o);
  }
  return out;
}

// These three post an empty JSON object.
void ReferenceServer::reset() { control("/_control/reset"); }
void ReferenceServer::reload() { control("/_control/reload"); }
void ReferenceServer::clearFaults() { control("/_control/clear-faults"); }

void ReferenceServer::failWith(const QString& endpoint, int status, int count) {
  control("/_control/fault", {{"endpoint", endpoint}, {"kind", "status"}, {"status", status}, {"count", count}});
}

void ReferenceServer::failWithRetryAfter(const QString& endpoint, int status, const QString& retryAfter, int count) {
  control("/_control/fault", {{"endpoint", endpoint},
                              {"kind", "status"},
                              {"status", status},
                              {"retry_after", retryAfter},
                              {"count", count}});
}

void ReferenceServer::replaceBody(const QString& endpoint, int status, const QByteArray& contentType,
                                  const QByteArray& body, int count) {
  // The body travels as base64, so arbitrary bytes survive the JSON control call.
  control("/_control/fault", {{"endpoint", endpoint},
                              {"kind", "body"},
                              {"status", status},
                              {"content_type", QString::fromLatin1(contentType)},
                              {"body_base64", QString::fromLatin1(body.toBase64())},
                              {"count", count}});
}

void ReferenceServer::delay(const QString& endpoint, int ms, int count) {
  control("/_control/fault", {{"endpoint", endpoint}, {"kind", "delay"}, {"delay_ms", ms}, {"count", count}});
}

void ReferenceServer::truncate(const QString& endpoint, qint64 bytes, int count) {
  control("/_control/fault", {{"endpoint", endpoint}, {"kind", "truncate"}, {"bytes", bytes}, {"count", count}});
}

void ReferenceServer::drop(const QString& endpoint, int count) {
  control("/_control/fault", {{"endpoint", endpoint}, {"kind", "drop"}, {"count", count}});
}

void ReferenceServer::force401(int count) { control("/_control/force-401", {{"count", count}}); }
void ReferenceServer::expireAccessTokens() { control("/_control/expire-tokens"); }

void ReferenceServer::setVersions(const QString& latest, const QString& minimum) {
  control("/_control/config", {{"latest_app_version", latest}, {"minimum_app_version_allowed", minimum}});
}

QJsonObject ReferenceServer::setConfig(const QJsonObject& values) { return control("/_control/config", values); }

QStringList ReferenceServer::activityLines() const {
  QFile f(QDir(dataDir()).filePath("activity.jsonl"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (!l.isEmpty()) lines.append(QString::fromUtf8(l));
  return lines;
}

QList<QJsonObject> ReferenceServer::activityRecords() const {
  QList<QJsonObject> out;
  // A line that is not a JSON object still yields an empty object, keeping one entry per line.
  for (const QString& l : activityLines()) out.append(QJsonDocument::fromJson(l.toUtf8()).object());
  return out;
}

} // namespace vl::test
