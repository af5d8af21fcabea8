#pragma once
#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>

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
    // "Retry-After" in seconds when the answer carried one as a number of
    // seconds or a date; nullopt otherwise.
    std::optional<std::chrono::seconds> retryAfter;
    // Set by an authorised call whose 401 could not be renewed for lack of an
    // answer (the session is kept): the call failed, the server may serve it later.
    bool renewalUnavailable = false;

    // The body decoded as a JSON object; throws AppException with a clear
    // message when it is not JSON or not an object. Never quotes the body.
    QJsonObject jsonObject() const;
};

// The time limits of every request, kept in one place.
struct Deadlines {
    // An API call's whole answer (sign-in, list, details, renewal mid-session, activity records).
    std::chrono::milliseconds apiCall{10000};
    // The renewal at start and on the offline library's Retry.
    std::chrono::milliseconds startRenewal{7000};
    // Downloads and thumbnails: the longest wait without a byte (they may take long in all).
    std::chrono::milliseconds stall{30000};
};

// One request through the transport.
struct HttpRequest {
    QByteArray method;
    QString url;
    std::optional<QByteArray> body;
    std::optional<QString> bearer;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // 0: the API call deadline.
    std::chrono::milliseconds deadline{0};
    // false: the answer keeps its bytes only (rawBody), body stays empty.
    bool decodeText = true;
};

// The application's one HTTP client: the network access manager, TLS trust,
// the server's address and the deadlines. Every request of the application goes
// through it. Outcomes fall in four classes:
//   answered      an HTTP status arrived: that is the server's answer, whatever it is
//   TLS refused   NetworkFailure, kind TlsRefused
//   no answer     NetworkFailure, kind NoAnswer (refused, closed, cut short)
//   timed out     NetworkFailure, kind TimedOut, with its own message
//
// The instance is owned by the application object (made on first use) and goes
// before Qt's TLS backend is unloaded.
class HttpTransport : public QObject {
    Q_OBJECT
public:
    static HttpTransport* instance();

    // Server base address (HTTPS origin, no trailing slash) and extra trusted CA
    // certificates. Defaults: the build settings.
    void setServer(QString baseUrl, QList<QSslCertificate> extraCaCertificates);
    QString baseUrl() const;
    QSslConfiguration sslConfiguration();
    QNetworkAccessManager* network();

    Deadlines deadlines() const { return _deadlines; }
    void setDeadlines(Deadlines deadlines) { _deadlines = deadlines; }

    // A request for a long transfer (download, thumbnail): TLS trust as for the
    // API, no authorisation, and the stall limit instead of a deadline.
    QNetworkRequest streamRequest(const QUrl& url) const;

    // Sends one request and waits for its whole answer within its deadline.
    // Throws NetworkFailure when no answer arrived (see the classes above).
    QCoro::Task<ApiResponse> send(HttpRequest request);

    // Text of a failed reply that is safe to show or log: the address (which
    // may carry a signature) is replaced by its scheme, host and port.
    static QString errorText(const QNetworkReply* reply);
    // Whether the transfer itself broke (no usable HTTP answer).
    static bool transferBroke(const QNetworkReply* reply);
    // "Retry-After" as seconds (a number of seconds or an HTTP date).
    static std::optional<std::chrono::seconds> parseRetryAfter(const QByteArray& value);

    static QString decodeBody(const QByteArray& body, const QString& contentType);
    static QByteArray utf8Body(const QByteArray& body, const QString& contentType);

private:
    explicit HttpTransport(QObject* parent);

    QString _baseUrl;
    QList<QSslCertificate> _extraCas;
    std::optional<QSslConfiguration> _ssl;
    QPointer<QNetworkAccessManager> _network;
    Deadlines _deadlines;
};

} // namespace vl
