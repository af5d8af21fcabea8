#pragma once
#include "core/models/document.h"
#include "core/models/document_details.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace vl {

// What a download needs from the server side. The library screen fills it from
// ApiService; tests may point it elsewhere.
struct DownloadServices {
    // Details of one document (authorised request). Fails with the API's message.
    std::function<QCoro::Task<DocumentDetails>(QString documentId)> getDocumentDetails;
    // Activity record "DOWNLOAD" with empty details. Fails with the API's message.
    std::function<QCoro::Task<void>(QString action, QString documentId)> logAction;
    // Client for the file itself: the same TLS trust as the API, but the request
    // carries no authorisation.
    QNetworkAccessManager* network = nullptr;
    // Builds the request for an address (TLS configuration); a bare request when empty.
    std::function<QNetworkRequest(const QUrl&)> request;
};

// How a download reports back to the screen that started it. Every hook is
// optional. Once `owner` is gone (the screen was closed) no hook is called, no
// activity record is sent and no message is shown; the file is still written.
struct DownloadHooks {
    QPointer<QObject> owner;
    // Bytes of the body received so far; total is -1 when the server sent no length.
    std::function<void(qint64 received, qint64 total)> progress;
    // The new file is in place: the document counts as downloaded.
    std::function<void()> downloaded;
    // The download failed; the text to show at the bottom of the window.
    std::function<void(const QString& message)> failed;
    // Always last, success or failure: the button becomes pressable again.
    std::function<void()> finished;
};

// Temporary files of running downloads start with this, so that no document's
// "<id>-" prefix (ids never start with ".") can ever match them.
inline constexpr const char* kDownloadTempPrefix = ".download-";

// Removes temporary files that downloads cut short by a crash or a power cut
// left in `folder`. Files written to within `quietSeconds` are kept: another
// running instance may still be filling them. Returns how many were removed.
int removeStaleDownloads(const QString& folder, int quietSeconds = 600);

// Downloads the current version of the document into the documents folder
// under its expected name and then removes the older versions. The body is
// streamed into a temporary file beside the target, checked against
// Content-Length, flushed to disk and renamed into place; only then are the
// older files deleted. Any failure leaves the folder as it was (no partial
// file, older versions intact). Never throws: failures are logged and handed to
// hooks.failed.
QCoro::Task<void> downloadDocument(Document document, DownloadServices services, DownloadHooks hooks);

} // namespace vl
