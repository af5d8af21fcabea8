#include "core/services/api_service.h"
#include "build_config.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/navigation.h"
#include "core/common/package_info.h"
#include "core/common/run_off_thread.h"
#include "core/services/activity_outbox.h"
#include "core/services/session_store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QSysInfo>
#include <QtConcurrent>
#include <memory>
#include <vector>

namespace vl {

namespace {

const QString kToken = QStringLiteral("token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kDeviceId = QStringLiteral("deviceId");
// The most reserved at once for an answer's body (see _send).
constexpr qint64 kReserveLimit = qint64(256) << 20;

struct Config {
    bool loaded = false;
    QString baseUrl;
    QList<QSslCertificate> extraCas;
    std::optional<QSslConfiguration> ssl;
};

Config& config() {
    static Config c;
    if (!c.loaded) {
        c.loaded = true;
        c.baseUrl = QString::fromUtf8(build::kServerBaseUrl);
        const QString caFile = QString::fromUtf8(build::kExtraCaFile);
        if (!caFile.isEmpty()) {
            c.extraCas = QSslCertificate::fromPath(caFile, QSsl::Pem);
            if (c.extraCas.isEmpty()) consoleLine(QStringLiteral("[Api] no CA certificate could be read from ") + caFile);
        }
    }
    return c;
}

QString stripTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

// Whether the transfer itself broke (connection, TLS, proxy, a body cut short).
// Qt also reports an HTTP error status as an error code of its own (400 and 418
// as ProtocolInvalidOperationError, 407 as a proxy error, ...), so the code alone
// says nothing: a reply carries the server's answer when a status arrived and the
// error is not one that only the transfer can cause.
bool transferBroke(const QNetworkReply* reply) {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return true;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

QString endpoint(const char* path) { return ApiService::baseUrl() + QLatin1String(path); }

// The id as exactly one path segment: every byte of its UTF-8 form outside the
// unreserved set is percent-encoded, so "/", "%", "?", "#" and spaces stay
// inside the segment and the server receives exactly the id it listed.
QString pathSegment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

} // namespace

// ---------------------------------------------------------------- answers

QJsonObject ApiResponse::jsonObject() const {
    QJsonParseError err{};
    // An answer kept as bytes only (a large list) is parsed from them: no
    // decoded copy of the whole text is made.
    const QByteArray bytes = body.isEmpty() && !rawBody.isEmpty() ? ApiService::utf8Body(rawBody, contentType)
                                                                   : body.toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        throw AppException(QStringLiteral("The server's answer is not valid JSON (%1 at offset %2)")
                               .arg(err.errorString())
                               .arg(err.offset));
    if (!doc.isObject()) throw AppException(QStringLiteral("The server's answer is not a JSON object"));
    return doc.object();
}

QString ApiService::decodeBody(const QByteArray& body, const QString& contentType) {
    const QStringList parts = contentType.split(QLatin1Char(';'));
    const QString mime = parts.value(0).trimmed().toLower();
    QString charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        if (eq < 0 || p.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0) continue;
        charset = p.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
            charset = charset.mid(1, charset.size() - 2);
    }
    if (!charset.isEmpty()) {
        if (auto enc = QStringConverter::encodingForName(charset.toLatin1().constData())) {
            QStringDecoder decoder(*enc);
            return decoder.decode(body);
        }
        // A charset this system cannot decode: the byte-for-byte reading.
        return QString::fromLatin1(body);
    }
    const bool json = mime == QLatin1String("application/json") ||
                      (mime.startsWith(QLatin1String("application/")) && mime.endsWith(QLatin1String("+json")));
    return json ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

QByteArray ApiService::utf8Body(const QByteArray& body, const QString& contentType) {
    // The bytes as they are wherever decodeBody would read them as (valid) UTF-8.
    const QStringList parts = contentType.split(QLatin1Char(';'));
    const QString mime = parts.value(0).trimmed().toLower();
    QString charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        if (p.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0)
            charset = p.section(QLatin1Char('='), 1).trimmed().remove(QLatin1Char('"'));
    }
    const bool json = mime == QLatin1String("application/json") ||
                      (mime.startsWith(QLatin1String("application/")) && mime.endsWith(QLatin1String("+json")));
    const bool utf8 = charset.isEmpty() ? json
                                        : QStringConverter::encodingForName(charset.toLatin1().constData()) ==
                                              std::optional(QStringConverter::Utf8);
    if (utf8 && body.isValidUtf8()) return body;
    return decodeBody(body, contentType).toUtf8();
}

// ---------------------------------------------------------------- configuration

void ApiService::setServerConfig(QString baseUrl, QList<QSslCertificate> extraCaCertificates) {
    Config& c = config();
    c.baseUrl = stripTrailingSlash(std::move(baseUrl));
    c.extraCas = std::move(extraCaCertificates);
    c.ssl.reset();
    // Open connections were checked against the old trust: never reuse them.
    if (QCoreApplication::instance()) {
        networkAccessManager()->clearConnectionCache();
        networkAccessManager()->clearAccessCache();
    }
}

QString ApiService::baseUrl() { return stripTrailingSlash(config().baseUrl); }

QNetworkAccessManager* ApiService::networkAccessManager() {
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        // Owned by the application object so that it goes before the event loop does.
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        // Close its TLS connections while Qt's TLS backend is still loaded
        // (the application object's children go too late for that).
        qAddPostRoutine([] { delete nam.data(); });
        // Follow a redirect only within the same origin: an Authorization
        // header must never travel to another host.
        nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return nam;
}

QSslConfiguration ApiService::sslConfiguration() {
    Config& c = config();
    if (!c.ssl) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!c.extraCas.isEmpty()) {
            // Adding certificates turns off Qt's on-demand loading of the
            // system's roots, so list those explicitly: extra, never instead.
            ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + c.extraCas);
        }
        c.ssl = ssl;
    }
    return *c.ssl;
}

