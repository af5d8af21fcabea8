#include "core/services/api_service.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/navigation.h"
#include "core/common/package_info.h"
#include "core/common/run_off_thread.h"
#include "core/services/activity_outbox.h"
#include "core/services/document_list_decoder.h"
#include "core/services/renewal_policy.h"
#include "core/services/session_store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSysInfo>
#include <QUuid>
#include <QtConcurrent>
#include <memory>

namespace vl {

namespace {

HttpTransport* transport() { return HttpTransport::instance(); }

QString endpoint(const char* path) { return ApiService::baseUrl() + QLatin1String(path); }

// The id as exactly one path segment: every byte of its UTF-8 form outside the
// unreserved set is percent-encoded, so "/", "%", "?", "#" and spaces stay
// inside the segment and the server receives exactly the id it listed.
QString pathSegment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

HttpRequest apiRequest(QByteArray method, QString url, std::optional<QByteArray> body = std::nullopt) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
}

void startOutboxFlush() {
    if (ActivityOutbox* outbox = ActivityOutbox::instance()) outbox->flush();
}

} // namespace

// ---------------------------------------------------------------- configuration

QString ApiService::decodeBody(const QByteArray& body, const QString& contentType) {
    return HttpTransport::decodeBody(body, contentType);
}

QByteArray ApiService::utf8Body(const QByteArray& body, const QString& contentType) {
    return HttpTransport::utf8Body(body, contentType);
}

void ApiService::setServerConfig(QString baseUrl, QList<QSslCertificate> extraCaCertificates) {
    transport()->setServer(std::move(baseUrl), std::move(extraCaCertificates));
}

QString ApiService::baseUrl() { return transport()->baseUrl(); }
QNetworkAccessManager* ApiService::networkAccessManager() { return transport()->network(); }
QSslConfiguration ApiService::sslConfiguration() { return transport()->sslConfiguration(); }
QNetworkRequest ApiService::downloadRequest(const QUrl& url) { return transport()->streamRequest(url); }
QString ApiService::networkErrorText(const QNetworkReply* reply) { return HttpTransport::errorText(reply); }

// ---------------------------------------------------------------- public calls

QCoro::Task<ApiResponse> ApiService::login(QString email, QString password, QString deviceId) {
    const JsonFields body{{QStringLiteral("username"), email},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("device_id"), deviceId}};
    auto sent = transport()->send(apiRequest("POST", endpoint("/wp-json/api/login"), body.encode()));
    co_return co_await sent;
}

QCoro::Task<ApiResponse> ApiService::refreshToken(QString appVersion, QString deviceId, QString language, QString os,
                                                  QString refreshToken, std::chrono::milliseconds deadline) {
    consoleLine(QStringLiteral("Refreshing token - os: %1, app_version: %2, language: %3, deviceId: %4")
                    .arg(os, appVersion, language, deviceId));
    const JsonFields body{{QStringLiteral("refresh_token"), refreshToken},
                          {QStringLiteral("os"), os},
                          {QStringLiteral("app_version"), appVersion},
                          {QStringLiteral("language"), language},
                          {QStringLiteral("device_id"), deviceId}};
    HttpRequest request = apiRequest("POST", endpoint("/wp-json/api/token/refresh"), body.encode());
    request.deadline = deadline;
    auto sent = transport()->send(std::move(request));
    co_return co_await sent;
}

// ---------------------------------------------------------------- authorised calls

QCoro::Task<ApiResponse> ApiService::_authenticatedGet(QString url) {
    auto sent = _authenticated(apiRequest("GET", std::move(url)));
    co_return co_await sent;
}

QCoro::Task<ApiResponse> ApiService::_authenticatedPost(QString url, JsonFields body) {
    auto sent = _authenticated(apiRequest("POST", std::move(url), body.encode()));
    co_return co_await sent;
}

