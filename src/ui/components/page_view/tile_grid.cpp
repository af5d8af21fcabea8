/*
 * Maps the page image at a device scale onto a grid of kTileSize squares. It provides scale keys,
 * the page's pixel size, each tile's clipped rectangle, the visible part of the view in image
 * pixels, the tiles covering it and the region one engine call draws. Keys from tileScaleKey go
 * into TileKey and its qHash, so equal zooms hit the same cache entries.
 */
#include "ui/components/page_view/tile_grid.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace vl {

size_t qHash(const TileKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.page, key.scale, key.column, key.row);
}

qint64 tileScaleKey(qreal deviceScale) {
    // Keeps four decimal places: 1.25 gives 12500, and 1.250004 rounds to the same key.
    return qRound64(deviceScale * 10000);
}

QSize pageDeviceSize(QSizeF points, qreal deviceScale) {
    return QSize(std::max(1, qRound(points.width() * deviceScale)),
                 std::max(1, qRound(points.height() * deviceScale)));
}

QRect tileRect(const TileKey& key, QSize pageDevice) {
    // Edge tiles shrink: on a page 1200 pixels wide, column 2 starts at 1024 and is cut to 176
    // pixels.
    return QRect(key.column * kTileSize, key.row * kTileSize, kTileSize, kTileSize)
        .intersected(QRect(QPoint(0, 0), pageDevice));
}

QRect visibleDeviceArea(QRect page, QRect view, QSize pageDevice) {
    if (pageDevice.isEmpty() || page.isEmpty()) return {};
    const QRect visible = page.intersected(view).translated(-page.topLeft());
    if (visible.isEmpty()) return {};
    // Per-axis ratios from view pixels to image pixels; toAlignedRect then rounds outward, so a
    // partly shown pixel is included.
    const qreal fx = qreal(pageDevice.width()) / page.width(), fy = qreal(pageDevice.height()) / page.height();
    return QRectF(visible.x() * fx, visible.y() * fy, visible.width() * fx, visible.height() * fy)
        .toAlignedRect()
        .intersected(QRect(QPoint(0, 0), pageDevice));
}

QList<TileKey> tilesCovering(int page, qint64 scale, QRect area) {
    QList<TileKey> tiles;
    if (area.isEmpty()) return tiles;
    // QRect's bottom() and right() are inclusive, so an area starting at 0 and 1024 wide ends at
    // 1023 and spans columns 0 and 1.
    for (int row = area.top() / kTileSize; row <= area.bottom() / kTileSize; ++row)
        for (int column = area.left() / kTileSize; column <= area.right() / kTileSize; ++column)
            tiles.append({page, scale, column, row});
    const QPointF centre = QRectF(area).center();
    // stable_sort keeps the row-major order among tiles at equal distance from the area's centre.
    std::stable_sort(tiles.begin(), tiles.end(), [&](const TileKey& a, const TileKey& b) {
        auto distance = [&](const TileKey& t) {
            const QPointF c((t.column + 0.5) * kTileSize, (t.row + 0.5) * kTileSize);
            return std::hypot(c.x() - centre.x(), c.y() - centre.y());
        };
        return distance(a) < distance(b);
    });
    return tiles;
}

QList<TileKey> allTiles(int page, qint64 scale, QSize pageDevice) {
    QList<TileKey> all;
    for (int row = 0; row * kTileSize < pageDevice.height(); ++row)
        for (int column = 0; column * kTileSize < pageDevice.width(); ++column)
            all.append({page, scale, column, row});
    return all;
}

QRect batchRegion(const QList<TileKey>& candidates, const std::function<bool(const TileKey&)>& kept,
                  QSize pageDevice, qint64 maxPixels) {
    QRect region;
    for (const TileKey& key : candidates) {
        if (kept(key)) continue;
        const QRect grown = region | tileRect(key, pageDevice);
        // A tile that would push the bounding box past maxPixels is skipped without ending the
        // loop, so later tiles that still fit inside the box can join it.
        if (!region.isEmpty() && qint64(grown.width()) * grown.height() > maxPixels) continue;
        region = grown;
    }
    return region;
}

} // namespace vl