QNetworkRequest ApiService::downloadRequest(const QUrl& url) {
    QNetworkRequest req(url);
    req.setSslConfiguration(sslConfiguration());
    req.setTransferTimeout(0);
    return req;
}

QString ApiService::networkErrorText(const QNetworkReply* reply) {
    QString text = reply->errorString();
    const QUrl url = reply->url();
    const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                        QUrl::RemoveUserInfo)
                               .toString();
    for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()})
        if (!form.isEmpty()) text.replace(form, origin);
    // Whatever still looks like the query part of the address goes too.
    if (url.hasQuery()) text.replace(url.query(QUrl::FullyEncoded), QStringLiteral("…"));
    return text;
}

// ---------------------------------------------------------------- transport

QCoro::Task<ApiResponse> ApiService::_send(QByteArray method, QString url, std::optional<QByteArray> body,
                                           std::optional<QString> token, std::chrono::milliseconds transferTimeout,
                                           bool decodeText) {
    QNetworkRequest req{QUrl(url)};
    req.setSslConfiguration(sslConfiguration());
    // No time limit unless the caller asks for one (start-up check, activity records).
    req.setTransferTimeout(int(transferTimeout.count()));
    req.setRawHeader("Content-Type", "application/json");
    if (token) req.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token->toUtf8());

    QNetworkAccessManager* nam = networkAccessManager();
    QNetworkReply* raw = body ? nam->sendCustomRequest(req, method, *body) : nam->sendCustomRequest(req, method);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
    // The body is taken as it arrives, at most 1 MB waiting in the reply: left
    // there, a 50 MB answer waits in thousands of small pieces and is then
    // copied whole. The whole length is reserved at once when the answer names
    // it (up to kReserveLimit; pages not yet written cost no memory), so the
    // window never waits for the growing buffer to be copied.
    raw->setReadBufferSize(qint64(1) << 20);
    auto received = std::make_shared<QByteArray>();
    auto take = [raw, received] {
        if (received->isEmpty()) {
            const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > 0) received->reserve(qsizetype(std::min(length, kReserveLimit)));
        }
        received->append(raw->readAll());
    };
    QObject::connect(raw, &QIODevice::readyRead, raw, take);
    co_await reply.get();

    if (transferBroke(reply.get())) throw NetworkFailure(networkErrorText(reply.get()));

    ApiResponse r;
    r.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    take();
    r.rawBody = std::move(*received);
    if (decodeText) r.body = decodeBody(r.rawBody, r.contentType);
    co_return r;
}

QCoro::Task<ApiResponse> ApiService::login(QString email, QString password, QString deviceId) {
    const JsonFields body{{QStringLiteral("username"), email},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("device_id"), deviceId}};
    auto sent = _send("POST", endpoint("/wp-json/api/login"), body.encode(), std::nullopt);
    co_return co_await sent;
}

