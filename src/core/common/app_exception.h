#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>

namespace vl {

// A text for the customer that core makes and the screens show: kept in
// English for console lines, the log and the command-line tool, translated
// only where it is shown. The source is marked for the catalogue with
// QT_TRANSLATE_NOOP("vl::Message", "...") where it is written; %1, %2 … are
// filled with `args` in both forms.
struct ShownText {
    ShownText() = default;
    ShownText(const char* source, QStringList args = {}) : source(source), args(std::move(args)) {}

    const char* source = nullptr;
    QStringList args;

    QString english() const;
    QString translated() const;
};

// The application's own failure: a message for the user. Logged as
// "Exception: " followed by the message; shown translated (shownFailureText).
class AppException : public std::exception {
public:
    // A message that is not translated (made of the system's own words).
    explicit AppException(QString message) : _message(std::move(message)), _what(text().toUtf8()) {}
    // A message of the catalogue: AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "…%1…"), {arg}}).
    explicit AppException(ShownText message)
        : _message(message.english()), _shown(std::move(message)), _what(text().toUtf8()) {}
    const QString& message() const { return _message; }
    QString text() const { return QStringLiteral("Exception: ") + _message; }
    // The message in the customer's language.
    QString shownMessage() const { return _shown.source ? _shown.translated() : _message; }
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    ShownText _shown;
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
    explicit NetworkFailure(ShownText message, Kind kind = Kind::NoAnswer)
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

// Text of any failure caught at the top of a user action, for console lines
// and the command-line tool: "Exception: " and the English message.
QString failureText(const std::exception& e);
// The same failure as the screens show it, in the customer's language.
QString shownFailureText(const std::exception& e);
// The message alone as the screens show it (no "Exception: ").
QString shownFailureMessage(const std::exception& e);

} // namespace vl