QCoro::Task<ApiResponse> ApiService::_authenticated(HttpRequest request, bool startsOutbox) {
    SessionStore* store = SessionStore::instance();
    const std::optional<QString> token = co_await store->getString(session_keys::token);
    if (!token || token->isEmpty()) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Token not found. Please login.")});

    request.bearer = *token;
    auto firstSent = transport()->send(request);
    ApiResponse first = co_await firstSent;
    if (first.statusCode != 401) {
        // The server answers again: whatever waits in the outbox can go now.
        if (startsOutbox && first.statusCode >= 200 && first.statusCode < 300) startOutboxFlush();
        co_return first;
    }

    // A renewal that finished while this request was on its way has already
    // replaced the token it was sent with: repeat with the new one instead of
    // renewing again.
    std::optional<QString> current = co_await store->getString(session_keys::token);
    const bool alreadyRenewed = current && !current->isEmpty() && *current != *token;
    if (!alreadyRenewed) {
        const RenewalResult renewal = co_await _handle401();
        if (renewal == RenewalResult::Kept) first.renewalUnavailable = true;
        if (renewal != RenewalResult::Renewed) co_return first;
        current = co_await store->getString(session_keys::token);
    }
    // The repeated request's answer is the result, whatever its status.
    request.bearer = current.value_or(QString());
    auto repeated = transport()->send(std::move(request));
    ApiResponse second = co_await repeated;
    if (startsOutbox && second.statusCode >= 200 && second.statusCode < 300) startOutboxFlush();
    co_return second;
}

QCoro::Task<ApiService::RenewalResult> ApiService::_handle401() {
    if (_refreshInProgress && _pendingRefresh) {
        QFuture<RenewalResult> pending = *_pendingRefresh;
        const RenewalResult result = co_await pending; // a failure of the renewal is rethrown here too
        co_return result;
    }
    // Flag and pending outcome are set together, before the first wait.
    _refreshInProgress = true;
    auto promise = std::make_shared<QPromise<RenewalResult>>();
    promise->start();
    _pendingRefresh = promise->future();

    RenewalResult result = RenewalResult::Kept;
    std::exception_ptr failure;
    try {
        result = co_await _doRefresh();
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
    promise->addResult(result);
    promise->finish();
    co_return result;
}

QCoro::Task<ApiService::RenewalResult> ApiService::_doRefresh() {
    SessionStore* store = SessionStore::instance();
    const std::optional<QString> refresh = co_await store->getString(session_keys::refreshToken);
    const std::optional<QString> deviceId = co_await store->getString(session_keys::deviceId);
    if (refresh && deviceId) {
        ApiResponse r;
        bool answered = false;
        try {
            auto sent = refreshToken(_getAppVersion(), *deviceId, _language(), _getOS(), *refresh);
            r = co_await sent;
            answered = true;
        } catch (const std::exception& e) {
            // No answer or none in time says nothing about the session.
            consoleLine(QStringLiteral("Error during auto-refresh: ") + failureText(e));
        }
        if (!answered) co_return RenewalResult::Kept;
        switch (renewalVerdict(r.statusCode)) {
        case RenewalVerdict::KeepSession:
            consoleLine(QStringLiteral("Error during auto-refresh: the server answered %1; the session is kept")
                            .arg(r.statusCode));
            co_return RenewalResult::Kept;
        case RenewalVerdict::Renewed: {
            QString access;
            try {
                const QJsonValue v = r.jsonObject().value(QLatin1String("access_token"));
                if (!v.isString()) throw AppException(QStringLiteral("\"access_token\" in the renewal answer is not text"));
                access = v.toString();
            } catch (const std::exception& e) {
                // A renewal answer that cannot be read leaves the session as it was, as at start.
                consoleLine(QStringLiteral("Error during auto-refresh: ") + failureText(e));
                co_return RenewalResult::Kept;
            }
            co_await store->setString(session_keys::token, access);
            co_return RenewalResult::Renewed;
        }
        case RenewalVerdict::SignOut:
            break;
        }
    }
    // Started, not awaited: the caller goes on with its 401 answer.
    _redirectToLogin();
    co_return RenewalResult::SignedOut;
}

QCoro::Task<> ApiService::_redirectToLogin() {
    try {
        SessionStore* store = SessionStore::instance();
        co_await store->remove(session_keys::token);
        co_await store->remove(session_keys::refreshToken);
        if (Navigator* nav = currentNavigator()) nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
    } catch (const std::exception& e) {
        // Nobody awaits this task: report here or the failure would vanish.
        consoleLine(QStringLiteral("Error during redirect to login: ") + failureText(e));
    }
}

// ---------------------------------------------------------------- operations

QCoro::Task<QList<Document>> ApiService::getDocuments() {
    // Kept as bytes: decoded on the worker below, never as a whole text here.
    HttpRequest request = apiRequest("GET", endpoint("/wp-json/api/documents"));
    request.decodeText = false;
    auto sent = _authenticated(std::move(request));
    ApiResponse r = co_await sent;
    if (r.statusCode != 200) {
        const ShownText message{QT_TRANSLATE_NOOP("vl::Message", "Error retrieving documents: %1"), {QString::number(r.statusCode)}};
        // The server cannot serve now: the library may show what it kept.
        if (r.statusCode >= 500 || r.renewalUnavailable) throw ServerUnavailable(message);
        throw AppException(message);
    }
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
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Invalid document identifier")});
    const QString url = endpoint("/wp-json/api/documents/") + pathSegment(documentId);
    const ApiResponse r = co_await _authenticatedGet(url);
    if (r.statusCode != 200)
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Error retrieving document: %1"), {QString::number(r.statusCode)}});
    co_return DocumentDetails::fromJson(r.jsonObject());
}

QByteArray ApiService::activityRecord(const QString& action, const QString& documentId, const JsonFields& details,
                                      std::chrono::system_clock::time_point when) {
    // Built by hand to keep the field order, details included.
    return QByteArrayLiteral("{\"action\":") + encodeJsonValue(action) + QByteArrayLiteral(",\"document_id\":") +
           encodeJsonValue(documentId) + QByteArrayLiteral(",\"timestamp\":") +
           encodeJsonValue(formatTimestamp(when)) + QByteArrayLiteral(",\"details\":") + details.encode() + '}';
}

namespace {
HttpRequest recordRequest(QByteArray record, const QString& idempotencyKey) {
    HttpRequest request = apiRequest("POST", endpoint("/wp-json/api/logs"), std::move(record));
    // The record's identity: the server stores a repeat of it (an answer lost on
    // the way) only once. The body stays exactly as it was.
    if (!idempotencyKey.isEmpty()) request.headers.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toLatin1()});
    return request;
}
} // namespace

