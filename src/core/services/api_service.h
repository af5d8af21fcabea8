#pragma once
#include "core/common/json_fields.h"
#include "core/models/document.h"
#include "core/models/document_details.h"
#include "core/services/activity_outbox.h"
#include "core/services/http_transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace vl {

// The only client of the shop's REST server ("/wp-json/api/" under the server
// base address). Class-level operations, no instances; every call runs on the
// UI thread and is awaited:
//
//   ApiResponse r = co_await ApiService::login(email, password, deviceId);
//   QList<Document> docs = co_await ApiService::getDocuments();
//   DocumentDetails d = co_await ApiService::getDocumentDetails(id);
//   co_await ApiService::logAction("PRINT_SINGLE", id, JsonFields{{"printer", name}, {"copies", 2}});
//
// Authorised calls read "token" from SessionStore::instance() each time. A 401
// answer starts one renewal shared by every caller that meets a 401 while it
// runs; each caller then repeats its own request once. The renewal's answer is
// judged by renewalVerdict (renewal_policy.h): a refusal removes the tokens and
// shows "/login" with nothing behind it; no answer, a timeout or a server that
// cannot serve now keeps the session. Either way the call fails with its own
// message ("Error retrieving documents: 401").
// Failures are AppException ("Exception: " + message when shown); no answer
// within the deadline is a NetworkFailure (HttpTransport).
//
// TLS is always verified: the system's CAs plus, when set, the build's extra
// CA file (demo build) or the certificates given to setServerConfig (tests).
class ApiService {
public:
    ApiService() = delete;

    // Server base address (HTTPS origin, no trailing slash) and extra trusted
    // CA certificates. Defaults: the build settings. Tests call this first.
    static void setServerConfig(QString baseUrl, QList<QSslCertificate> extraCaCertificates);
    static QString baseUrl();

    // The one network access manager and TLS setup of the application (the
    // transport's). The download code uses them so that TLS trust is decided in one place:
    //   QNetworkReply* r = ApiService::networkAccessManager()->get(ApiService::downloadRequest(url));
    // (no Authorization: download addresses carry their own signature; the stall limit applies).
    static QNetworkAccessManager* networkAccessManager();
    static QSslConfiguration sslConfiguration();
    static QNetworkRequest downloadRequest(const QUrl& url);
    // Text of a failed reply that is safe to show or log: the address (which
    // may carry a signature) is replaced by its scheme, host and port.
    static QString networkErrorText(const QNetworkReply* reply);

    // POST "/wp-json/api/login". The answer whatever its status; fails only
    // when no answer arrives within the deadline.
    static QCoro::Task<ApiResponse> login(QString email, QString password, QString deviceId);
    // POST "/wp-json/api/token/refresh". The answer whatever its status.
    // `deadline` 0: the API call deadline (the start-up check passes its shorter one).
    static QCoro::Task<ApiResponse> refreshToken(QString appVersion, QString deviceId, QString language, QString os,
                                                 QString refreshToken,
                                                 std::chrono::milliseconds deadline = std::chrono::milliseconds(0));
    // GET "/wp-json/api/documents": the list in the server's order. A 5xx, or a
    // 401 whose renewal got no answer, fails with ServerUnavailable.
    static QCoro::Task<QList<Document>> getDocuments();
    // GET "/wp-json/api/documents/<id>".
    static QCoro::Task<DocumentDetails> getDocumentDetails(QString documentId);
    // POST "/wp-json/api/logs" with the activity record; 2xx accepted. The record
    // gets its identity (a UUID, sent as "Idempotency-Key") when it is made; one
    // that gets no answer, or an answer that does not judge the record itself, is
    // kept in the ActivityOutbox (when one is installed) under the signed-in
    // account, with its timestamp and identity, and sent later; the call still fails.
    static QCoro::Task<> logAction(QString action, QString documentId, JsonFields details = {});
    // The activity record's body, fields in wire order, stamped `when`.
    static QByteArray activityRecord(const QString& action, const QString& documentId, const JsonFields& details,
                                     std::chrono::system_clock::time_point when);
    // Sends one record body exactly as given (the outbox's records keep their
    // original timestamp) with its identity. Does not start an outbox flush of its own.
    static QCoro::Task<ApiResponse> postActivityRecord(QByteArray record, QString idempotencyKey);
    // What the outbox makes of an answer to a record: 2xx accepted; the answers
    // that judge the record itself (400, 404, 409, 410, 413, 422) refused; anything
    // else (408, 425, 429, 5xx, a 401 that renewal did not mend, ...) try later.
    static ActivityOutbox::Outcome recordOutcome(int status);
    // The outbox's way of sending a kept record; no answer or no session: try later.
    static QCoro::Task<ActivityOutbox::SendResult> sendKeptRecord(QByteArray record, QString idempotencyKey);
    // The account key of the signed-in account ("" when none is known).
    static QCoro::Task<QString> currentAccount();

    // What one renewal after a 401 did to the session.
    enum class RenewalResult {
        Renewed,   // a new access token is stored
        SignedOut, // refused: tokens removed, "/login" shown
        Kept,      // no answer, a timeout or a server that cannot serve now: nothing removed
    };

    // Internal steps, public for tests.
    static QCoro::Task<ApiResponse> _authenticatedGet(QString url);
    static QCoro::Task<ApiResponse> _authenticatedPost(QString url, JsonFields body);
    static QCoro::Task<RenewalResult> _handle401();
    static QCoro::Task<RenewalResult> _doRefresh();
    static QCoro::Task<> _redirectToLogin();
    static QString _getOS();
    static QString _getAppVersion();
    // "en" before the first screen exists, else the locale's language code.
    static QString _language();

    // "2025-03-01T10:00:00.123Z", or "...123456Z" when the microseconds are not zero.
    static QString formatTimestamp(std::chrono::system_clock::time_point when);
    static QString decodeBody(const QByteArray& body, const QString& contentType);
    // The body as UTF-8 bytes: the bytes themselves when they already are.
    static QByteArray utf8Body(const QByteArray& body, const QString& contentType);

    // Shared renewal state: running flag and the pending outcome of the renewal.
    static inline bool _refreshInProgress = false;
    static inline std::optional<QFuture<RenewalResult>> _pendingRefresh;

private:
    // A 2xx answer to an authorised request starts an outbox flush unless
    // `startsOutbox` is false (the outbox's own requests).
    static QCoro::Task<ApiResponse> _authenticated(HttpRequest request, bool startsOutbox = true);
};

} // namespace vl
