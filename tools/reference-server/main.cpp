// vellmora-reference-server: the shop server as the application sees it.
// One file: a test peer kept whole so it reads top to bottom as what it serves.
//
//   vellmora-reference-server --listen 127.0.0.1:PORT --data DIR --cert FILE --key FILE [--quiet] [--keep-sessions]
//
// Serves the JSON API under /wp-json/api/ over TLS, signed download addresses
// under /downloads/, thumbnails under /media/ and a loopback-only control
// endpoint under /_control/ for tests. README.md beside this file describes the
// data folder and the control API. Tokens, passwords and download addresses
// never reach the console.

#include <httplib.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>
#include <set>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// Content type of every JSON answer, and the default for injected body faults.
const std::string kJson = "application/json; charset=UTF-8";

// ---------------------------------------------------------------------------
// Small helpers

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Fills n bytes from OpenSSL's generator and throws rather than hand back bytes it could not fill;
// tokens and the per-process signing key both come from here.
QByteArray randomBytes(int n) {
  QByteArray bytes(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1)
    throw std::runtime_error("no secure random source available");
  return bytes;
}

// 32 random bytes in unpadded base64url make a 43-character token that fits in JSON, headers and
// URLs without escaping.
QString randomToken() {
  return QString::fromLatin1(
      randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Differing lengths return false at once; equal lengths go through CRYPTO_memcmp, whose running
// time does not depend on where the bytes differ.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Identifiers may be numbers or texts in the data files; the API compares them as text.
QString valueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers print without a fraction, so an id of 7.0 in one file and "7" in another
    // compare equal; other numbers use 17 significant digits, e.g. 2.5 gives "2.5".
    if (d == double(qint64(d))) return QString::number(qint64(d));
    return QString::number(d, 'g', 17);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  // Null, arrays and objects give an empty string.
  return {};
}

QString isoUtc(qint64 ms) {
  // Milliseconds since the epoch become an ISO 8601 text in UTC; used for the request log and a
  // download's valid_until.
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// Secrets in request bodies are hidden before a body is kept for the control API.
QString redactSecrets(QString body) {
  // Group 1 captures the key, the colon and the spaces; the string value may hold escaped quotes.
  // For example {"password":"a\"b"} becomes {"password":"***"}. Only string values are matched,
  // and the pattern is compiled once because it is static.
  static const QRegularExpression secret(
      QString::fromLatin1(R"re(("(?:password|refresh_token)"\s*:\s*)"(?:[^"\\]|\\.)*")re"));
  return body.replace(secret, QStringLiteral("\\1\"***\""));
}

QJsonObject readJsonObject(const QString& path, bool required) {
  QFile f(path);
  // A missing optional file reads as an empty object; a missing required file fails to open below
  // and throws.
  if (!f.exists() && !required) return {};
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  if (err.error != QJsonParseError::NoError)
    throw std::runtime_error(path.toStdString() + ": " + err.errorString().toStdString());
  // A top-level array is wrapped as {"items": [...]}, which is why the loaders fall back to the
  // "items" key.
  if (doc.isArray()) return QJsonObject{{QStringLiteral("items"), doc.array()}};
  return doc.object();
}

// A relative path that stays inside the data folder.
bool isSafeRelativePath(const QString& p) {
  // Rejects empty, absolute and backslash paths; each segment is then checked below.
  if (p.isEmpty() || QDir::isAbsolutePath(p) || p.contains(QLatin1Char('\\'))) return false;
  const QStringList parts = p.split(QLatin1Char('/'));
  // Any empty, "." or ".." segment fails, so "docs/a.pdf" passes while "../a.pdf", "docs//a.pdf"
  // and "docs/" are refused.
  return std::none_of(parts.begin(), parts.end(),
                      [](const QString& s) { return s.isEmpty() || s == "." || s == ".."; });
}

// ---------------------------------------------------------------------------
// State

struct Account {
  QString email;
  // Kept as UTF-8 bytes so login can compare it with sameSecret.
  QByteArray password;
  int lockAfter = 5;   // failed attempts before the account locks; 0 never locks
  int deviceLimit = 3; // 0 means no limit
  // A "documents" key with an empty array leaves the account seeing nothing; only a missing key
  // shows every document.
  std::optional<QSet<QString>> documents; // ids visible to this account; none = all
  // Consecutive wrong passwords, set back to zero by a correct one.
  int failures = 0;
  bool locked = false;
  // Device ids that have signed in; counted against deviceLimit and emptied only by a reset.
  QSet<QString> devices;
};

struct DocumentEntry {
  QString id;
  QJsonObject listEntry; // what the list shows, without the server's own keys
  // Empty when the entry names no file, in which case downloads answer 404.
  QString filePath;      // absolute
  QString fileName;      // name given in the download details
  QString mimeType;
  QString thumbnail; // relative to the data folder, served under /media/
};

struct Config {
  qint64 accessLifetime = 3600; // seconds
  // Seconds a signed download address stays valid.
  qint64 downloadLifetime = 300;
  // Both version texts are passed unchanged in the refresh answer; empty when unset.
  QString latest;
  QString minimum;
};

struct AccessToken {
  QString email;
  QString deviceId;
  // Milliseconds since the epoch.
  qint64 expiresAtMs = 0;
  // Rises by one with each token issued; any serial at or below State::_expiredUpTo counts as
  // expired.
  int serial = 0;
};

// Carries no expiry: it stays usable until a reset or a restart without --keep-sessions.
struct RefreshToken {
  QString email;
  QString deviceId;
};

struct Fault {
  QString endpoint; // endpoint name or "*"
  QString kind;     // status, body, delay, truncate, drop
  int status = 500;
  int delayMs = 0;
  // Body bytes kept by a truncate fault; -1 keeps half of the full size.
  qint64 bytes = -1;
  int remaining = -1; // -1: until cleared
  std::string contentType = kJson;
  // Raw body of a "body" fault.
  QByteArray body;
  QString retryAfter; // "Retry-After" of a status answer, when set
};

struct Answer {
  int status = 200;
  QByteArray body;
  std::string contentType = kJson;
  QString filePath; // when set the body is streamed from this file
  // Taken when the answer is built and announced as Content-Length.
  qint64 fileSize = 0;
  // Extra headers, such as Retry-After on an injected status.
  std::vector<std::pair<std::string, std::string>> headers;
};

Answer jsonAnswer(int status, const QJsonObject& o) {
  // Compact JSON with the JSON content type and no file.
  return Answer{status, QJsonDocument(o).toJson(QJsonDocument::Compact), kJson, {}, 0, {}};
}

Answer refusal(int status, const QString& reason, const QString& message) {
  // Every refusal has the shape {"reason": ..., "message": ...}, where reason is a fixed code and
  // message a text for people.
  return jsonAnswer(status, {{"reason", reason}, {"message", message}});
}

// Names that requests are counted under and that faults may target; the counters report lists
// exactly these plus "total".
const QStringList kEndpoints = {"login", "refresh", "documents", "document", "logs", "download", "media"};

// Holds the data-folder contents, runtime account state, tokens, faults, counters and the request
// log; callers take `mutex` before any call that the comment below marks.
class State {
public:
  // A fresh signing key each run, so download addresses signed by an earlier process fail their
  // signature check.
  explicit State(QString dir) : _dir(std::move(dir)), _signingKey(randomBytes(32)) {}

  std::mutex mutex;
  // Set in main once the port is known; image_url and download_url are built from it.
  QString baseUrl;
  // Changes when faults are cleared: a delay under way ends early then.
  std::atomic<int> delayEpoch{0};
  // Set when the server stops: delays under way end at once.
  static inline std::atomic<bool> stopping{false};

  // Everything below is used with `mutex` held.

  void loadAll() {
    // Each loader replaces its part only after reading it whole, but a later loader that throws
    // leaves the earlier parts already replaced.
    loadAccounts();
    loadConfig();
    loadDocuments();
  }

  void reset() {
    // Emptied first so loadAccounts finds no old entry to carry failures, locks or devices over
    // from.
    _accounts.clear(); // forget failures, locks and devices too
    loadAll();
    // A throwing loadAll ends the reset here, leaving tokens, faults and logs as they were; the
    // control call then answers 400.
    _access.clear();
    _refresh.clear();
    // Without this a restart with --keep-sessions would bring the cleared sessions back.
    QFile::remove(path("sessions.json"));
    _faults.clear();
    // Any request waiting out a delay stops waiting.
    ++delayEpoch;
    _activityKeys.clear();
    _activityKeyOrder.clear();
    _counters.clear();
    _requests.clear();
    _force401 = 0;
    // The serial keeps counting, so only tokens issued after the reset are above this mark.
    _expiredUpTo = _serial;
    QFile::remove(path("activity.jsonl"));
  }

  void loadAccounts() {
    const QJsonObject root = readJsonObject(path("accounts.json"), true);
    QJsonArray list = root.value("accounts").toArray();
    // Accepts {"accounts": [...]} or a bare top-level array.
    if (list.isEmpty()) list = root.value("items").toArray();
    std::map<QString, Account> accounts;
    for (const QJsonValue& v : list) {
      const QJsonObject o = v.toObject();
      Account a;
      // Trimmed and lowercased the same way account() normalises its lookup, so "  Ann@X " finds
      // "ann@x".
      a.email = o.value("email").toString().trimmed().toLower();
      a.password = o.value("password").toString().toUtf8();
      a.lockAfter = o.value("lock_after_failures").toInt(5);
      a.deviceLimit = o.value("device_limit").toInt(3);
      a.locked = o.value("locked").toBool(false);
      if (o.contains("documents")) {
        QSet<QString> ids;
        for (const QJsonValue& id : o.value("documents").toArray()) ids.insert(valueText(id));
        a.documents = ids;
      }
      // Throwing here leaves _accounts untouched, because the new map replaces it only at the end.
      if (a.email.isEmpty()) throw std::runtime_error("accounts.json: an account has no e-mail");
      // Runtime state survives a reload of the same account.
      if (auto old = _accounts.find(a.email); old != _accounts.end()) {
        a.failures = old->second.failures;
        // A lock earned at runtime outlives a reload even when the file says unlocked; only a
        // reset lifts it.
        a.locked = a.locked || old->second.locked;
        a.devices = old->second.devices;
      }
      // A repeated e-mail keeps the last entry; accounts missing from the file are dropped.
      accounts[a.email] = a;
    }
    _accounts = std::move(accounts);
  }

  void loadConfig() {
    const QJsonObject o = readJsonObject(path("config.json"), false);
    Config c;
    // A missing config.json gives 3600 and 300 seconds and empty version texts; a reload
    // overwrites whatever /_control/config set.
    c.accessLifetime = o.value("access_token_lifetime").toInteger(3600);
    c.downloadLifetime = o.value("download_url_lifetime").toInteger(300);
    c.latest = o.value("latest_app_version").toString();
    c.minimum = o.value("minimum_app_version_allowed").toString();
    _config = c;
  }

  void loadDocuments() {
    const QJsonObject root = readJsonObject(path("documents.json"), true);
    QJsonArray list = root.value("documents").toArray();
    if (list.isEmpty()) list = root.value("items").toArray();
    std::vector<DocumentEntry> docs;
    QSet<QString> thumbnails;
    for (const QJsonValue& v : list) {
      QJsonObject o = v.toObject();
      DocumentEntry d;
      // Ids go through valueText so they compare as text with request paths and account lists.
      d.id = valueText(o.value("id"));
      const QString file = o.value("file").toString();
      if (!file.isEmpty()) {
        if (!isSafeRelativePath(file))
          throw std::runtime_error("documents.json: unsafe file path " + file.toStdString());
        d.filePath = path(file);
      }
      // Defaults to the last segment of the "file" path, e.g. "docs/a.pdf" gives "a.pdf".
      d.fileName = o.value("file_name").toString(QFileInfo(file).fileName());
      d.mimeType = o.value("mime_type").toString("application/pdf");
      d.thumbnail = o.value("thumbnail").toString();
      if (!d.thumbnail.isEmpty()) {
        if (!isSafeRelativePath(d.thumbnail))
          throw std::runtime_error("documents.json: unsafe thumbnail path " + d.thumbnail.toStdString());
        thumbnails.insert(d.thumbnail);
      }
      // The server-only keys are removed so the list shows only what the client should see.
      for (const char* key : {"file", "file_name", "mime_type", "thumbnail"}) o.remove(key);
      // When not given, the size is read from the file now; QFileInfo reports 0 for a missing
      // file.
      if (!o.contains("size_bytes") && !d.filePath.isEmpty()) o["size_bytes"] = QFileInfo(d.filePath).size();
      d.listEntry = o;
      docs.push_back(std::move(d));
    }
    _documents = std::move(docs);
    // Only paths named here are served under /media/.
    _thumbnails = std::move(thumbnails);
  }

  Config& config() { return _config; }

  // Counters and the request log --------------------------------------------
  void count(const QString& endpoint) {
    // Each request counts once under its endpoint and once under "total".
    _counters[endpoint] += 1;
    _counters["total"] += 1;
  }

  QJsonObject counters() const {
    QJsonObject o;
    // Endpoints never called still appear with 0.
    for (const QString& e : kEndpoints) o[e] = _counters.value(e, 0);
    o["total"] = _counters.value("total", 0);
    return o;
  }

  void remember(QJsonObject record) {
    // Sequence numbers begin at 1 and keep rising across resets, since reset clears the records
    // but not the counter.
    record["seq"] = ++_requestSeq;
    _requests.push_back(record);
    while (_requests.size() > 2000) _requests.pop_front();
  }

  QJsonArray requests() const {
    QJsonArray a;
    for (const QJsonObject& r : _requests) a.append(r);
    return a;
  }

  // Faults -----------------------------------------------------------------
  void addFault(const Fault& f) { _faults.push_back(f); }
  void clearFaults() {
    // Bumping the epoch ends delays under way; forced 401s are cancelled too.
    ++delayEpoch;
    _faults.clear();
    _force401 = 0;
  }
  // Replaces any count still pending rather than adding to it.
  void force401(int n) { _force401 = n; }
  // Every token issued so far now reports Expired, however long its lifetime; later tokens are
  // unaffected.
  void expireAccessTokens() { _expiredUpTo = _serial; }

  // Returns the fault that replaces the normal answer, if any, and adds every
  // matching delay to delayMs.
  std::optional<Fault> takeFault(const QString& endpoint, int& delayMs) {
    // Example: faults [delay 100 on "*", status 503 on login with count 1, delay 50 on login]. A
    // login request gets delayMs 150, receives the 503 and uses up its only count, so it is
    // erased; a documents request gets only the 100 ms delay. A matching non-delay fault behind
    // the chosen one is not used up, and a remaining of -1 never reaches zero.
    std::optional<Fault> chosen;
    for (auto it = _faults.begin(); it != _faults.end();) {
      Fault& f = *it;
      const bool matches = f.endpoint == endpoint || f.endpoint == "*";
      bool used = false;
      if (matches && f.kind == "delay") {
        delayMs += f.delayMs;
        used = true;
      } else if (matches && !chosen) {
        chosen = f;
        used = true;
      }
      if (used && f.remaining > 0 && --f.remaining == 0) {
        it = _faults.erase(it);
        continue;
      }
      ++it;
    }
    return chosen;
  }

  bool takeForced401() {
    // Each refusal forced this way uses up one of the count.
    if (_force401 <= 0) return false;
    --_force401;
    return true;
  }

  // Accounts and tokens ------------------------------------------------------
  Account* account(const QString& email) {
    // Same normalisation as loadAccounts, so the e-mail's case and surrounding spaces do not
    // matter.
    auto it = _accounts.find(email.trimmed().toLower());
    return it == _accounts.end() ? nullptr : &it->second;
  }

  std::pair<QString, int> issueAccessToken(const QString& email, const QString& deviceId) {
    QString token = randomToken();
    // The expiry uses the lifetime configured at issue time, e.g. 3600 s gives now + 3,600,000 ms;
    // later config changes do not touch tokens already issued. Tokens leave _access only on reset.
    AccessToken t{email, deviceId, nowMs() + _config.accessLifetime * 1000, ++_serial};
    _access[token] = t;
    return {token, t.serial};
  }

  QString issueRefreshToken(const QString& email, const QString& deviceId) {
    QString token = randomToken();
    // Each login adds a new token; earlier ones for the same account stay valid.
    _refresh[token] = RefreshToken{email, deviceId};
    // The whole file is rewritten after each new token.
    if (keepSessions) saveSessions();
    return token;
  }

  // With --keep-sessions the refresh tokens live in sessions.json of the data
  // folder, so a restarted server still knows the sessions it issued (as a shop's
  // server with its database does); access tokens are not kept.
  bool keepSessions = false;
  void saveSessions() const {
    QJsonArray list;
    for (const auto& [token, r] : _refresh)
      list.append(QJsonObject{{"token", token}, {"email", r.email}, {"device_id", r.deviceId}});
    QFile f(path("sessions.json"));
    // A file that cannot be opened is skipped without error.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(QJsonDocument(QJsonObject{{"refresh_tokens", list}}).toJson(QJsonDocument::Compact));
  }
  void loadSessions() {
    // Merges into _refresh; a missing file adds nothing.
    const QJsonObject root = readJsonObject(path("sessions.json"), false);
    for (const QJsonValue& v : root.value("refresh_tokens").toArray()) {
      const QJsonObject o = v.toObject();
      _refresh[o.value("token").toString()] = RefreshToken{o.value("email").toString(), o.value("device_id").toString()};
    }
  }

  const RefreshToken* refreshToken(const QString& token) const {
    // The pointer stays usable only while the mutex is held and _refresh is not changed.
    auto it = _refresh.find(token);
    return it == _refresh.end() ? nullptr : &it->second;
  }

  enum class TokenState { Valid, Expired, Unknown };
  TokenState checkAccessToken(const QString& token, AccessToken& out) const {
    auto it = _access.find(token);
    if (it == _access.end()) return TokenState::Unknown;
    // Filled for expired tokens too, so authorise can log the serial.
    out = it->second;
    // Example: with _expiredUpTo at 4, serial 4 is expired while serial 5 stays valid until its
    // time runs out.
    if (out.serial <= _expiredUpTo || nowMs() >= out.expiresAtMs) return TokenState::Expired;
    return TokenState::Valid;
  }

  // Documents ----------------------------------------------------------------
  std::vector<const DocumentEntry*> documentsFor(const Account& a) const {
    std::vector<const DocumentEntry*> out;
    // Keeps the order of documents.json.
    for (const DocumentEntry& d : _documents)
      if (!a.documents || a.documents->contains(d.id)) out.push_back(&d);
    return out;
  }

  const DocumentEntry* document(const Account& a, const QString& id) const {
    // A document outside the account's list is treated as not found, so the client cannot tell it
    // exists.
    for (const DocumentEntry* d : documentsFor(a))
      if (d->id == id) return d;
    return nullptr;
  }

  const DocumentEntry* documentById(const QString& id) const {
    // Ignores account visibility; downloads rely on the signature instead.
    for (const DocumentEntry& d : _documents)
      if (d.id == id) return &d;
    return nullptr;
  }

  bool isThumbnail(const QString& rel) const { return _thumbnails.contains(rel); }

  QJsonObject listEntry(const DocumentEntry& d) const {
    QJsonObject o = d.listEntry;
    // Built from baseUrl at answer time.
    if (!d.thumbnail.isEmpty()) o["image_url"] = baseUrl + "/media/" + d.thumbnail;
    return o;
  }

  // Download signatures bind the document id and the expiry time.
  QString sign(const QString& id, qint64 expires) const {
    // HMAC-SHA256 over "id\nexpires", e.g. "7\n1000", as 64 lowercase hex digits; changing either
    // part breaks the signature.
    const QByteArray message = id.toUtf8() + '\n' + QByteArray::number(expires);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, _signingKey, QCryptographicHash::Sha256).toHex());
  }

  QString path(const QString& rel) const { return QDir(_dir).filePath(rel); }

  // Identities of the activity records stored recently, per account: a repeat
  // (a record whose answer was lost, sent again) is answered as the first was
  // and not stored again. Bounded: the oldest identities are forgotten first.
  static constexpr size_t kRememberedKeys = 10000;
  bool seenActivityKey(const QString& email, const QString& key) const {
    // Keys are kept per account, so two accounts may use the same key.
    return _activityKeys.count(email + '\n' + key) > 0;
  }
  void rememberActivityKey(const QString& email, const QString& key) {
    const QString k = email + '\n' + key;
    // A key seen before is not queued twice, so each key takes one place in the order.
    if (!_activityKeys.insert(k).second) return;
    _activityKeyOrder.push_back(k);
    // First in, first out: once 10000 keys are held the oldest is forgotten, and a repeat of a
    // forgotten key is stored again.
    while (_activityKeyOrder.size() > kRememberedKeys) {
      _activityKeys.erase(_activityKeyOrder.front());
      _activityKeyOrder.pop_front();
    }
  }

  void appendActivity(const QByteArray& line) {
    // Opened per record and flushed, so the file is complete after each answer; a failure throws
    // and the router answers 500.
    QFile f(path("activity.jsonl"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
      throw std::runtime_error("cannot append to activity.jsonl");
    f.write(line + '\n');
    f.flush();
  }

private:
  std::set<QString> _activityKeys;
  // Insertion order of _activityKeys, used for eviction.
  std::deque<QString> _activityKeyOrder;
  QString _dir;
  QByteArray _signingKey;
  std::map<QString, Account> _accounts;
  Config _config;
  std::vector<DocumentEntry> _documents;
  QSet<QString> _thumbnails;
  std::map<QString, AccessToken> _access;
  std::map<QString, RefreshToken> _refresh;
  // Serial of the last access token issued.
  int _serial = 0;
  // Access tokens with a serial at or below this count as expired.
  int _expiredUpTo = 0;
  std::vector<Fault> _faults;
  // Number of authorised requests still to be refused with a forced 401.
  int _force401 = 0;
  QHash<QString, int> _counters;
  std::deque<QJsonObject> _requests;
  int _requestSeq = 0;
};

// ---------------------------------------------------------------------------
// Request handling

struct Caller {
  // Identity taken from a valid access token.
  QString email;
  QString deviceId;
};

std::optional<QJsonObject> jsonBody(const httplib::Request& req) {
  const QString type = QString::fromStdString(req.get_header_value("Content-Type")).toLower();
  // Only the media type before any ';' counts, so "application/json; charset=utf-8" passes and
  // "text/plain" does not; the body must then parse as a JSON object.
  if (!type.section(';', 0, 0).trimmed().endsWith("/json")) return std::nullopt;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

Answer badRequest() {
  return refusal(400, "invalid_request", "The request body must be a JSON object sent as application/json.");
}

Answer handleLogin(State& s, const httplib::Request& req, QJsonObject& rec) {
  const auto body = jsonBody(req);
  if (!body) return badRequest();
  const QString email = body->value("username").toString().trimmed();
  const QByteArray password = body->value("password").toString().toUtf8();
  const QString deviceId = body->value("device_id").toString();
  // Logged before validation, so refused attempts still show the device.
  rec["device_id"] = deviceId;
  if (email.isEmpty() || deviceId.isEmpty()) return badRequest();

  std::lock_guard lock(s.mutex);
  Account* a = s.account(email);
  const QString wrong = "The e-mail address or password is incorrect.";
  // Unknown e-mails do not count failures anywhere.
  if (!a) return refusal(401, "invalid_credentials", wrong);
  // Checked before the password, so a locked account stays refused even with the right password.
  if (a->locked)
    return refusal(403, "account_locked",
                   "This account has been locked after too many failed sign-in attempts. Please contact support.");
  if (!sameSecret(password, a->password)) {
    ++a->failures;
    // The attempt that reaches the limit is itself answered as locked: with lockAfter 5, attempts
    // 1 to 4 get 401 and the fifth gets 403.
    if (a->lockAfter > 0 && a->failures >= a->lockAfter) {
      a->locked = true;
      return refusal(403, "account_locked",
                     "This account has been locked after too many failed sign-in attempts. Please contact support.");
    }
    return refusal(401, "invalid_credentials", wrong);
  }
  // The failure count resets even if the device limit refuses this sign-in below.
  a->failures = 0;
  // A known device is always let in; with limit 3 and three devices recorded, a fourth is refused.
  // A limit of 0 never refuses.
  if (!a->devices.contains(deviceId) && a->deviceLimit > 0 && a->devices.size() >= a->deviceLimit)
    return refusal(403, "too_many_devices",
                   "This account is already in use on the maximum number of devices. Please sign out on "
                   "another device or contact support.");
  a->devices.insert(deviceId);
  // Tokens carry the normalised e-mail from the account, not the text that was sent.
  const auto [access, serial] = s.issueAccessToken(a->email, deviceId);
  rec["issued_token_serial"] = serial;
  // With --keep-sessions, issuing the refresh token also rewrites sessions.json.
  return jsonAnswer(200, {{"access_token", access},
                          {"refresh_token", s.issueRefreshToken(a->email, deviceId)},
                          {"expires_in", s.config().accessLifetime}});
}

Answer handleRefresh(State& s, const httplib::Request& req, QJsonObject& rec) {
  const auto body = jsonBody(req);
  if (!body) return badRequest();
  // Client details are logged as sent; absent keys are recorded as absent JSON values.
  for (const char* key : {"os", "app_version", "language", "device_id"}) rec[key] = body->value(key);
  const QString token = body->value("refresh_token").toString();
  const QString deviceId = body->value("device_id").toString();

  std::lock_guard lock(s.mutex);
  // An empty token is refused without a lookup, so a stored entry with an empty token can never
  // match.
  const RefreshToken* r = token.isEmpty() ? nullptr : s.refreshToken(token);
  // Refused also when the account has been removed from accounts.json since the token was issued.
  if (!r || !s.account(r->email))
    return refusal(401, "invalid_refresh_token", "The session has ended. Please sign in again.");
  // The device id must match exactly; the refresh token is not used up and may be sent again.
  if (r->deviceId != deviceId)
    return refusal(401, "device_mismatch", "This session belongs to another device. Please sign in again.");
  const auto [access, serial] = s.issueAccessToken(r->email, deviceId);
  rec["issued_token_serial"] = serial;
  // No new refresh token is issued; the client keeps its old one.
  return jsonAnswer(200, {{"access_token", access},
                          {"expires_in", s.config().accessLifetime},
                          {"latest_app_version", s.config().latest},
                          {"minimum_app_version_allowed", s.config().minimum}});
}

Answer handleDocuments(State& s, const httplib::Request&, const Caller& c, QJsonObject&) {
  std::lock_guard lock(s.mutex);
  const Account* a = s.account(c.email);
  // The account may have been removed by a reload after the token was issued.
  if (!a) return refusal(401, "invalid_token", "The session has ended. Please sign in again.");
  QJsonArray list;
  for (const DocumentEntry* d : s.documentsFor(*a)) list.append(s.listEntry(*d));
  return jsonAnswer(200, {{"documents", list}});
}

Answer handleDocument(State& s, const httplib::Request& req, const Caller& c, QJsonObject& rec) {
  // The route pattern is "(.+)", so the id may contain slashes.
  const QString id = QString::fromStdString(req.matches[1]);
  rec["document_id"] = id;
  std::lock_guard lock(s.mutex);
  const Account* a = s.account(c.email);
  const DocumentEntry* d = a ? s.document(*a, id) : nullptr;
  if (!d) return refusal(404, "not_found", "No such document in this library.");
  // Expiry in seconds since the epoch: with a lifetime of 300, the address works for five minutes
  // from now.
  const qint64 expires = nowMs() / 1000 + s.config().downloadLifetime;
  QUrl url(s.baseUrl);
  url.setPath("/downloads/" + id);
  // Both query values are digits or hex, so they need no encoding and are added after QUrl has
  // encoded the path.
  const QString query = QString("expires=%1&signature=%2").arg(expires).arg(s.sign(id, expires));
  // The id is returned as written in documents.json, number or string; size_bytes is read from the
  // file now.
  return jsonAnswer(200, {{"id", d->listEntry.value("id")},
                          {"download_url", url.toString(QUrl::FullyEncoded) + "?" + query},
                          {"valid_until", isoUtc(expires * 1000)},
                          {"file_name", d->fileName},
                          {"size_bytes", QFileInfo(d->filePath).size()},
                          {"mime_type", d->mimeType}});
}

Answer handleLogs(State& s, const httplib::Request& req, const Caller& caller, QJsonObject& rec) {
  const auto body = jsonBody(req);
  // Any JSON object with a string "action" is accepted; nothing else is checked.
  if (!body || !body->value("action").isString()) return badRequest();
  // Kept as received (field order, number forms) on one line.
  QByteArray line = QByteArray::fromStdString(req.body);
  // Line breaks are removed so each record takes exactly one line of activity.jsonl.
  line.replace('\r', "").replace('\n', "");
  rec["body"] = QString::fromUtf8(line);
  const QString key = QString::fromStdString(req.get_header_value("Idempotency-Key")).trimmed();
  if (!key.isEmpty()) rec["idempotency_key"] = key;
  std::lock_guard lock(s.mutex);
  // A repeat gets the same 201 as the first send and is marked in the request log.
  if (!key.isEmpty() && s.seenActivityKey(caller.email, key)) {
    rec["repeat"] = true;
    return jsonAnswer(201, {{"status", "created"}});
  }
  s.appendActivity(line);
  // Remembered only after the append succeeds, so a failed write can be retried with the same key.
  if (!key.isEmpty()) s.rememberActivityKey(caller.email, key);
  return jsonAnswer(201, {{"status", "created"}});
}

Answer fileAnswer(const QString& filePath, const std::string& type) {
  QFileInfo info(filePath);
  // Directories and missing files are both 404.
  if (filePath.isEmpty() || !info.isFile())
    return refusal(404, "not_found", "The file is not available.");
  Answer a;
  a.contentType = type;
  a.filePath = filePath;
  // The size at this moment becomes the Content-Length.
  a.fileSize = info.size();
  return a;
}

Answer handleDownload(State& s, const httplib::Request& req, QJsonObject& rec) {
  const QString id = QString::fromStdString(req.matches[1]);
  rec["document_id"] = id;
  bool ok = false;
  // A missing or non-numeric expires fails here and is reported as an invalid signature.
  const qint64 expires = QString::fromStdString(req.get_param_value("expires")).toLongLong(&ok);
  const QByteArray given = QByteArray::fromStdString(req.get_param_value("signature"));
  std::lock_guard lock(s.mutex);
  // The signature is checked before expiry, so an edited expires value gets invalid_signature
  // rather than expired.
  if (!ok || !sameSecret(given, s.sign(id, expires).toLatin1()))
    return refusal(403, "invalid_signature", "This download address is not valid.");
  // Valid while now is before expires: with expires 1000, second 999 passes and second 1000 is
  // refused.
  if (nowMs() / 1000 >= expires)
    return refusal(403, "expired", "This download address has expired. Please try again.");
  const DocumentEntry* d = s.documentById(id);
  if (!d) return refusal(404, "not_found", "No such document.");
  // Not limited to the caller's account: whoever holds the signed address can download.
  return fileAnswer(d->filePath, d->mimeType.toStdString());
}

Answer handleMedia(State& s, const httplib::Request& req, QJsonObject&) {
  const QString rel = QString::fromStdString(req.matches[1]);
  std::lock_guard lock(s.mutex);
  // Only exact paths listed as thumbnails are served, so another spelling of the same file is 404.
  if (!s.isThumbnail(rel)) return refusal(404, "not_found", "No such image.");
  // Always sent as image/png.
  return fileAnswer(s.path(rel), "image/png");
}

// Closes the connection at once: the client sees no answer at all.
void dropConnection(const httplib::Request& req) {
  // Shuts the socket both ways but leaves the descriptor to the library; without a TLS session
  // nothing is done.
  if (req.ssl) {
    const int fd = SSL_get_fd(req.ssl);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }
}

// Writes the answer; with `limit` set, only that many body bytes are sent
// after a Content-Length that announces them all, then the connection closes.
void writeAnswer(httplib::Response& res, const Answer& a, std::optional<qint64> limit) {
  res.status = a.status;
  for (const auto& [name, value] : a.headers) res.set_header(name, value);
  if (!a.filePath.isEmpty()) {
    // Shared so the provider still owns the stream after this function returns.
    auto in = std::make_shared<std::ifstream>(a.filePath.toStdString(), std::ios::binary);
    const size_t size = size_t(a.fileSize);
    // Example: a 1000-byte file with limit 500 announces 1000 bytes and sends 500, then the
    // provider stops and the connection ends early.
    const size_t stop = limit ? size_t(std::clamp<qint64>(*limit, 0, a.fileSize)) : size;
    res.set_content_provider(size, a.contentType,
                             [in, stop](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Returning false tells httplib no more data will come.
                               if (offset >= stop) return false;
                               char buffer[64 * 1024];
                               // At most the bytes asked for, one 64 KiB buffer, and what remains
                               // before stop.
                               const size_t want = std::min({length, sizeof buffer, stop - offset});
                               // Seeks only when the library asks for an offset other than where
                               // the stream already is.
                               if (size_t(in->tellg()) != offset) in->seekg(std::streamoff(offset));
                               in->read(buffer, std::streamsize(want));
                               const auto got = in->gcount();
                               // A file shorter than announced ends the answer here.
                               if (got <= 0) return false;
                               return sink.write(buffer, size_t(got));
                             });
    return;
  }
  if (!limit) {
    // A complete answer goes out in one piece.
    res.set_content(a.body.constData(), size_t(a.body.size()), a.contentType);
    return;
  }
  // Copied so the provider owns the bytes after the Answer is gone.
  const auto body = std::make_shared<QByteArray>(a.body);
  // Example: truncating a 101-byte body with the default half sends 50 bytes.
  const size_t stop = size_t(std::clamp<qint64>(*limit, 0, a.body.size()));
  res.set_content_provider(size_t(body->size()), a.contentType,
                           [body, stop](size_t offset, size_t length, httplib::DataSink& sink) {
                             if (offset >= stop) return false;
                             const size_t n = std::min(length, stop - offset);
                             return sink.write(body->constData() + offset, n);
                           });
}

using PublicHandler = Answer (*)(State&, const httplib::Request&, QJsonObject&);
using AuthorisedHandler = Answer (*)(State&, const httplib::Request&, const Caller&, QJsonObject&);

// Wraps every API handler in the same steps: logging, counting, taking faults, delaying, catching
// exceptions and storing the request record.
class Router {
public:
  Router(State& s) : _s(s) {}

  void servePublic(const QString& endpoint, PublicHandler h, const httplib::Request& req,
                   httplib::Response& res) {
    // No token is needed here.
    serve(endpoint, req, res, [&](QJsonObject& rec) { return h(_s, req, rec); });
  }

  void serveAuthorised(const QString& endpoint, AuthorisedHandler h, const httplib::Request& req,
                       httplib::Response& res) {
    serve(endpoint, req, res, [&](QJsonObject& rec) {
      // authorise runs inside the handler step, so it is skipped when a status, body or drop fault
      // replaces the answer, and it runs only after any delay.
      std::optional<Caller> caller;
      if (auto refused = authorise(req, rec, caller)) return *refused;
      return h(_s, req, *caller, rec);
    });
  }

private:
  template <typename F>
  void serve(const QString& endpoint, const httplib::Request& req, httplib::Response& res, F handle) {
    // The record stored in the request log; handlers add their own fields through `rec`.
    QJsonObject rec{{"endpoint", endpoint},
                    {"method", QString::fromStdString(req.method)},
                    {"path", QString::fromStdString(req.path)},
                    {"content_type", QString::fromStdString(req.get_header_value("Content-Type"))},
                    {"at", isoUtc(nowMs())}};
    // The other endpoints either log no body or, like logs, store their own.
    if (endpoint == "login" || endpoint == "refresh")
      rec["body"] = redactSecrets(QString::fromStdString(req.body));
    int delayMs = 0;
    std::optional<Fault> fault;
    {
      // Counting and taking faults share one lock, so concurrent requests each use up a counted
      // fault only once.
      std::lock_guard lock(_s.mutex);
      _s.count(endpoint);
      fault = _s.takeFault(endpoint, delayMs);
    }
    // The wait runs without the lock, so other requests go on meanwhile.
    if (delayMs > 0) {
      // In small steps, so clearing the faults or stopping the server ends the wait.
      const int epoch = _s.delayEpoch.load();
      // Steps are at most 20 ms, so a wait can end up to one step late; 50 ms sleeps in three
      // steps.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
      while (std::chrono::steady_clock::now() < until && _s.delayEpoch.load() == epoch && !State::stopping.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, delayMs)));
    }

    std::optional<qint64> limit;
    Answer answer;
    // A dropped request gets no answer, is logged with status 0, and still counts.
    if (fault && fault->kind == "drop") {
      dropConnection(req);
      rec["status"] = 0;
      rec["fault"] = "drop";
      finish(rec);
      return;
    }
    if (fault && fault->kind == "status") {
      // The Retry-After header is added only when the fault sets one.
      answer = refusal(fault->status, "injected_fault", "The server could not complete the request.");
      if (!fault->retryAfter.isEmpty()) answer.headers.emplace_back("Retry-After", fault->retryAfter.toStdString());
    } else if (fault && fault->kind == "body") {
      // Sent exactly as configured, with the fault's status and content type.
      answer = Answer{fault->status, fault->body, fault->contentType, {}, 0, {}};
    } else {
      try {
        answer = handle(rec);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        answer = refusal(500, "server_error", "The server could not complete the request.");
      }
    }
    // A truncate fault lets the real handler run and then cuts the answer, refusals included.
    if (fault && fault->kind == "truncate") {
      const qint64 full = answer.filePath.isEmpty() ? answer.body.size() : answer.fileSize;
      // An unset byte count keeps half of the full size, rounded down.
      limit = fault->bytes >= 0 ? fault->bytes : full / 2;
    }
    if (fault) rec["fault"] = fault->kind;
    rec["status"] = answer.status;
    writeAnswer(res, answer, limit);
    finish(rec);
  }

  std::optional<Answer> authorise(const httplib::Request& req, QJsonObject& rec, std::optional<Caller>& caller) {
    const QString header = QString::fromStdString(req.get_header_value("Authorization"));
    if (header.isEmpty()) {
      // Each refusal records why in token_state for the request log.
      rec["token_state"] = "missing";
      return refusal(401, "missing_token", "Please sign in.");
    }
    // Case-sensitive with exactly one space, so "bearer x" counts as malformed.
    if (!header.startsWith("Bearer ")) {
      rec["token_state"] = "malformed";
      return refusal(401, "invalid_token", "Please sign in.");
    }
    const QString token = header.mid(7);
    std::lock_guard lock(_s.mutex);
    AccessToken t;
    const State::TokenState state = _s.checkAccessToken(token, t);
    // Logged for expired tokens too; unknown tokens have no serial.
    if (t.serial > 0) rec["token_serial"] = t.serial;
    // Used up only when the header is well formed, before the token's own state, so even a valid
    // token gets the forced refusal.
    if (_s.takeForced401()) {
      rec["token_state"] = "forced";
      return refusal(401, "token_expired", "The access token has expired.");
    }
    switch (state) {
    case State::TokenState::Unknown:
      rec["token_state"] = "unknown";
      return refusal(401, "invalid_token", "The access token is not valid.");
    case State::TokenState::Expired:
      rec["token_state"] = "expired";
      return refusal(401, "token_expired", "The access token has expired.");
    case State::TokenState::Valid:
      break;
    }
    rec["token_state"] = "valid";
    caller = Caller{t.email, t.deviceId};
    return std::nullopt;
  }

  void finish(const QJsonObject& rec) {
    // Runs after the answer is set, so the stored status matches what was written.
    std::lock_guard lock(_s.mutex);
    _s.remember(rec);
  }

  State& _s;
};

// ---------------------------------------------------------------------------
// Control endpoint (loopback peers only)

bool fromLoopback(const httplib::Request& req) {
  // Exact matches only: plain IPv4, IPv6 and IPv4-mapped loopback, but no other 127.x address.
  return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1" || req.remote_addr == "::ffff:127.0.0.1";
}

void reply(httplib::Response& res, int status, const QJsonObject& o) {
  res.status = status;
  // Control answers always carry JSON.
  res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

void installControl(httplib::Server& svr, State& s) {
  // Each control route gets the same steps: a loopback check, an optional JSON object body (empty
  // means {}), the state mutex held while the body runs, and any exception turned into a 400 with
  // its message.
  auto guarded = [&s](auto body) {
    return [&s, body](const httplib::Request& req, httplib::Response& res) {
      if (!fromLoopback(req)) return reply(res, 403, {{"error", "control is only open to loopback peers"}});
      QJsonObject in;
      if (!req.body.empty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        if (!doc.isObject()) return reply(res, 400, {{"error", "expected a JSON object"}});
        in = doc.object();
      }
      try {
        std::lock_guard lock(s.mutex);
        reply(res, 200, body(in));
      } catch (const std::exception& e) {
        reply(res, 400, {{"error", QString::fromUtf8(e.what())}});
      }
    };
  };

  // Counts since the start or the last reset.
  svr.Get("/_control/counters", guarded([&s](const QJsonObject&) { return s.counters(); }));
  svr.Get("/_control/requests",
          guarded([&s](const QJsonObject&) { return QJsonObject{{"requests", s.requests()}}; }));
  // A reset that fails while reloading answers 400 with the reason.
  svr.Post("/_control/reset", guarded([&s](const QJsonObject&) {
             s.reset();
             return QJsonObject{{"ok", true}};
           }));
  // Reloads the data files but keeps tokens, faults and runtime account state.
  svr.Post("/_control/reload", guarded([&s](const QJsonObject&) {
             s.loadAll();
             return QJsonObject{{"ok", true}};
           }));
  // Example: {"kind":"truncate","endpoint":"download","count":1} makes the next download send half
  // the file.
  svr.Post("/_control/fault", guarded([&s](const QJsonObject& in) {
             Fault f;
             // A missing endpoint applies the fault to every endpoint.
             f.endpoint = in.value("endpoint").toString("*");
             f.kind = in.value("kind").toString();
             static const QStringList kinds = {"status", "body", "delay", "truncate", "drop"};
             if (!kinds.contains(f.kind)) throw std::runtime_error("unknown fault kind");
             if (f.endpoint != "*" && !kEndpoints.contains(f.endpoint))
               throw std::runtime_error("unknown endpoint");
             // Body faults answer 200 by default, other kinds 500.
             f.status = in.value("status").toInt(f.kind == "body" ? 200 : 500);
             f.delayMs = in.value("delay_ms").toInt(0);
             f.bytes = in.value("bytes").toInteger(-1);
             // Accepts a number or a text, e.g. 5 becomes "5"; a missing key leaves it empty and
             // no header is sent.
             f.retryAfter = in.value("retry_after").toVariant().toString();
             // -1, the default, keeps the fault until it is cleared; 0 is refused just below.
             f.remaining = in.value("count").toInt(-1);
             if (f.remaining == 0) throw std::runtime_error("count must be positive or -1");
             f.contentType = in.value("content_type").toString(QString::fromStdString(kJson)).toStdString();
             // body_base64 wins over body and allows bytes that are not valid UTF-8.
             f.body = in.contains("body_base64") ? QByteArray::fromBase64(in.value("body_base64").toString().toLatin1())
                                                 : in.value("body").toString().toUtf8();
             s.addFault(f);
             return QJsonObject{{"ok", true}};
           }));
  svr.Post("/_control/clear-faults", guarded([&s](const QJsonObject&) {
             s.clearFaults();
             return QJsonObject{{"ok", true}};
           }));
  svr.Post("/_control/force-401", guarded([&s](const QJsonObject& in) {
             // Defaults to one forced refusal.
             s.force401(in.value("count").toInt(1));
             return QJsonObject{{"ok", true}};
           }));
  svr.Post("/_control/expire-tokens", guarded([&s](const QJsonObject&) {
             s.expireAccessTokens();
             return QJsonObject{{"ok", true}};
           }));
  svr.Post("/_control/config", guarded([&s](const QJsonObject& in) {
             // Only the keys given are changed; tokens and addresses issued before keep their old
             // lifetimes.
             Config& c = s.config();
             if (in.contains("latest_app_version")) c.latest = in.value("latest_app_version").toString();
             if (in.contains("minimum_app_version_allowed"))
               c.minimum = in.value("minimum_app_version_allowed").toString();
             // A value that is not a number becomes 0.
             if (in.contains("access_token_lifetime"))
               c.accessLifetime = in.value("access_token_lifetime").toInteger();
             if (in.contains("download_url_lifetime"))
               c.downloadLifetime = in.value("download_url_lifetime").toInteger();
             // Answers with the whole current config.
             return QJsonObject{{"latest_app_version", c.latest},
                                {"minimum_app_version_allowed", c.minimum},
                                {"access_token_lifetime", c.accessLifetime},
                                {"download_url_lifetime", c.downloadLifetime}};
           }));
}

struct Options {
  std::string host = "127.0.0.1";
  // 0 lets the system choose a free port, which main prints.
  int port = 0;
  QString dataDir;
  std::string cert;
  std::string key;
  bool quiet = false;
  bool keepSessions = false;
};

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "error: %s\nusage: vellmora-reference-server --listen HOST:PORT --data DIR --cert FILE --key FILE "
               "[--quiet]\n",
               problem);
  // Exits with code 2, as the icon renderer does for bad arguments.
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  bool haveListen = false;
  // The two flags take no value; every other option consumes the next argument, and a repeated
  // option overrides the earlier one.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (arg == "--keep-sessions") {
      o.keepSessions = true;
      continue;
    }
    if (i + 1 >= argc) usage(("missing value after " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--listen") {
      // Split at the last colon, so "::1:8443" gives host "::1" and port 8443.
      const auto colon = value.rfind(':');
      if (colon == std::string::npos) usage("--listen needs HOST:PORT");
      o.host = value.substr(0, colon);
      bool ok = false;
      o.port = QString::fromStdString(value.substr(colon + 1)).toInt(&ok);
      // Port 0 is allowed and means any free port.
      if (!ok || o.port < 0 || o.port > 65535) usage("invalid port");
      haveListen = true;
    } else if (arg == "--data") {
      o.dataDir = QString::fromStdString(value);
    } else if (arg == "--cert") {
      o.cert = value;
    } else if (arg == "--key") {
      o.key = value;
    } else {
      usage(("unknown option " + arg).c_str());
    }
  }
  if (!haveListen || o.dataDir.isEmpty() || o.cert.empty() || o.key.empty())
    usage("--listen, --data, --cert and --key are required");
  return o;
}

} // namespace

int main(int argc, char** argv) {
  const Options opt = parseOptions(argc, argv);

  // Stop cleanly on SIGINT/SIGTERM: a dedicated thread waits for them.
  sigset_t stopSignals;
  // SIGINT and SIGTERM are blocked before any thread starts, so every thread inherits the mask and
  // only the sigwait thread below receives them.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client closing early, as drop and truncate faults provoke, would otherwise end the process
  // on the next write.
  std::signal(SIGPIPE, SIG_IGN);

  State state(opt.dataDir);
  try {
    // Bad data files stop the server with exit code 1 before it listens.
    state.loadAll();
    state.keepSessions = opt.keepSessions;
    // Set before loadSessions so issuing later tokens keeps the file in step; loading does not
    // rewrite the file.
    if (opt.keepSessions) state.loadSessions();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }

  httplib::SSLServer svr(opt.cert.c_str(), opt.key.c_str());
  // False when the certificate or key could not be loaded.
  if (!svr.is_valid()) {
    std::fprintf(stderr, "error: cannot load the certificate or key\n");
    return 1;
  }
  // Keep-alive connections hold a worker each; slow-renewal tests need many at once.
  svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Room for the control calls that hand the server a test answer of several megabytes.
  svr.set_payload_max_length(64 << 20);
  // Header and body leave in separate writes: without this every kept-alive
  // answer waits ~40 ms for the client's delayed ACK.
  svr.set_tcp_nodelay(true);

  Router router(state);
  // Each route passes its regex captures to the handler through req.matches.
  svr.Post("/wp-json/api/login", [&](const httplib::Request& q, httplib::Response& r) {
    router.servePublic("login", handleLogin, q, r);
  });
  svr.Post("/wp-json/api/token/refresh", [&](const httplib::Request& q, httplib::Response& r) {
    router.servePublic("refresh", handleRefresh, q, r);
  });
  svr.Get("/wp-json/api/documents", [&](const httplib::Request& q, httplib::Response& r) {
    router.serveAuthorised("documents", handleDocuments, q, r);
  });
  // Ids may contain slashes here, but not in download addresses, whose pattern is "([^/]+)".
  svr.Get("/wp-json/api/documents/(.+)", [&](const httplib::Request& q, httplib::Response& r) {
    router.serveAuthorised("document", handleDocument, q, r);
  });
  svr.Post("/wp-json/api/logs", [&](const httplib::Request& q, httplib::Response& r) {
    router.serveAuthorised("logs", handleLogs, q, r);
  });
  svr.Get("/downloads/([^/]+)", [&](const httplib::Request& q, httplib::Response& r) {
    router.servePublic("download", handleDownload, q, r);
  });
  svr.Get("/media/(.+)", [&](const httplib::Request& q, httplib::Response& r) {
    router.servePublic("media", handleMedia, q, r);
  });
  installControl(svr, state);

  if (!opt.quiet) {
    // Paths only: download signatures travel in the query and are never printed.
    svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      // Method, path and status only; the query is not printed.
      std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }

  int port = opt.port;
  if (port == 0) {
    // Returns the chosen port, or a value below 1 when binding fails.
    port = svr.bind_to_any_port(opt.host);
  } else if (!svr.bind_to_port(opt.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::fprintf(stderr, "error: cannot listen on %s:%d\n", opt.host.c_str(), opt.port);
    return 1;
  }
  // IPv6 hosts need brackets in a URL, e.g. "::1" becomes "[::1]".
  const std::string hostInUrl = opt.host.find(':') != std::string::npos ? "[" + opt.host + "]" : opt.host;
  {
    // baseUrl is read under the mutex elsewhere, so it is set under it too.
    std::lock_guard lock(state.mutex);
    state.baseUrl = QString::fromStdString("https://" + hostInUrl + ":" + std::to_string(port));
    // Printed and flushed at once, so a process reading the pipe learns the chosen port before any
    // request is made.
    std::printf("listening on %s\n", state.baseUrl.toStdString().c_str());
    std::fflush(stdout);
  }

  std::thread([&svr, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Set before stopping so delays under way end promptly instead of holding workers.
    State::stopping = true;
    svr.stop();
  }).detach();

  // Blocks, serving requests, until the signal thread calls stop.
  svr.listen_after_bind();
  return 0;
}