QCoro::Task<ApiResponse> ApiService::postActivityRecord(QByteArray record, QString idempotencyKey) {
    auto sent = _authenticated(recordRequest(std::move(record), idempotencyKey), false);
    co_return co_await sent;
}

ActivityOutbox::Outcome ApiService::recordOutcome(int status) {
    using Outcome = ActivityOutbox::Outcome;
    if (status >= 200 && status < 300) return Outcome::Accepted;
    switch (status) {
    case 400:
    case 404:
    case 409:
    case 410:
    case 413:
    case 422:
        return Outcome::Refused;
    default:
        return Outcome::Unavailable;
    }
}

QCoro::Task<ActivityOutbox::SendResult> ApiService::sendKeptRecord(QByteArray record, QString idempotencyKey) {
    using Outcome = ActivityOutbox::Outcome;
    ApiResponse r;
    QString failure;
    try {
        auto sent = postActivityRecord(std::move(record), std::move(idempotencyKey));
        r = co_await sent;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!failure.isEmpty()) co_return ActivityOutbox::SendResult{Outcome::Unavailable, 0, failure, std::nullopt};
    co_return ActivityOutbox::SendResult{recordOutcome(r.statusCode), r.statusCode, {}, r.retryAfter};
}

QCoro::Task<QString> ApiService::currentAccount() {
    auto reading = SessionStore::instance()->getString(session_keys::account);
    const std::optional<QString> account = co_await reading;
    co_return account.value_or(QString());
}

namespace {
// Keeps a record the server could not take now; the caller still reports its failure.
QCoro::Task<> keepForLater(ActivityOutbox::Record record, QString action, QString documentId) {
    ActivityOutbox* outbox = ActivityOutbox::instance();
    if (!outbox) co_return;
    // Bound first: a lambda built inside a co_await expression is destroyed twice by g++ 12.
    auto appending = runOffThread([outbox, record] { return outbox->append(record); });
    const bool kept = co_await appending;
    if (kept) consoleLine(QStringLiteral("[Outbox] kept to send later: ") + action + QStringLiteral(" for ") + documentId);
}
} // namespace

QCoro::Task<> ApiService::logAction(QString action, QString documentId, JsonFields details) {
    ActivityOutbox::Record record;
    record.body = activityRecord(action, documentId, details, std::chrono::system_clock::now());
    record.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto readingAccount = currentAccount();
    record.account = co_await readingAccount;
    ApiResponse r;
    std::exception_ptr unreachable;
    try {
        auto sent = _authenticated(recordRequest(record.body, record.key));
        r = co_await sent;
    } catch (const NetworkFailure&) {
        unreachable = std::current_exception(); // no co_await inside a handler
    }
    if (unreachable || recordOutcome(r.statusCode) == ActivityOutbox::Outcome::Unavailable) {
        auto keeping = keepForLater(record, action, documentId);
        co_await keeping;
        if (unreachable) std::rethrow_exception(unreachable);
    }
    // Only 200 and 201 count as a success of the call (any 2xx delivered the record: it is not kept).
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