QCoro::Task<ApiResponse> ApiService::refreshToken(QString appVersion, QString deviceId, QString language, QString os,
                                                  QString refreshToken, std::chrono::milliseconds transferTimeout) {
    consoleLine(QStringLiteral("Refreshing token - os: %1, app_version: %2, language: %3, deviceId: %4")
                    .arg(os, appVersion, language, deviceId));
    const JsonFields body{{QStringLiteral("refresh_token"), refreshToken},
                          {QStringLiteral("os"), os},
                          {QStringLiteral("app_version"), appVersion},
                          {QStringLiteral("language"), language},
                          {QStringLiteral("device_id"), deviceId}};
    auto sent = _send("POST", endpoint("/wp-json/api/token/refresh"), body.encode(), std::nullopt, transferTimeout);
    co_return co_await sent;
}

// ---------------------------------------------------------------- authorised calls

QCoro::Task<ApiResponse> ApiService::_authenticatedGet(QString url) {
    auto sent = _authenticated("GET", std::move(url), std::nullopt);
    co_return co_await sent;
}

QCoro::Task<ApiResponse> ApiService::_authenticatedPost(QString url, JsonFields body) {
    auto sent = _authenticated("POST", std::move(url), body.encode());
    co_return co_await sent;
}

QCoro::Task<ApiResponse> ApiService::_authenticated(QByteArray method, QString url, std::optional<QByteArray> body,
                                                    std::chrono::milliseconds transferTimeout, bool startsOutbox,
                                                    bool decodeText) {
    SessionStore* store = SessionStore::instance();
    const std::optional<QString> token = co_await store->getString(kToken);
    if (!token || token->isEmpty()) throw AppException(QStringLiteral("Token not found. Please login."));

    ApiResponse first = co_await _send(method, url, body, *token, transferTimeout, decodeText);
    if (first.statusCode != 401) {
        // The server answers again: whatever waits in the outbox can go now.
        if (startsOutbox && first.statusCode >= 200 && first.statusCode < 300)
            if (ActivityOutbox* outbox = ActivityOutbox::instance()) outbox->flush();
        co_return first;
    }

    // A renewal that finished while this request was on its way has already
    // replaced the token it was sent with: repeat with the new one instead of
    // renewing again.
    std::optional<QString> current = co_await store->getString(kToken);
    bool renewed = current && !current->isEmpty() && *current != *token;
    if (!renewed) {
        renewed = co_await _handle401();
        if (!renewed) co_return first;
        current = co_await store->getString(kToken);
    }
    // The repeated request's answer is the result, whatever its status.
    auto repeated = _send(method, url, body, current.value_or(QString()), transferTimeout, decodeText);
    ApiResponse second = co_await repeated;
    if (startsOutbox && second.statusCode >= 200 && second.statusCode < 300)
        if (ActivityOutbox* outbox = ActivityOutbox::instance()) outbox->flush();
    co_return second;
}

QCoro::Task<bool> ApiService::_handle401() {
    if (_refreshInProgress && _pendingRefresh) {
        QFuture<bool> pending = *_pendingRefresh;
        const bool ok = co_await pending; // a failure of the renewal is rethrown here too
        co_return ok;
    }
    // Flag and pending outcome are set together, before the first wait.
    _refreshInProgress = true;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    _pendingRefresh = promise->future();

    bool ok = false;
    std::exception_ptr failure;
    try {
        ok = co_await _doRefresh();
    } catch (...) {
        failure = std::current_exception();
    }
    _refreshInProgress = false;
    _pendingRefresh.reset();
    if (failure) {
        promise->setException(failure);
        promise->finish();
        std::rethrow_exception(failure);
    }
    promise->addResult(ok);
    promise->finish();
    co_return ok;
}

QCoro::Task<bool> ApiService::_doRefresh() {
    SessionStore* store = SessionStore::instance();
    const std::optional<QString> refresh = co_await store->getString(kRefreshToken);
    const std::optional<QString> deviceId = co_await store->getString(kDeviceId);
    if (refresh && deviceId) {
        try {
            const QString language = _language();
            const QString os = _getOS();
            const QString version = _getAppVersion();
            const ApiResponse r = co_await refreshToken(version, *deviceId, language, os, *refresh);
            if (r.statusCode == 200) {
                const QJsonValue access = r.jsonObject().value(QLatin1String("access_token"));
                if (access.isString()) {
                    co_await store->setString(kToken, access.toString());
                    co_return true;
                }
                if (!access.isUndefined() && !access.isNull())
                    throw AppException(QStringLiteral("\"access_token\" in the renewal answer is not text"));
            }
        } catch (const std::exception& e) {
            consoleLine(QStringLiteral("Error during auto-refresh: ") + failureText(e));
        }
    }
    // Started, not awaited: the caller goes on with its 401 answer.
    _redirectToLogin();
    co_return false;
}

