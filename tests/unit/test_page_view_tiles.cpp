// The page view's tiles without a widget: where tiles lie on the page image,
// which ones a view shows and in what order, what one engine call gathers, and
// the cache that keeps them (reuse, replacement, the bound, and the bytes of
// an engine image counted once while any of its tiles is kept).

#include "ui/components/page_view/tile_cache.h"
#include "ui/components/page_view/tile_grid.h"

#include <QTest>

using namespace vl;

namespace {

QString keysText(const QList<TileKey>& keys) {
    QStringList out;
    for (const TileKey& k : keys) out << QStringLiteral("%1,%2").arg(k.column).arg(k.row);
    return out.join(u' ');
}

QImage tileImage(int side = 4) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TileKey key(int column, int row, int page = 0) {
    return {page, 10000, column, row};
}

} // namespace

class TestPageViewTiles : public QObject {
    Q_OBJECT

private slots:
    void tileRectsAreClippedAtTheImage_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QSize>("device");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("first") << 0 << 0 << QSize(1200, 1000) << QRect(0, 0, 512, 512);
        QTest::newRow("inner") << 1 << 1 << QSize(1200, 1100) << QRect(512, 512, 512, 512);
        QTest::newRow("right edge") << 2 << 0 << QSize(1200, 1000) << QRect(1024, 0, 176, 512);
        QTest::newRow("bottom corner") << 2 << 1 << QSize(1200, 1000) << QRect(1024, 512, 176, 488);
        QTest::newRow("past the image") << 3 << 0 << QSize(1200, 1000) << QRect();
    }
    void tileRectsAreClippedAtTheImage() {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QSize, device);
        QFETCH(QRect, expected);
        const QRect r = tileRect(key(column, row), device);
        QCOMPARE(r.isEmpty(), expected.isEmpty());
        if (!expected.isEmpty()) QCOMPARE(r, expected);
    }

    void scalesAndSizes_data() {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("device");
        QTest::addColumn<qint64>("key");
        QTest::newRow("Letter at 1") << QSizeF(612, 792) << 1.0 << QSize(612, 792) << qint64(10000);
        QTest::newRow("Letter at 2.5") << QSizeF(612, 792) << 2.5 << QSize(1530, 1980) << qint64(25000);
        QTest::newRow("rounded") << QSizeF(100.4, 100.6) << 1.0 << QSize(100, 101) << qint64(10000);
        QTest::newRow("never below a pixel") << QSizeF(0.1, 0.1) << 1.0 << QSize(1, 1) << qint64(10000);
        QTest::newRow("equal zooms, equal keys") << QSizeF(10, 10) << 1.33333333 << QSize(13, 13) << qint64(13333);
    }
    void scalesAndSizes() {
        QFETCH(QSizeF, points);
        QFETCH(double, scale);
        QFETCH(QSize, device);
        QFETCH(qint64, key);
        QCOMPARE(pageDeviceSize(points, scale), device);
        QCOMPARE(tileScaleKey(scale), key);
        QCOMPARE(tileScaleKey(scale + 1e-7), key);
    }

    // The part of the page image in view: the page rectangle is in view
    // pixels, the image may be finer (a device pixel ratio, or a zoom).
    void visibleAreaOfThePageImage_data() {
        QTest::addColumn<QRect>("page");
        QTest::addColumn<QRect>("view");
        QTest::addColumn<QSize>("device");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("whole page in view") << QRect(6, 6, 600, 800) << QRect(0, 0, 1000, 1000) << QSize(600, 800)
                                            << QRect(0, 0, 600, 800);
        QTest::newRow("scrolled down") << QRect(6, -394, 600, 800) << QRect(0, 0, 700, 500) << QSize(600, 800)
                                       << QRect(0, 394, 600, 406);
        QTest::newRow("twice as fine") << QRect(0, 0, 600, 800) << QRect(0, 0, 300, 200) << QSize(1200, 1600)
                                       << QRect(0, 0, 600, 400);
        QTest::newRow("off the view") << QRect(0, 900, 600, 800) << QRect(0, 0, 700, 500) << QSize(600, 800)
                                      << QRect();
    }
    void visibleAreaOfThePageImage() {
        QFETCH(QRect, page);
        QFETCH(QRect, view);
        QFETCH(QSize, device);
        QFETCH(QRect, expected);
        const QRect area = visibleDeviceArea(page, view, device);
        QCOMPARE(area.isEmpty(), expected.isEmpty());
        if (!expected.isEmpty()) QCOMPARE(area, expected);
    }

    // Tiles in view, nearest the centre of the view first.
    void tilesInViewNearestTheCentreFirst_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QString>("tiles");
        QTest::newRow("inside one tile") << QRect(10, 10, 100, 100) << QStringLiteral("0,0");
        QTest::newRow("on a tile edge") << QRect(0, 0, 512, 512) << QStringLiteral("0,0");
        QTest::newRow("a row of three, centre first") << QRect(0, 0, 1536, 100)
                                                      << QStringLiteral("1,0 0,0 2,0");
        QTest::newRow("two by two from the lower right")
            << QRect(600, 600, 800, 800) << QStringLiteral("1,1 2,1 1,2 2,2");
        QTest::newRow("nothing") << QRect() << QString();
    }
    void tilesInViewNearestTheCentreFirst() {
        QFETCH(QRect, area);
        QFETCH(QString, tiles);
        QCOMPARE(keysText(tilesCovering(0, 10000, area)), tiles);
    }

    void everyTileOfAnImage() {
        QCOMPARE(keysText(allTiles(0, 10000, QSize(1100, 600))), QStringLiteral("0,0 1,0 2,0 0,1 1,1 2,1"));
        QCOMPARE(allTiles(0, 10000, QSize(512, 512)).size(), 1);
    }

    // One engine call draws the missing tiles while their bounding box stays
    // within the call's size; kept tiles are skipped.
    void oneCallGathersMissingTiles_data() {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<QRect>("region");
        const qint64 tile = 512 * 512;
        QTest::newRow("all missing, room for all") << QString() << 9 * tile << QRect(0, 0, 1536, 1024);
        QTest::newRow("room for one: the first only") << QString() << tile << QRect(512, 0, 512, 512);
        QTest::newRow("kept ones are skipped") << QStringLiteral("1,0 0,0") << 9 * tile << QRect(0, 0, 1536, 1024);
        QTest::newRow("only the bottom row missing")
            << QStringLiteral("0,0 1,0 2,0") << 9 * tile << QRect(0, 512, 1536, 512);
        QTest::newRow("nothing missing") << QStringLiteral("0,0 1,0 2,0 0,1 1,1 2,1") << 9 * tile << QRect();
    }
    void oneCallGathersMissingTiles() {
        QFETCH(QString, kept);
        QFETCH(qint64, maxPixels);
        QFETCH(QRect, region);
        const QSize device(1536, 1024);
        // In view order: the middle column first, as tilesCovering gives them.
        const QList<TileKey> candidates = tilesCovering(0, 10000, QRect(QPoint(0, 0), device));
        const QStringList keptKeys = kept.split(u' ', Qt::SkipEmptyParts);
        const QRect got = batchRegion(
            candidates,
            [&](const TileKey& k) { return keptKeys.contains(QStringLiteral("%1,%2").arg(k.column).arg(k.row)); },
            device, maxPixels);
        QCOMPARE(got.isEmpty(), region.isEmpty());
        if (!region.isEmpty()) QCOMPARE(got, region);
    }

    // The bytes the cache counts: an engine image once, while any of its tiles
    // is kept; a tile of its own by nothing; replacing a tile lets go of what it shared.
    void sharedImagesAreCountedOnce_data() {
        QTest::addColumn<QStringList>("steps"); // "store C,R SOURCE BYTES"
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("count");
        QTest::newRow("four tiles of one image") << QStringList{"0,0 1 1000", "1,0 1 1000", "0,1 1 1000", "1,1 1 1000"}
                                                 << qint64(1000) << 4;
        QTest::newRow("two images") << QStringList{"0,0 1 1000", "1,0 2 500"} << qint64(1500) << 2;
        QTest::newRow("a failed drawing counts nothing") << QStringList{"0,0 0 0", "1,0 0 0"} << qint64(0) << 2;
        QTest::newRow("replaced by another image's tile")
            << QStringList{"0,0 1 1000", "0,0 2 700"} << qint64(700) << 1;
        QTest::newRow("one of two replaced keeps the image")
            << QStringList{"0,0 1 1000", "1,0 1 1000", "0,0 2 700"} << qint64(1700) << 2;
    }
    void sharedImagesAreCountedOnce() {
        QFETCH(QStringList, steps);
        QFETCH(qint64, bytes);
        QFETCH(int, count);
        TileCache cache(1 << 30);
        for (const QString& step : steps) {
            const QStringList parts = step.split(u' ');
            const QStringList cell = parts[0].split(u',');
            cache.store(key(cell[0].toInt(), cell[1].toInt()), tileImage(), parts[1].toLongLong(),
                        parts[2].toLongLong());
        }
        QCOMPARE(cache.bytes(), bytes);
        QCOMPARE(cache.count(), count);
        cache.clear();
        QCOMPARE(cache.bytes(), qint64(0));
        QCOMPARE(cache.count(), 0);
    }

    // Above the bound the least recently used go, down to three quarters;
    // a reused tile counts as recent, and the tiles in view always stay.
    void theBoundDropsTheLeastRecentlyUsed_data() {
        QTest::addColumn<QString>("used");   // tiles reused after storing, in order
        QTest::addColumn<QString>("inView"); // tiles that must stay
        QTest::addColumn<QString>("left");   // tiles kept after the fifth is stored
        QTest::newRow("oldest go first") << QString() << QString() << QStringLiteral("2,0 3,0 4,0");
        QTest::newRow("a reused tile stays") << QStringLiteral("0,0") << QString() << QStringLiteral("0,0 3,0 4,0");
        QTest::newRow("tiles in view stay") << QString() << QStringLiteral("0,0 1,0")
                                            << QStringLiteral("0,0 1,0 4,0");
    }
    void theBoundDropsTheLeastRecentlyUsed() {
        QFETCH(QString, used);
        QFETCH(QString, inView);
        QFETCH(QString, left);
        auto keysOf = [](const QString& text) {
            QList<TileKey> keys;
            for (const QString& cell : text.split(u' ', Qt::SkipEmptyParts))
                keys << key(cell.section(u',', 0, 0).toInt(), cell.section(u',', 1, 1).toInt());
            return keys;
        };
        // Five tiles of 100 bytes each (images of their own) under a bound of 400.
        TileCache cache(400);
        const QList<TileKey> keep = keysOf(inView);
        for (int i = 0; i < 4; ++i) cache.store(key(i, 0), tileImage(), i + 1, 100, [&] { return keep; });
        QCOMPARE(cache.count(), 4);
        for (const TileKey& k : keysOf(used)) {
            QVERIFY(cache.find(k));
            cache.markUsed(k);
        }
        cache.store(key(4, 0), tileImage(), 5, 100, [&] { return keep; });
        QList<TileKey> kept = cache.tiles().keys();
        std::sort(kept.begin(), kept.end(), [](const TileKey& a, const TileKey& b) { return a.column < b.column; });
        QCOMPARE(keysText(kept), left);
        QVERIFY(cache.bytes() <= 400);
    }
};

QTEST_GUILESS_MAIN(TestPageViewTiles)
#include "test_page_view_tiles.moc"
