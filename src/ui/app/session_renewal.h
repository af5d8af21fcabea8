#pragma once
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>

namespace vl {

// Where a renewal of the stored session leads.
enum class RenewalOutcome {
    Renewed,      // accepted; the version gate let the user on and the new token is stored
    Blocked,      // below the minimum version: the blocking dialog is shown, nothing stored
    SignIn,       // refused (400, 401, 403, ...): "token" and "refresh_token" are removed
    Unreachable,  // no answer, a timeout, 408, 425, 429 or a 5xx: the session is left as it was
    Unreadable,   // an answer that cannot be read: the session is left as it was
};

// The renewal at start and on the offline library's Retry: sends the stored refresh
// token within the start-up deadline (HttpTransport's Deadlines::startRenewal), judges
// the answer by renewalVerdict, writes the version check's console lines, runs the version gate (dialogs
// on `context` while `stillShown()` says so) and stores the renewed token.
QCoro::Task<RenewalOutcome> renewSession(QPointer<QWidget> context, std::function<bool()> stillShown,
                                         QString currentVersion, QString refreshToken, QString deviceId);

// The update dialog of the version gate; completes when it is closed.
QCoro::Task<> showUpdateDialog(QWidget* context, QString title, QString message, bool blocking);

// The shop's download page opened by "Download Now".
QUrl updateDownloadPage();

} // namespace vl
