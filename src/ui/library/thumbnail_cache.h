#pragma once
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <QNetworkRequest>

class QNetworkAccessManager;

namespace vl {

// Thumbnails of the library cards. Each address is fetched from the network
// once and kept on disk (keyed by a hash of the address) in a folder of bounded
// size: when it grows past the limit the least recently used files go. Decoded
// images live in a memory cache of bounded size and are decoded again from
// disk when a card scrolls back into view. Images are checked and decoded only
// off the user-interface thread. An address that failed stays failed until
// retryFailed() (the library's Refresh).
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    enum class Status { Loading, Ready, Failed };

    // network: the client to fetch with (the API's, for the same TLS trust);
    // folder: where fetched images are kept.
    ThumbnailCache(QNetworkAccessManager* network, QString folder, QObject* parent = nullptr);
    // Builds the request for an address (TLS configuration); a bare request by default.
    void setRequestFactory(std::function<QNetworkRequest(const QUrl&)> factory) { _request = std::move(factory); }

    // The image of the address when it is decoded; otherwise starts what is
    // needed (read from disk or fetch) and reports Loading, or Failed when the
    // address could not be loaded in this run.
    Status request(const QString& url, QImage* image = nullptr);

    QString folder() const { return _folder; }
    QString fileFor(const QString& url) const;
    // Fetches started in this run (tests: proves each address is fetched once).
    int fetchCount() const { return _fetches; }
    // Forgets which addresses failed; cards showing them ask again.
    void retryFailed();
    // Largest size of the disk folder in bytes (default kDiskLimitBytes).
    void setDiskLimit(qint64 bytes) { _diskLimit = bytes; }
    qint64 diskLimit() const { return _diskLimit; }

    // The process-wide cache, made on first use with the given client and the
    // user's cache folder.
    static ThumbnailCache* shared(QNetworkAccessManager* network);

    // Shorter side of decoded images, enough for a card on a high-DPI screen.
    static constexpr int kDecodedSide = 640;
    static constexpr int kParallelFetches = 6;
    static constexpr qint64 kDiskLimitBytes = 200LL * 1024 * 1024;

Q_SIGNALS:
    // The status of the address changed: cards showing it redraw.
    void changed(const QString& url);

private:
    void startNext();
    void fetch(const QString& url);
    void decode(const QString& url);
    void decoded(const QString& url, const QImage& image);
    void fail(const QString& url);

    QPointer<QNetworkAccessManager> _network;
    QString _folder;
    QCache<QString, QImage> _images;
    QSet<QString> _pending; // being fetched or decoded
    QSet<QString> _failed;
    std::deque<QString> _queue;
    std::function<QNetworkRequest(const QUrl&)> _request;
    qint64 _diskLimit = kDiskLimitBytes;
    int _running = 0;
    int _fetches = 0;
};

} // namespace vl
