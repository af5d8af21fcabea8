#pragma once
#include "core/common/json_fields.h"
#include "core/models/document.h"
#include "core/models/document_details.h"
#include "core/services/activity_outbox.h"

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

// One answer of the server: status code and body. body is the text decoded by
// the answer's content type (UTF-8 for JSON without a charset, the named
// charset, ISO-8859-1 otherwise).
struct ApiResponse {
    int statusCode = 0;
    // body is empty when the caller asked for the bytes only.
    QString contentType;
    QByteArray rawBody;
    QString body;

    // The body decoded as a JSON object; throws AppException with a clear
    // message when it is not JSON or not an object. Never quotes the body.
    QJsonObject jsonObject() const;
};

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
// runs; each caller then repeats its own request once. When renewal is
// impossible the tokens are removed and "/login" is shown with nothing behind
// it, and the call fails with its own message ("Error retrieving documents: 401").
// Failures are AppException ("Exception: " + message when shown).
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

    // The one network access manager and TLS setup of the application. The
    // download code uses them so that TLS trust is decided in one place:
    //   QNetworkReply* r = ApiService::networkAccessManager()->get(ApiService::downloadRequest(url));
    // (no Authorization: download addresses carry their own signature).
    static QNetworkAccessManager* networkAccessManager();
    static QSslConfiguration sslConfiguration();
    static QNetworkRequest downloadRequest(const QUrl& url);
    // Text of a failed reply that is safe to show or log: the address (which
    // may carry a signature) is replaced by its scheme, host and port.
    static QString networkErrorText(const QNetworkReply* reply);

    // POST "/wp-json/api/login". The answer whatever its status; fails only
    // when the server cannot be reached.
    static QCoro::Task<ApiResponse> login(QString email, QString password, QString deviceId);
    // POST "/wp-json/api/token/refresh". The answer whatever its status.
    // `transferTimeout` (0: none) lets the start-up check give up on a silent network.
    static QCoro::Task<ApiResponse> refreshToken(QString appVersion, QString deviceId, QString language, QString os,
                                                 QString refreshToken,
                                                 std::chrono::milliseconds transferTimeout = std::chrono::milliseconds(0));
    // GET "/wp-json/api/documents": the list in the server's order.
    static QCoro::Task<QList<Document>> getDocuments();
    // GET "/wp-json/api/documents/<id>".
    static QCoro::Task<DocumentDetails> getDocumentDetails(QString documentId);
    // POST "/wp-json/api/logs" with the activity record; 200 and 201 accepted.
    // A record that gets no answer or a 5xx is kept in the ActivityOutbox (when
    // one is installed) with its timestamp and sent later; the call still fails.
    static QCoro::Task<> logAction(QString action, QString documentId, JsonFields details = {});
    // The activity record's body, fields in wire order, stamped `when`.
    static QByteArray activityRecord(const QString& action, const QString& documentId, const JsonFields& details,
                                     std::chrono::system_clock::time_point when);
    // Sends one record body exactly as given (the outbox's records keep their
    // original timestamp). Does not start an outbox flush of its own.
    static QCoro::Task<ApiResponse> postActivityRecord(QByteArray record);
    // Waiting for an activity record's answer ends after this long without
    // progress, so a silent network cannot hold a record in memory for ever.
    static constexpr std::chrono::milliseconds kActivityTransferTimeout{30000};
    // The outbox's way of sending a kept record: 200/201 accepted; no answer, a 5xx,
    // a 401 (the session, not the record) or no token: try later; any other status
    // is the server refusing the record.
    static QCoro::Task<ActivityOutbox::SendResult> sendKeptRecord(QByteArray record);

    // Internal steps, public for tests.
    static QCoro::Task<ApiResponse> _authenticatedGet(QString url);
    static QCoro::Task<ApiResponse> _authenticatedPost(QString url, JsonFields body);
    static QCoro::Task<bool> _handle401();
    static QCoro::Task<bool> _doRefresh();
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
    static inline std::optional<QFuture<bool>> _pendingRefresh;

private:
    // A 2xx answer to an authorised request starts an outbox flush unless
    // `startsOutbox` is false (the outbox's own requests).
    static QCoro::Task<ApiResponse> _authenticated(QByteArray method, QString url, std::optional<QByteArray> body,
                                                   std::chrono::milliseconds transferTimeout = {},
                                                   bool startsOutbox = true, bool decodeText = true);
    // Transfer failures (no HTTP answer) are thrown as NetworkFailure.
    // decodeText false: the answer keeps its bytes only (rawBody), body stays empty.
    static QCoro::Task<ApiResponse> _send(QByteArray method, QString url, std::optional<QByteArray> body,
                                          std::optional<QString> token,
                                          std::chrono::milliseconds transferTimeout = {}, bool decodeText = true);
};

} // namespace vl