QCoro::Task<> ApiService::_redirectToLogin() {
    try {
        SessionStore* store = SessionStore::instance();
        co_await store->remove(kToken);
        co_await store->remove(kRefreshToken);
        if (Navigator* nav = currentNavigator()) nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
    } catch (const std::exception& e) {
        // Nobody awaits this task: report here or the failure would vanish.
        consoleLine(QStringLiteral("Error during redirect to login: ") + failureText(e));
    }
}

// ---------------------------------------------------------------- operations

namespace {
// The list answer read on a worker: a list of 160,000 documents is some 50 MB of
// JSON, whose parsing would otherwise stop the window for seconds. Failures
// travel back as text and are thrown on the caller's side.
struct DecodedList {
    QList<Document> documents;
    std::optional<QString> failure;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skipSpace(const QByteArray& s, qsizetype i) {
    while (i < s.size() && isJsonSpace(s.at(i))) ++i;
    return i;
}

// One past the JSON value that starts at i, found by strings and nesting only
// (the value itself is checked by the parser later); -1 when it does not end.
qsizetype valueEnd(const QByteArray& s, qsizetype i) {
    int depth = 0;
    bool inString = false;
    for (; i < s.size(); ++i) {
        const char c = s.at(i);
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return i; // a number or literal ends at its container's end
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',' || c == ':' || isJsonSpace(c))) {
            return i;
        }
    }
    return depth == 0 && !inString ? i : -1;
}

// The list read part by part: the answer's members and each entry of
// "documents" are parsed on their own, so the parsed form of the whole answer
// (about twice its size) never exists next to the records. nullopt when the
// answer is not a plain object with a list of objects, or any part does not
// parse: the whole answer is then parsed at once, which gives the precise
// message.
//
// The structure is checked first, front to back; then the entries are read
// from the last to the first and the bytes behind them are given back as they
// go, so the answer's bytes and its records never exist whole side by side.
// What remains of the bytes always holds every entry not yet read, so the
// whole-answer parse of a broken entry still sees everything up to it and
// reports the same first fault (nothing before it has been given back).
std::optional<QList<Document>> decodeByParts(QByteArray& s) {
    auto parses = [](const QByteArray& value) {
        QJsonParseError err{};
        const bool array = QJsonDocument::fromJson(QByteArray('[' + value + ']'), &err).isArray();
        return array && err.error == QJsonParseError::NoError;
    };
    qsizetype i = skipSpace(s, 0);
    if (i >= s.size() || s.at(i) != '{') return std::nullopt;
    i = skipSpace(s, i + 1);
    qsizetype listBegin = -1, listEnd = -1;
    if (i < s.size() && s.at(i) == '}') {
        i = i + 1;
    } else {
        for (;;) {
            if (i >= s.size() || s.at(i) != '"') return std::nullopt;
            const qsizetype keyEnd = valueEnd(s, i);
            if (keyEnd < 0) return std::nullopt;
            const QByteArray key = s.mid(i + 1, keyEnd - i - 2);
            if (key.contains('\\')) return std::nullopt; // an escaped key: leave it to the parser
            i = skipSpace(s, keyEnd);
            if (i >= s.size() || s.at(i) != ':') return std::nullopt;
            i = skipSpace(s, i + 1);
            const qsizetype end = valueEnd(s, i);
            if (end < 0 || end == i) return std::nullopt;
            if (key == "documents") {
                if (listBegin >= 0) return std::nullopt; // named twice: the parser decides
                listBegin = i;
                listEnd = end;
            } else if (!parses(s.mid(i, end - i))) {
                return std::nullopt;
            }
            i = skipSpace(s, end);
            if (i < s.size() && s.at(i) == ',') {
                i = skipSpace(s, i + 1);
                continue;
            }
            if (i < s.size() && s.at(i) == '}') {
                ++i;
                break;
            }
            return std::nullopt;
        }
    }
    if (skipSpace(s, i) != s.size()) return std::nullopt;
    if (listBegin < 0) return QList<Document>(); // no list: no documents
    if (s.at(listBegin) != '[') return std::nullopt; // null or another type: the parser decides

    // Where each entry lies (begin, end), found by strings and nesting only.
    std::vector<std::pair<qsizetype, qsizetype>> entries;
    i = skipSpace(s, listBegin + 1);
    if (i < listEnd - 1) {
        for (;;) {
            if (i >= listEnd || s.at(i) != '{') return std::nullopt;
            const qsizetype end = valueEnd(s, i);
            if (end < 0 || end > listEnd) return std::nullopt;
            entries.emplace_back(i, end);
            i = skipSpace(s, end);
            if (i < listEnd && s.at(i) == ',') {
                i = skipSpace(s, i + 1);
                continue;
            }
            if (i == listEnd - 1 && s.at(i) == ']') break;
            return std::nullopt;
        }
    } else if (s.at(i) != ']') {
        return std::nullopt;
    }

    // Giving bytes back in place needs the only reference to them (a shared
    // array would be copied instead); shrinking a large block returns its pages.
    constexpr qsizetype kReleaseStep = qsizetype(1) << 20;
    const bool release = s.isDetached();
    QList<Document> documents(qsizetype(entries.size()));
    for (auto k = qsizetype(entries.size()); k-- > 0;) {
        const auto [begin, end] = entries[size_t(k)];
        QJsonParseError err{};
        const QJsonDocument entry =
            QJsonDocument::fromJson(QByteArray::fromRawData(s.constData() + begin, end - begin), &err);
        if (err.error != QJsonParseError::NoError || !entry.isObject()) return std::nullopt;
        documents[k] = Document::fromJson(entry.object());
        if (release && s.size() - begin > kReleaseStep) {
            s.truncate(begin);
            s.squeeze();
        }
    }
    return documents;
}

