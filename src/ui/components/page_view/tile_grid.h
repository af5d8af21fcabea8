#pragma once
// Where the page view's tiles lie, without widgets: the page image at a device
// scale is cut into square tiles; these functions say which tiles a view
// shows, where each lies in the image, and which missing tiles one engine call
// draws together.

#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>

namespace vl {

// Side of a tile in device pixels.
inline constexpr int kTileSize = 512;

// A tile: page, scale (device pixels per point, x10^4 and rounded, so equal
// zooms give equal keys) and its column and row.
struct TileKey {
    int page = -1;
    qint64 scale = 0;
    int column = 0;
    int row = 0;
    bool operator==(const TileKey&) const = default;
};
size_t qHash(const TileKey& key, size_t seed = 0) noexcept;

// The key of a device scale.
qint64 tileScaleKey(qreal deviceScale);
// The page image's size at `deviceScale`: at least one pixel each way.
QSize pageDeviceSize(QSizeF points, qreal deviceScale);
// The tile's pixels in the page image, clipped at the image's edges.
QRect tileRect(const TileKey& key, QSize pageDevice);
// The part of the page image the view shows: `page` is where the page lies in
// the view and `view` the view's rectangle (both in view pixels); empty when
// none of the page shows.
QRect visibleDeviceArea(QRect page, QRect view, QSize pageDevice);
// The tiles covering `area` of the page image, nearest its centre first.
QList<TileKey> tilesCovering(int page, qint64 scale, QRect area);
// Every tile of the page image.
QList<TileKey> allTiles(int page, qint64 scale, QSize pageDevice);
// The region one engine call draws: the `candidates` not yet `kept`, taken in
// order while their bounding box stays within `maxPixels` (the first always);
// empty when every candidate is kept.
QRect batchRegion(const QList<TileKey>& candidates, const std::function<bool(const TileKey&)>& kept,
                  QSize pageDevice, qint64 maxPixels);

} // namespace vl
