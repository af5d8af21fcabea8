#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

namespace vl {

// The application's own failure: a message for the user. Shown or logged as
// "Exception: " followed by the message.
class AppException : public std::exception {
public:
    explicit AppException(QString message) : _message(std::move(message)), _what(text().toUtf8()) {}
    const QString& message() const { return _message; }
    QString text() const { return QStringLiteral("Exception: ") + _message; }
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// The server could not be reached or the transfer broke (connection refused or
// silent, TLS, a body cut short): no HTTP answer arrived. Callers that keep
// work for later (the activity-record outbox, the offline library) tell it apart
// from an answer the server chose.
class NetworkFailure : public AppException {
public:
    enum class Kind {
        NoAnswer,   // refused, closed, unreachable, a body cut short
        TlsRefused, // the secure connection could not be made (the peer was not trusted)
        TimedOut,   // no whole answer within the call's deadline, or no byte within the stall limit
    };
    explicit NetworkFailure(QString message, Kind kind = Kind::NoAnswer)
        : AppException(std::move(message)), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// The server answered but cannot serve now (a 5xx, or the session could not be
// renewed for lack of an answer). Like NetworkFailure, nothing is wrong with the
// session or the request: the same call may succeed later.
class ServerUnavailable : public AppException {
public:
    using AppException::AppException;
};

// Text of any failure caught at the top of a user action.
QString failureText(const std::exception& e);

} // namespace vl