DecodedList decodeDocumentList(ApiResponse answer) {
    DecodedList out;
    try {
        {
            QByteArray bytes = ApiService::utf8Body(answer.rawBody, answer.contentType);
            answer.rawBody = QByteArray();
            if (std::optional<QList<Document>> parts = decodeByParts(bytes)) {
                out.documents = std::move(*parts);
                return out;
            }
            answer.rawBody = std::move(bytes); // UTF-8 now: read as such below
            answer.contentType = QStringLiteral("application/json");
        }
        QJsonValue list;
        {
            const QJsonObject object = answer.jsonObject();
            answer.rawBody = QByteArray(); // the bytes go before the records are made
            list = object.value(QLatin1String("documents"));
        }
        if (list.isUndefined() || list.isNull()) return out;
        if (!list.isArray())
            throw AppException(QStringLiteral("Unexpected answer from the server: \"documents\" is not a list"));
        QJsonArray items = list.toArray();
        list = QJsonValue();
        out.documents.reserve(items.size());
        for (const QJsonValue& item : std::as_const(items)) {
            if (!item.isObject())
                throw AppException(
                    QStringLiteral("Unexpected answer from the server: an entry of \"documents\" is not an object"));
            out.documents.append(Document::fromJson(item.toObject()));
        }
    } catch (const AppException& e) {
        out.documents.clear();
        out.failure = e.message();
    }
    return out;
}
} // namespace

QCoro::Task<QList<Document>> ApiService::getDocuments() {
    // Kept as bytes: decoded on the worker below, never as a whole text here.
    auto sent = _authenticated("GET", endpoint("/wp-json/api/documents"), std::nullopt, {}, true, false);
    ApiResponse r = co_await sent;
    if (r.statusCode != 200)
        throw AppException(QStringLiteral("Error retrieving documents: ") + QString::number(r.statusCode));
    // Moved, not copied, into the worker: the reader gives the bytes back while
    // it reads, which needs the only reference to them.
    auto decode = [answer = std::move(r)]() mutable { return decodeDocumentList(std::move(answer)); };
    QFuture<DecodedList> decoding = QtConcurrent::run(std::move(decode));
    co_await decoding;
    // Taken out of the future, not copied: the list must have no second owner
    // (the library sorts it in place).
    DecodedList decoded = decoding.takeResult();
    if (decoded.failure) throw AppException(*decoded.failure);
    co_return std::move(decoded.documents);
}

QCoro::Task<DocumentDetails> ApiService::getDocumentDetails(QString documentId) {
    // "", "." and ".." cannot be one segment (an encoded dot is still a dot): they
    // would address the list or the parent route, with the bearer token.
    if (documentId.isEmpty() || documentId == QLatin1String(".") || documentId == QLatin1String(".."))
        throw AppException(QStringLiteral("Invalid document identifier"));
    const QString url = endpoint("/wp-json/api/documents/") + pathSegment(documentId);
    const ApiResponse r = co_await _authenticatedGet(url);
    if (r.statusCode != 200)
        throw AppException(QStringLiteral("Error retrieving document: ") + QString::number(r.statusCode));
    co_return DocumentDetails::fromJson(r.jsonObject());
}

