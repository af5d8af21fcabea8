#include "ui/library/thumbnail_cache.h"
#include "core/common/private_files.h"
#include "core/services/http_transport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QMutex>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

namespace vl {
namespace {
QImage decodeFrom(QImageReader& reader, int side) {
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && qMin(size.width(), size.height()) > side)
        size = size.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    // Very long images: bounded too, so that one always fits the memory cache.
    if (size.isValid() && qMax(size.width(), size.height()) > side * 3)
        size = size.scaled(side * 3, side * 3, Qt::KeepAspectRatio);
    if (size.isValid() && size != reader.size()) reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Serialises the folder's pruning between worker threads.
QMutex& folderMutex() {
    static QMutex m;
    return m;
}

// Removes the least recently used images until the folder holds at most
// `limit` bytes; `keep` (the file just written or read) always stays.
void pruneFolder(const QString& folder, qint64 limit, const QString& keep) {
    QMutexLocker lock(&folderMutex());
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.img")}, QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& f : std::as_const(files)) total += f.size();
    for (const QFileInfo& f : std::as_const(files)) { // oldest first
        if (total <= limit) break;
        if (f.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) continue;
        if (QFile::remove(f.absoluteFilePath())) total -= f.size();
    }
}

// Reading a file from the cache counts as using it: it moves to the young end.
void touch(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

QImage decodeFile(const QString& path, int side) {
    QImageReader reader(path);
    QImage image = decodeFrom(reader, side);
    if (!image.isNull()) touch(path);
    return image;
}

// Worker: checks the fetched bytes by decoding them, keeps them on disk and
// keeps the folder within its limit. A null image when they are no image.
QImage storeFetched(QByteArray bytes, QString folder, QString path, int side, qint64 limit) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = decodeFrom(reader, side);
    if (image.isNull()) return image;
    makePrivateFolder(folder);
    QSaveFile out(path);
    // Without a disk copy the image is still shown; it is fetched again next run.
    if (out.open(QIODevice::WriteOnly) && out.setPermissions(kPrivateFile) && out.write(bytes) == bytes.size() &&
        out.commit())
        pruneFolder(folder, limit, path);
    return image;
}
} // namespace

ThumbnailCache::ThumbnailCache(QNetworkAccessManager* network, QString folder, QObject* parent)
    : QObject(parent), _network(network), _folder(std::move(folder)) {
    _images.setMaxCost(96 * 1024); // KiB of decoded pixels
}

ThumbnailCache* ThumbnailCache::shared(QNetworkAccessManager* network) {
    static QPointer<ThumbnailCache> cache;
    if (!cache) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        cache = new ThumbnailCache(network, QDir(base).filePath(QStringLiteral("thumbnails")), qApp);
        // The server's TLS trust, and the stall limit: a silent server never holds a fetch for ever.
        cache->setRequestFactory([](const QUrl& url) { return HttpTransport::instance()->streamRequest(url); });
    }
    return cache;
}

QString ThumbnailCache::fileFor(const QString& url) const {
    const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(_folder).filePath(QString::fromLatin1(key) + QStringLiteral(".img"));
}

ThumbnailCache::Status ThumbnailCache::request(const QString& url, QImage* image) {
    if (const QImage* cached = _images.object(url)) {
        if (image) *image = *cached;
        return Status::Ready;
    }
    if (_failed.contains(url)) return Status::Failed;
    if (_pending.contains(url)) return Status::Loading;
    _pending.insert(url);
    if (QFileInfo::exists(fileFor(url))) {
        decode(url);
    } else {
        _queue.push_back(url);
        startNext();
    }
    return Status::Loading;
}

void ThumbnailCache::startNext() {
    while (_running < kParallelFetches && !_queue.empty()) {
        // Newest first: what was asked for last is what the user looks at now.
        const QString url = _queue.back();
        _queue.pop_back();
        fetch(url);
    }
}

void ThumbnailCache::fetch(const QString& url) {
    if (!_network) {
        fail(url);
        return;
    }
    ++_running;
    ++_fetches;
    const QUrl address(url);
    QNetworkReply* reply = _network->get(_request ? _request(address) : QNetworkRequest(address));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        --_running;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
        if (bytes.isEmpty()) {
            fail(url);
        } else {
            auto* watcher = new QFutureWatcher<QImage>(this);
            connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
                watcher->deleteLater();
                decoded(url, watcher->result());
            });
            watcher->setFuture(QtConcurrent::run(storeFetched, std::move(bytes), _folder, fileFor(url),
                                                 int(kDecodedSide), _diskLimit));
        }
        startNext();
    });
}

void ThumbnailCache::decode(const QString& url) {
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        if (image.isNull()) QFile::remove(fileFor(url)); // unreadable: fetched again next time
        decoded(url, image);
    });
    watcher->setFuture(QtConcurrent::run(decodeFile, fileFor(url), int(kDecodedSide)));
}

void ThumbnailCache::decoded(const QString& url, const QImage& image) {
    if (image.isNull()) {
        fail(url);
        return;
    }
    _pending.remove(url);
    _images.insert(url, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
    emit changed(url);
}

void ThumbnailCache::retryFailed() {
    const QSet<QString> failed = std::exchange(_failed, {});
    for (const QString& url : failed) emit changed(url);
}

void ThumbnailCache::fail(const QString& url) {
    _pending.remove(url);
    _failed.insert(url);
    emit changed(url);
}

} // namespace vl
