#pragma once
// The page view's tiles, kept between paints without widgets: a tile is kept
// under its key, reused (each use makes it the most recent), and the whole is
// bounded in bytes, least recently used first, never dropping the tiles asked
// to stay (those in view). Tiles cut from one engine image share its pixels:
// that image is counted once, while any of its tiles is kept.

#include "ui/components/page_view/tile_grid.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <functional>
#include <utility>

namespace vl {

class TileCache {
public:
    struct Tile {
        QImage image; // null when drawing failed
        quint64 lastUsed = 0;
        qint64 source = 0; // the engine image whose pixels it shares (0: none)
    };

    explicit TileCache(qint64 limitBytes) : _limit(limitBytes) {}

    void setLimit(qint64 bytes) { _limit = bytes; }
    qint64 limit() const { return _limit; }

    // Keeps `image` under `key`, replacing what was there. `source` names the
    // engine image it shares pixels with (0: none), of `sourceBytes` bytes.
    // Above the limit, the least recently used tiles go until three quarters
    // of it are left (so trimming does not run on every tile), those `inView`
    // names excepted.
    void store(const TileKey& key, const QImage& image, qint64 source, qint64 sourceBytes,
               const std::function<QList<TileKey>()>& inView = {});
    // The tile, or null.
    const Tile* find(const TileKey& key) const;
    // The tile was shown: it is now the most recently used.
    void markUsed(const TileKey& key);
    bool contains(const TileKey& key) const { return _tiles.contains(key); }
    void clear();

    // What the kept tiles hold alive, in bytes, and how many are kept.
    qint64 bytes() const { return _bytes; }
    int count() const { return int(_tiles.size()); }
    const QHash<TileKey, Tile>& tiles() const { return _tiles; }

private:
    void _drop(QHash<TileKey, Tile>::iterator it);
    void _trim(const std::function<QList<TileKey>()>& inView);

    QHash<TileKey, Tile> _tiles;
    // Per engine image: how many kept tiles share it, and its bytes.
    QHash<qint64, std::pair<int, qint64>> _sources;
    qint64 _bytes = 0;
    qint64 _limit;
    quint64 _useCounter = 0;
};

} // namespace vl