QByteArray ApiService::activityRecord(const QString& action, const QString& documentId, const JsonFields& details,
                                      std::chrono::system_clock::time_point when) {
    // Built by hand to keep the field order, details included.
    return QByteArrayLiteral("{\"action\":") + encodeJsonValue(action) + QByteArrayLiteral(",\"document_id\":") +
           encodeJsonValue(documentId) + QByteArrayLiteral(",\"timestamp\":") +
           encodeJsonValue(formatTimestamp(when)) + QByteArrayLiteral(",\"details\":") + details.encode() + '}';
}

QCoro::Task<ApiResponse> ApiService::postActivityRecord(QByteArray record) {
    auto sent = _authenticated("POST", endpoint("/wp-json/api/logs"), record, kActivityTransferTimeout, false);
    co_return co_await sent;
}

QCoro::Task<ActivityOutbox::SendResult> ApiService::sendKeptRecord(QByteArray record) {
    using Outcome = ActivityOutbox::Outcome;
    ApiResponse r;
    QString failure;
    try {
        auto sent = postActivityRecord(std::move(record));
        r = co_await sent;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!failure.isEmpty()) co_return ActivityOutbox::SendResult{Outcome::Unavailable, 0, failure};
    if (r.statusCode == 200 || r.statusCode == 201) co_return ActivityOutbox::SendResult{Outcome::Accepted, r.statusCode, {}};
    if (r.statusCode >= 500 || r.statusCode == 401)
        co_return ActivityOutbox::SendResult{Outcome::Unavailable, r.statusCode, {}};
    co_return ActivityOutbox::SendResult{Outcome::Refused, r.statusCode, {}};
}

namespace {
// Keeps a record the server could not take now; the caller still reports its failure.
QCoro::Task<> keepForLater(QByteArray record, QString action, QString documentId) {
    ActivityOutbox* outbox = ActivityOutbox::instance();
    if (!outbox) co_return;
    // Bound first: a lambda built inside a co_await expression is destroyed twice by g++ 12.
    auto appending = runOffThread([outbox, record] { return outbox->append(record); });
    const bool kept = co_await appending;
    if (kept) consoleLine(QStringLiteral("[Outbox] kept to send later: ") + action + QStringLiteral(" for ") + documentId);
}
} // namespace

QCoro::Task<> ApiService::logAction(QString action, QString documentId, JsonFields details) {
    const QByteArray record = activityRecord(action, documentId, details, std::chrono::system_clock::now());
    ApiResponse r;
    std::exception_ptr unreachable;
    try {
        auto sent = _authenticated("POST", endpoint("/wp-json/api/logs"), record, kActivityTransferTimeout);
        r = co_await sent;
    } catch (const NetworkFailure&) {
        unreachable = std::current_exception(); // no co_await inside a handler
    }
    if (unreachable || r.statusCode >= 500) {
        auto keeping = keepForLater(record, action, documentId);
        co_await keeping;
        if (unreachable) std::rethrow_exception(unreachable);
    }
    if (r.statusCode != 200 && r.statusCode != 201)
        throw AppException(QStringLiteral("Error logging action: ") + QString::number(r.statusCode));
}

// ---------------------------------------------------------------- environment

QString ApiService::_getOS() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows ") + QSysInfo::kernelVersion();
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos ") + QSysInfo::productVersion();
#else
    return QStringLiteral("linux ") + QSysInfo::prettyProductName();
#endif
}

QString ApiService::_getAppVersion() { return PackageInfo::current().version; }

QString ApiService::_language() {
    if (!currentNavigator()) return QStringLiteral("en");
    const QLocale::Language lang = QLocale().language();
    if (lang == QLocale::C || lang == QLocale::AnyLanguage) return QStringLiteral("en");
    // Qt's codes are the current ISO 639 ones ("he", not "iw").
    return QLocale::languageToCode(lang);
}

QString ApiService::formatTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(when.time_since_epoch()).count();
    qint64 ms = us / 1000;
    qint64 micro = us % 1000;
    if (micro < 0) { // before 1970: keep the fraction positive
        micro += 1000;
        ms -= 1;
    }
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    QString text = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micro != 0) text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

} // namespace vl
