#include "ui/library/thumbnail_cache.h"

#include <QCryptographicHash>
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
QImage decodeFile(const QString& path, int side) {
    QImageReader reader(path);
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
        const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
        QImage probe;
        if (bytes.isEmpty() || !probe.loadFromData(bytes)) {
            fail(url);
        } else {
            QDir().mkpath(_folder);
            QSaveFile out(fileFor(url));
            if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit()) {
                decode(url);
            } else {
                // No disk cache today: still show it.
                const QImage scaled = probe.width() > kDecodedSide * 2
                                          ? probe.scaled(kDecodedSide, kDecodedSide, Qt::KeepAspectRatioByExpanding,
                                                         Qt::SmoothTransformation)
                                          : probe;
                _images.insert(url, new QImage(scaled), int(scaled.sizeInBytes() / 1024) + 1);
                _pending.remove(url);
                emit changed(url);
            }
        }
        startNext();
    });
}

void ThumbnailCache::decode(const QString& url) {
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        _pending.remove(url);
        if (image.isNull()) {
            QFile::remove(fileFor(url)); // unreadable: fetch again next run
            fail(url);
            return;
        }
        _images.insert(url, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
        emit changed(url);
    });
    watcher->setFuture(QtConcurrent::run(decodeFile, fileFor(url), int(kDecodedSide)));
}

void ThumbnailCache::fail(const QString& url) {
    _pending.remove(url);
    _failed.insert(url);
    emit changed(url);
}

} // namespace vl
