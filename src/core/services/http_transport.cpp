#include "core/services/http_transport.h"
#include "build_config.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

namespace vl {

namespace {

// The most reserved at once for an answer's body (see send).
constexpr qint64 kReserveLimit = qint64(256) << 20;

QPointer<HttpTransport>& current() {
    static QPointer<HttpTransport> transport;
    return transport;
}

QString stripTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

QString seconds(std::chrono::milliseconds ms) {
    const double s = double(ms.count()) / 1000.0;
    return QLocale::c().toString(s, 'g', 3) + QStringLiteral(" s");
}

} // namespace

// ---------------------------------------------------------------- answers

QJsonObject ApiResponse::jsonObject() const {
    QJsonParseError err{};
    // An answer kept as bytes only (a large list) is parsed from them: no
    // decoded copy of the whole text is made.
    const QByteArray bytes = body.isEmpty() && !rawBody.isEmpty() ? HttpTransport::utf8Body(rawBody, contentType)
                                                                   : body.toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The server's answer is not valid JSON (%1 at offset %2)"),
                                     {err.errorString(), QString::number(err.offset)}});
    if (!doc.isObject()) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The server's answer is not a JSON object")});
    return doc.object();
}

QString HttpTransport::decodeBody(const QByteArray& body, const QString& contentType) {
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

QByteArray HttpTransport::utf8Body(const QByteArray& body, const QString& contentType) {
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

std::optional<std::chrono::seconds> HttpTransport::parseRetryAfter(const QByteArray& value) {
    const QByteArray v = value.trimmed();
    if (v.isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok) return n >= 0 ? std::optional(std::chrono::seconds(n)) : std::nullopt;
    // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT").
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(v), Qt::RFC2822Date);
    if (!when.isValid()) return std::nullopt;
    return std::chrono::seconds(std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when)));
}

// ---------------------------------------------------------------- the instance

HttpTransport::HttpTransport(QObject* parent) : QObject(parent) {
    _baseUrl = QString::fromUtf8(build::kServerBaseUrl);
    const QString caFile = QString::fromUtf8(build::kExtraCaFile);
    if (!caFile.isEmpty()) {
        _extraCas = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (_extraCas.isEmpty()) consoleLine(QStringLiteral("[Api] no CA certificate could be read from ") + caFile);
    }
}

HttpTransport* HttpTransport::instance() {
    QPointer<HttpTransport>& t = current();
    if (!t) {
        // Owned by the application object so that it goes before the event loop does.
        t = new HttpTransport(QCoreApplication::instance());
        // Its TLS connections close while Qt's TLS backend is still loaded (the
        // application object's children go too late for that).
        qAddPostRoutine([] { delete current().data(); });
    }
    return t;
}

void HttpTransport::setServer(QString baseUrl, QList<QSslCertificate> extraCaCertificates) {
    _baseUrl = stripTrailingSlash(std::move(baseUrl));
    _extraCas = std::move(extraCaCertificates);
    _ssl.reset();
    // Connections verified under the old trust must not carry requests under the new one.
    if (_network) _network->clearConnectionCache();
}

QString HttpTransport::baseUrl() const { return stripTrailingSlash(_baseUrl); }

QNetworkAccessManager* HttpTransport::network() {
    if (!_network) {
        _network = new QNetworkAccessManager(this);
        // Follow a redirect only within the same origin: an Authorization
        // header must never travel to another host.
        _network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return _network;
}

QSslConfiguration HttpTransport::sslConfiguration() {
    if (!_ssl) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!_extraCas.isEmpty()) {
            // Adding certificates turns off Qt's on-demand loading of the
            // system's roots, so list those explicitly: extra, never instead.
            // Read once per process: parsing the system's roots takes long on a busy machine.
            static const QList<QSslCertificate> systemRoots = QSslConfiguration::systemCaCertificates();
            ssl.setCaCertificates(systemRoots + _extraCas);
        }
        _ssl = ssl;
    }
    return *_ssl;
}

QNetworkRequest HttpTransport::streamRequest(const QUrl& url) const {
    QNetworkRequest req(url);
    req.setSslConfiguration(const_cast<HttpTransport*>(this)->sslConfiguration());
    // Qt's transfer timeout is a stall limit: it restarts with every byte.
    req.setTransferTimeout(int(_deadlines.stall.count()));
    return req;
}

QString HttpTransport::errorText(const QNetworkReply* reply) {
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

// Qt also reports an HTTP error status as an error code of its own (400 and 418
// as ProtocolInvalidOperationError, 407 as a proxy error, ...), so the code alone
// says nothing: a reply carries the server's answer when a status arrived and the
// error is not one that only the transfer can cause.
bool HttpTransport::transferBroke(const QNetworkReply* reply) {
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

QCoro::Task<ApiResponse> HttpTransport::send(HttpRequest request) {
    const std::chrono::milliseconds deadline =
        request.deadline.count() > 0 ? request.deadline : _deadlines.apiCall;
    // The deadline counts from here: setting up the request is part of the wait.
    QElapsedTimer started;
    started.start();
    QNetworkRequest req{QUrl(request.url)};
    req.setSslConfiguration(sslConfiguration());
    // The deadline below covers the whole answer; Qt's own limit stays off.
    req.setTransferTimeout(0);
    req.setRawHeader("Content-Type", "application/json");
    if (request.bearer) req.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + request.bearer->toUtf8());
    for (const auto& [name, value] : std::as_const(request.headers)) req.setRawHeader(name, value);

    QNetworkAccessManager* nam = network();
    QNetworkReply* raw = request.body ? nam->sendCustomRequest(req, request.method, *request.body)
                                      : nam->sendCustomRequest(req, request.method);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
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
    auto timedOut = std::make_shared<bool>(false);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(std::max<qint64>(0, deadline.count() - started.elapsed()));
    if (!raw->isFinished()) co_await reply.get();
    timer.stop();

    if (*timedOut)
        throw NetworkFailure(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The server did not answer within %1"), {seconds(deadline)}},
                             NetworkFailure::Kind::TimedOut);
    if (transferBroke(raw)) {
        const auto kind = raw->error() == QNetworkReply::SslHandshakeFailedError ? NetworkFailure::Kind::TlsRefused
                                                                                  : NetworkFailure::Kind::NoAnswer;
        throw NetworkFailure(errorText(raw), kind);
    }

    ApiResponse r;
    r.statusCode = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.contentType = QString::fromLatin1(raw->rawHeader("Content-Type"));
    r.retryAfter = parseRetryAfter(raw->rawHeader("Retry-After"));
    take();
    r.rawBody = std::move(*received);
    if (request.decodeText) r.body = decodeBody(r.rawBody, r.contentType);
    co_return r;
}

} // namespace vl
