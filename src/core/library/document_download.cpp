/*
 * Downloads one document as a coroutine. It validates the id and a signed https address, then
 * streams the reply into a temporary ".part" file beside the target. It checks status, network
 * error and length, fsyncs on a worker thread, renames to the expected name, syncs the folder,
 * then deletes older version files of the same id. Results reach the caller only through hooks,
 * which are skipped once a tracked owner object is gone. Failures of type std::exception are
 * logged and passed to hooks.failed instead of escaping. removeStaleDownloads deletes leftover
 * ".part" files that have been quiet long enough.
 */
#include "core/library/document_download.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/library/library_scan.h"
#include "core/utils/path_utils.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QtConcurrent>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace vl {
namespace {

QString bool_(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The reply's own error strings name the address, which is a signed secret:
// failures are described without it.
QString networkFailure(QNetworkReply::NetworkError error) {
    // Any code not listed falls back to a message with its number only, never the address.
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection closed by the server during the download");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused by the download server");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Download server not found");
    case QNetworkReply::TimeoutError:
    // An abort started after a write error also ends here, but that write error is reported first.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The download timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Secure connection to the download server failed");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("The download was redirected too often or to an insecure address");
    default:
        return QStringLiteral("Network error during download (code %1)").arg(int(error));
    }
}

// Names of the folder's direct entries, files and folders alike, in listing order.
QStringList listEntries(const QString& folder) {
    QStringList names;
    std::error_code ec;
    // The error_code overloads make an unreadable folder give an empty list and a failing step end
    // the list early, with no exception.
    std::filesystem::directory_iterator it(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec) return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        names.append(QFile::decodeName(QByteArray::fromStdString(it->path().filename().native())));
    }
    return names;
}

