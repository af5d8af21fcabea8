/*
 * Keeps drawn tiles in a hash, stamping each store and use with a rising counter, and charges
 * memory per shared engine image rather than per tile. store() replaces any old entry through
 * _drop(), which is the only place a source's accounting is undone, then _trim() evicts the least
 * recently used tiles that are not in view.
 */
#include "ui/components/page_view/tile_cache.h"

#include <algorithm>

namespace vl {

void TileCache::store(const TileKey& key, const QImage& image, qint64 source, qint64 sourceBytes,
                      const std::function<QList<TileKey>()>& inView) {
    auto it = _tiles.find(key);
    if (it != _tiles.end()) _drop(it);
    _tiles.insert(key, Tile{image, ++_useCounter, source});
    if (source != 0) {
        auto& [tiles, bytes] = _sources[source];
        // sourceBytes counts only when a source gets its first tile; later tiles of the same
        // source leave _bytes unchanged, whatever sourceBytes they pass.
        if (tiles++ == 0) {
            bytes = sourceBytes;
            _bytes += bytes;
        }
    }
    _trim(inView);
}

const TileCache::Tile* TileCache::find(const TileKey& key) const {
    const auto it = _tiles.constFind(key);
    return it == _tiles.cend() ? nullptr : &*it;
}

void TileCache::markUsed(const TileKey& key) {
    const auto it = _tiles.find(key);
    if (it != _tiles.end()) it->lastUsed = ++_useCounter;
}

void TileCache::clear() {
    _tiles.clear();
    _sources.clear();
    _bytes = 0;
}

void TileCache::_drop(QHash<TileKey, Tile>::iterator it) {
    if (const qint64 source = it->source; source != 0) {
        auto found = _sources.find(source);
        // A source's bytes leave the total only with its last tile: for two tiles of a 4 MB image,
        // the first drop leaves 4 MB counted and the second removes it.
        if (found != _sources.end() && --found->first == 0) {
            _bytes -= found->second;
            _sources.erase(found);
        }
    }
    _tiles.erase(it);
}

void TileCache::_trim(const std::function<QList<TileKey>()>& inView) {
    if (_bytes <= _limit) return;
    // Asked only now: working out what is in view costs more than the check.
    const QList<TileKey> keep = inView ? inView() : QList<TileKey>{};
    QList<std::pair<quint64, TileKey>> order;
    order.reserve(_tiles.size());
    for (auto it = _tiles.cbegin(); it != _tiles.cend(); ++it)
        if (!keep.contains(it.key())) order.append({it->lastUsed, it.key()});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [used, key] : order) {
        // With a 100 MB limit, trimming stops at 75 MB; if the in-view tiles alone hold more, the
        // loop simply runs out of candidates.
        if (_bytes <= _limit * 3 / 4) break;
        _drop(_tiles.find(key));
    }
}

} // namespace vl