bool syncPath(const QByteArray& path, bool directory) {
    // O_DIRECTORY lets a folder be opened for fsync, which makes a completed rename durable.
    const int fd = ::open(path.constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QCoro::Task<void> downloadDocument(Document document, DownloadServices services, DownloadHooks hooks) {
    const QString id = document.id;
    // Read once. A download started without an owner counts as always alive. One started with an
    // owner stops calling hooks once the owner is destroyed. hooks lives in the coroutine frame,
    // so the reference in alive stays valid.
    const bool hadOwner = !hooks.owner.isNull();
    auto alive = [&hooks, hadOwner] { return !hadOwner || !hooks.owner.isNull(); };
    consoleLine(QStringLiteral("[Download] Starting download for document id=") + id);

    // Declared outside the try so the catch can delete a partial temporary file.
    std::unique_ptr<QTemporaryFile> temp;
    try {
        // The id becomes a file name: refuse anything but a single harmless component
        // before a byte is fetched, written or deleted.
        if (!isSafeDocumentId(id)) throw AppException(ShownText{kInvalidDocumentIdMessage});

        const DocumentDetails details = co_await services.getDocumentDetails(id);

        const QString folder = getAppDocumentsDirectory();
        if (!QFileInfo(folder).isDir())
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to create the documents folder %1"), {folder}});

        consoleLine(QStringLiteral("[Download] Details obtained: id=") + details.id);
        if (details.downloadUrl.isEmpty()) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Missing download URL")});
        const QUrl url(details.downloadUrl);
        // Only web addresses: a "file:" or "qrc:" address would copy local files.
        const QString scheme = url.scheme().toLower();
        // "file:" or "qrc:" addresses fail here. An "http" address passes this check and is
        // refused just below with its own message.
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Invalid download URL")});
        // The document and its signed address never travel in the clear.
        if (scheme != QLatin1String("https"))
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The server offered the download over an insecure "
                                                                        "connection (not https); nothing was downloaded")});

        // The body goes straight to a temporary file beside the target (same file
        // system, so the final rename is atomic); never the whole file in memory.
        temp = std::make_unique<QTemporaryFile>(folder + QLatin1Char('/') + QLatin1String(kDownloadTempPrefix) +
                                                QStringLiteral("XXXXXX.part"));
        // The name is the folder, the prefix, random letters and ".part", the pattern
        // removeStaleDownloads looks for.
        if (!temp->open()) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to write file: %1"), {temp->errorString()}});

        // Without a request factory, a plain request with no extra headers is sent.
        QNetworkRequest request = services.request ? services.request(url) : QNetworkRequest(url);
        // Redirects are followed, but never from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = services.network->get(request);
        // Caps Qt's in-memory buffer at 1 MiB. onData drains it in 256 KiB chunks.
        reply->setReadBufferSize(1 << 20);
        // Signals are disconnected before deleteLater because onData refers to locals of this
        // frame. Without that, a late readyRead could run it after the frame is gone.
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> replyOwner(reply, [](QNetworkReply* r) {
            r->disconnect();
            r->deleteLater();
        });

        // A status of 0 means it has not been read yet. A total of -1 means the length is unknown.
        int status = 0;
        qint64 received = 0;
        qint64 total = -1;
        QString writeError;
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        QTemporaryFile* file = temp.get();
        auto onData = [&] {
            if (status == 0) {
                status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                if (length.isValid()) total = length.toLongLong();
            }
            // A body with any status other than 200, such as an error page, or data after a write
            // error, is drained and thrown away so it never reaches the file.
            if (status != 200 || !writeError.isEmpty()) {
                reply->skip(reply->bytesAvailable());
                return;
            }
            while (reply->bytesAvailable() > 0) {
                const qint64 n = reply->read(buffer.data(), buffer.size());
                if (n <= 0) break;
                if (file->write(buffer.constData(), n) != n) {
                    writeError = file->errorString();
                    // Queued so the reply is not aborted from inside its own readyRead emission.
                    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                    return;
                }
                received += n;
            }
            // total stays -1 when the server sent no length.
            if (hooks.progress && alive()) hooks.progress(received, total);
        };
        // The reply is the context object, so the connection ends with the reply.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, onData);
        co_await reply;
        // The final bytes can arrive with the finished signal without another readyRead.
        onData(); // whatever arrived with the end of the answer

        // Checked first so that an abort caused by a disk failure reports the disk, not a
        // cancelled transfer.
        if (!writeError.isEmpty()) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to write file: %1"), {writeError}});
        // The status is read again for replies that finished with no data. A status of 0, as when
        // no connection was made, falls through to the network error check.
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && status != 200)
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "HTTP error during download: %1"), {QString::number(status)}});
        if (reply->error() != QNetworkReply::NoError) throw AppException(networkFailure(reply->error()));
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        // Content-Length counts encoded bytes while received counts decoded ones, so lengths are
        // compared only for unencoded bodies. Example: a length of 1000 with 990 received and no
        // encoding is reported as incomplete.
        if (total >= 0 && received != total && (encoding.isEmpty() || encoding == "identity"))
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Incomplete download: received %1 of %2 bytes"), {QString::number(received), QString::number(total)}});

        consoleLine(QStringLiteral("[Download] Downloaded bytes: ") + QString::number(received));

        // Flushed to disk before the name is taken, so a crash never leaves a
        // truncated file under the document's name.
        if (!temp->flush()) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to write file: %1"), {temp->errorString()}});
        const QByteArray tempPath = QFile::encodeName(temp->fileName());
        auto syncTemp = [tempPath] { return syncPath(tempPath, false); };
        // fsync runs on the thread pool so the awaiting thread is not blocked.
        QFuture<bool> synced = QtConcurrent::run(syncTemp);
        if (!co_await synced) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to write file: flushing to disk failed")});
        temp->close();

        const QString fileName = _expectedFileName(document);
        const QString filePath = buildFilePath(folder, fileName);
        std::error_code renameError;
        // On the same file system this replaces an existing file of the same name in one step.
        std::filesystem::rename(std::filesystem::path(tempPath.toStdString()),
                                std::filesystem::path(QFile::encodeName(filePath).toStdString()), renameError);
        if (renameError)
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to write file: %1"), {QString::fromLocal8Bit(renameError.message().c_str())}});
        // After the rename the temporary name no longer exists. Resetting stops the catch block
        // from treating the file as something to remove.
        temp->setAutoRemove(false);
        temp.reset();
        const QByteArray folderPath = QFile::encodeName(folder);
        auto syncFolder = [folderPath] { return syncPath(folderPath, true); };
        QFuture<bool> folderSynced = QtConcurrent::run(syncFolder);
        // The result is ignored because the file is already in place under its name.
        co_await folderSynced;
        consoleLine(QStringLiteral("[Download] File saved at: ") + filePath);

        // Only now that the new version is in place do the older ones go.
        // Exactly "<id>-<hash>.pdf": "dress-long-1a2b3c4d.pdf" belongs to another document.
        for (const QString& name : listEntries(folder)) {
            // The file just written keeps its name and is skipped.
            if (!isVersionFileOf(name, id) || name == fileName) continue;
            const QString oldPath = buildFilePath(folder, name);
            consoleLine(QStringLiteral("[Download] Deleting old version file: ") + oldPath);
            const QFileInfo info(oldPath);
            bool removed = false;
            QString why;
            // A real folder is removed only when empty. A link to a folder is removed as a link
            // through QFile.
            if (info.isDir() && !info.isSymLink()) {
                removed = QDir().rmdir(oldPath);
                if (!removed) why = QStringLiteral("the folder is not empty or cannot be removed");
            } else {
                QFile old(oldPath);
                removed = old.remove();
                if (!removed) why = old.errorString();
            }
            if (!removed)
                consoleLine(QStringLiteral("[Download][WARNING] Unable to delete old file ") + oldPath +
                            QStringLiteral(": ") + why);
        }

        consoleLine(QStringLiteral("[Download] File exists after write: ") + bool_(QFileInfo(filePath).isFile()));
        QStringList paths;
        for (const QString& name : listEntries(folder)) paths.append(buildFilePath(folder, name));
        consoleLine(QStringLiteral("[Download] Directory contents after write: [") + paths.join(QStringLiteral(", ")) +
                    QStringLiteral("]"));

        // With the owner gone, the activity record is not logged either.
        if (!alive()) co_return; // the screen was closed: no state, no record, no message

        if (hooks.downloaded) hooks.downloaded();

        consoleLine(QStringLiteral("[LogAction] Logging DOWNLOAD for ") + id);
        // Caught separately so a failed activity record does not report a saved download as
        // failed.
        try {
            co_await services.logAction(QStringLiteral("DOWNLOAD"), id);
        } catch (const std::exception& e) {
            consoleLine(QStringLiteral("[LogAction][ERROR] DOWNLOAD for ") + id + QStringLiteral(": ") + failureText(e));
        }
    } catch (const std::exception& e) {
        // Only set while the temporary file still exists, so a file already renamed is never
        // removed here.
        if (temp) temp->remove();
        const QString text = failureText(e);
        consoleLine(QStringLiteral("[Download][ERROR] id=") + id + QStringLiteral(" -> ") + text);
        if (!alive()) co_return;
        if (hooks.failed)
            hooks.failed(QStringLiteral("Error downloading ") + document.title + QStringLiteral(": ") + text);
    }

    // Reached after both success and failure, so finished always follows downloaded or failed
    // while the owner lives.
    if (!alive()) co_return;
    if (hooks.finished) hooks.finished();
    consoleLine(QStringLiteral("[Download] Operation finished for id=") + id);
}

// Example: with quietSeconds 3600, ".part" files last modified more than an hour ago are deleted.
// Newer ones may belong to a running download and are kept. A missing folder or empty path gives
// 0.
int removeStaleDownloads(const QString& folder, int quietSeconds) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return 0;
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-quietSeconds);
    int removed = 0;
    const auto entries = dir.entryInfoList({QLatin1String(kDownloadTempPrefix) + QStringLiteral("*.part")},
                                           QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        if (info.lastModified().toUTC() > cutoff) continue;
        if (QFile::remove(info.absoluteFilePath())) ++removed;
    }
    return removed;
}

} // namespace vl
