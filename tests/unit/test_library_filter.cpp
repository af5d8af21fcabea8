// Finding and ordering the library: search words (accents, case, any order),
// the filters, the four orders, the count text, and the records the orders
// rest on (the server's order kept through the scan and the offline list, the
// record of recently opened documents).

#include "core/library/library_cache.h"
#include "core/library/library_filter.h"
#include "core/library/library_scan.h"
#include "core/library/recently_opened.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace vl;
using Sort = LibraryQuery::Sort;
using Show = LibraryQuery::Show;

namespace {
// Every document gets the same update time, so it never decides an order.
Document doc(const QString& id, const QString& title) {
    Document d;
    d.id = id;
    d.title = title;
    d.updatedAt = QStringLiteral("2025-01-01 10:00:00");
    return d;
}

// As the server lists them.
QList<Document> served() {
    // The served order, which the Listed rows expect back. The titles cover accents, ß, a
    // backslash before the apostrophe, an empty title and numbers.
    return {doc("r1", QStringLiteral("Robe portefeuille été")),
            doc("w1", "Wrap Dress"),
            doc("w2", "wrap skirt"),
            doc("p10", "Pattern 10"),
            doc("p9", "Pattern 9"),
            doc("e1", QStringLiteral("ÉTÉ Top")),
            doc("b1", "Women\\'s Blouse"),
            doc("x-empty", ""),
            doc("s1", QStringLiteral("Straße Coat"))};
}

// The list as the screen holds it (sorted by the scan), its index and marks.
struct Library {
    QList<Document> documents;
    LibraryIndex index;
    LibraryMarks marks;
    Library() {
        documents = served();
        // Reorders documents by title in place; the returned positions let LibraryIndex::build
        // recover the server's order (see serverOrderKept).
        const std::vector<int> listedAt = sortDocumentsByTitle(documents);
        index = LibraryIndex::build(documents, listedAt);
        QHash<QString, int> byId;
        // Positions in the sorted list, which fromState uses to place each mark by id.
        for (int i = 0; i < documents.size(); ++i) byId.insert(documents[i].id, i);
        // r1 is recorded as not downloaded; only w1 and p9 count as downloaded.
        const QHash<QString, bool> downloaded{{"w1", true}, {"p9", true}, {"r1", false}};
        // p9 has an update entry although it is downloaded, and w1 is false; "updates only" shows
        // neither counts.
        const QHash<QString, bool> updates{{"r1", true}, {"s1", true}, {"w1", false}, {"p9", true}};
        // Opened times put r1 (3000) before w2 (2000) before p9 (1000). "gone" matches no listed
        // id and is ignored.
        const QHash<QString, qint64> opened{{"p9", 1000}, {"r1", 3000}, {"w2", 2000}, {"gone", 9000}};
        marks = LibraryMarks::fromState(int(documents.size()), byId, downloaded, updates, opened);
    }
    QStringList ids(const LibraryQuery& query) const {
        QStringList out;
        // filterLibrary yields positions in the sorted list; they are turned into ids for
        // comparison.
        for (int i : filterLibrary(index, marks, query)) out << documents.at(i).id;
        return out;
    }
};
} // namespace

class TestLibraryFilter : public QObject {
    Q_OBJECT

private slots:
    void queries_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sort");
        QTest::addColumn<int>("show");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("count");
        // The enums are stored as int because the test columns use int.
        const int listed = int(Sort::Listed), title = int(Sort::Title), recent = int(Sort::RecentlyOpened),
                  updatesFirst = int(Sort::UpdatesFirst);
        const int all = int(Show::All), local = int(Show::OnThisComputer), updates = int(Show::UpdatesAvailable);
        QTest::newRow("as listed") << "" << listed << all
                                   << QStringList{"r1", "w1", "w2", "p10", "p9", "e1", "b1", "x-empty", "s1"}
                                   << "9 patterns";
        // Case and accents ignored, numbers by value; an empty title sorts as its id.
        QTest::newRow("title A-Z") << "" << title << all
                                   << QStringList{"e1", "p9", "p10", "r1", "s1", "b1", "w1", "w2", "x-empty"}
                                   << "9 patterns";
        // "ete" matches both "été" in r1 and "ÉTÉ" in e1.
        QTest::newRow("accents typed, none in title") << "ete" << title << all << QStringList{"e1", "r1"} << "2 of 9";
        QTest::newRow("accents typed and in title") << QStringLiteral("été") << title << all
                                                    << QStringList{"e1", "r1"} << "2 of 9";
        QTest::newRow("capitals") << "WRAP" << title << all << QStringList{"w1", "w2"} << "2 of 9";
        // The double space gives no empty word; both words must match, in any order.
        QTest::newRow("words in any order") << "dress  wrap" << title << all << QStringList{"w1"} << "1 of 9";
        // "wrap" matches w1 and w2 and "coat" only s1, so no title has both.
        QTest::newRow("word in none") << "wrap coat" << title << all << QStringList{} << "0 of 9";
        QTest::newRow("no match") << "zzz" << title << all << QStringList{} << "0 of 9";
        QTest::newRow("sharp s typed as ss") << "strasse" << title << all << QStringList{"s1"} << "1 of 9";
        QTest::newRow("sharp s typed") << QStringLiteral("STRAßE") << title << all << QStringList{"s1"} << "1 of 9";
        // b1's title holds a backslash before the apostrophe, yet "women's" finds it.
        QTest::newRow("backslash not part of the title") << "women's" << title << all << QStringList{"b1"} << "1 of 9";
        QTest::newRow("typographic apostrophe") << QStringLiteral("women\u2019s") << title << all << QStringList{"b1"}
                                                << "1 of 9";
        // Matched on the id because the title is empty.
        QTest::newRow("empty title found by its id") << "x-emp" << title << all << QStringList{"x-empty"} << "1 of 9";
        // Each title is searched by itself, never joined to the next one.
        QTest::newRow("no word spans two titles") << "10pattern" << listed << all << QStringList{} << "0 of 9";
        // Spaces only count as no search: the count reads "9 patterns", not "9 of 9".
        QTest::newRow("spaces only") << "   " << listed << all
                                     << QStringList{"r1", "w1", "w2", "p10", "p9", "e1", "b1", "x-empty", "s1"}
                                     << "9 patterns";
        // A search keeps the server's order: p10 comes before p9.
        QTest::newRow("search as listed") << "pattern" << listed << all << QStringList{"p10", "p9"} << "2 of 9";
        // On this computer: the current file or an older one.
        QTest::newRow("on this computer") << "" << title << local << QStringList{"p9", "r1", "s1", "w1"} << "4 of 9";
        // Only without the current file: p9 is downloaded, its stale entry does not count.
        QTest::newRow("updates only") << "" << title << updates << QStringList{"r1", "s1"} << "2 of 9";
        QTest::newRow("updates and a word") << "robe" << title << updates << QStringList{"r1"} << "1 of 9";
        QTest::newRow("updates and no match") << "wrap" << title << updates << QStringList{} << "0 of 9";
        // r1 and s1 first, both with an update and not downloaded; the rest follow in title order.
        // p9 is not first because it is downloaded.
        QTest::newRow("updates first") << "" << updatesFirst << all
                                       << QStringList{"r1", "s1", "e1", "p9", "p10", "b1", "w1", "w2", "x-empty"}
                                       << "9 patterns";
        // The latest opened first; an opened id no longer listed is ignored.
        QTest::newRow("recently opened") << "" << recent << all
                                         << QStringList{"r1", "w2", "p9", "e1", "p10", "s1", "b1", "w1", "x-empty"}
                                         << "9 patterns";
        // Among the matches, p9 was opened and comes before p10, which never was.
        QTest::newRow("recently opened, searched") << "pattern" << recent << all << QStringList{"p9", "p10"}
                                                   << "2 of 9";
    }
    void queries() {
        QFETCH(QString, text);
        QFETCH(int, sort);
        QFETCH(int, show);
        QFETCH(QStringList, ids);
        QFETCH(QString, count);
        const Library library;
        LibraryQuery query;
        query.text = text;
        query.sort = Sort(sort);
        query.show = Show(show);
        const QStringList found = library.ids(query);
        QCOMPARE(found, ids);
        // narrows() decides between "N of M" and "N patterns".
        QCOMPARE(libraryCountText(found.size(), library.documents.size(), query.narrows()), count);
    }

    void countText_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("narrowed");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole library") << 128 << 128 << false << "128 patterns";
        // A count of one takes the singular.
        QTest::newRow("one") << 1 << 1 << false << "1 pattern";
        QTest::newRow("none") << 0 << 0 << false << "0 patterns";
        QTest::newRow("narrowed") << 3 << 128 << true << "3 of 128";
        // A narrowed query keeps the "of" form even when it shows everything.
        QTest::newRow("narrowed, all shown") << 128 << 128 << true << "128 of 128";
        // Thousands are grouped with commas.
        QTest::newRow("large") << 160000 << 160000 << false << "160,000 patterns";
        QTest::newRow("large, narrowed") << 1234 << 160000 << true << "1,234 of 160,000";
    }
    void countText() {
        QFETCH(int, shown);
        QFETCH(int, total);
        QFETCH(bool, narrowed);
        QFETCH(QString, text);
        QCOMPARE(libraryCountText(shown, total, narrowed), text);
    }

    void titleComparison_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("numbers by value") << "pattern 9" << "pattern 10" << -1;
        QTest::newRow("numbers inside") << "size 2 front" << "size 12 back" << -1;
        // a2 and a02 have the same value; the one with fewer digits comes first.
        QTest::newRow("same value, fewer zeros first") << "a2" << "a02" << -1;
        QTest::newRow("letters") << "abc" << "abd" << -1;
        QTest::newRow("prefix first") << "wrap" << "wrap dress" << -1;
        QTest::newRow("equal") << "coat 3" << "coat 3" << 0;
        QTest::newRow("digits before letters") << "1 coat" << "a coat" << -1;
        QTest::newRow("empty first") << "" << "a" << -1;
    }
    void titleComparison() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // compareTitles may return any magnitude, so only its sign is compared.
        const auto s = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
        QCOMPARE(s(compareTitles(a, b)), sign);
        // Swapping the titles must flip the sign, and "equal" must give 0 both ways.
        QCOMPARE(s(compareTitles(b, a)), -sign);
    }

    // Keys kept in the preferences come back as the same choice; unknown keys
    // (an older or damaged setting) give the defaults.
    void choiceKeys() {
        // Each sort and show value must survive the round trip through its stored key.
        for (Sort s : LibraryQuery::sorts()) QCOMPARE(LibraryQuery::sortFromKey(LibraryQuery::sortKey(s)), s);
        for (Show s : LibraryQuery::shows()) QCOMPARE(LibraryQuery::showFromKey(LibraryQuery::showKey(s)), s);
        // Unknown keys fall back to Title and All.
        QCOMPARE(LibraryQuery::sortFromKey("nonsense"), Sort::Title);
        QCOMPARE(LibraryQuery::showFromKey(""), Show::All);
        QCOMPARE(LibraryQuery::showName(Show::OnThisComputer), QString("On this computer"));
        QCOMPARE(LibraryQuery::showName(Show::UpdatesAvailable), QString("Updates available"));
    }

    // The server's order survives the title sort, the list kept for offline use
    // (written in that order) and the offline library built from it.
    void serverOrderKept() {
        QList<Document> documents = served();
        const std::vector<int> listedAt = sortDocumentsByTitle(documents);
        const LibraryIndex index = LibraryIndex::build(documents, listedAt);
        QStringList listed;
        // index.listed gives the sorted records in the server's order.
        for (int i : index.listed) listed << documents.at(i).id;
        const QStringList expected{"r1", "w1", "w2", "p10", "p9", "e1", "b1", "x-empty", "s1"};
        QCOMPARE(listed, expected);

        QTemporaryDir dir;
        const QString file = dir.filePath("cache.json");
        // Saved with index.listed, so the file holds the documents in the server's order, not by
        // title.
        QVERIFY(LibraryCache::save(file, documents, index.listed));
        const auto loaded = LibraryCache::load(file);
        QVERIFY(loaded);
        QStringList kept;
        for (const Document& d : *loaded) kept << d.id;
        QCOMPARE(kept, expected);

        // Offline: a file on disk that the kept list does not know comes after the others.
        QFile orphan(dir.filePath("zz-0000abcd.pdf"));
        QVERIFY(orphan.open(QIODevice::WriteOnly));
        orphan.close();
        // Built from the loaded list plus the files found in the folder.
        const OfflineLibrary offline = buildOfflineLibrary(*loaded, dir.path());
        const LibraryIndex offlineIndex = LibraryIndex::build(offline.documents, offline.listedAt);
        QStringList offlineListed;
        for (int i : offlineIndex.listed) offlineListed << offline.documents.at(i).id;
        // The unknown file is placed after every known document.
        QCOMPARE(offlineListed, expected + QStringList{"zz"});
    }

    // The record of opened documents: read back as written, the owner's only,
    // the newest kept when it grows, and a damaged file reads as empty.
    void recentlyOpenedRecord() {
        QTemporaryDir dir;
        const QString file = dir.filePath("data/recently_opened.json");
        // A record never written loads as empty.
        QCOMPARE(RecentlyOpened::load(file), (QHash<QString, qint64>()));
        // Ids are kept as plain keys, so "../x" is stored and read back like any other.
        const QHash<QString, qint64> opened{{"12", 1700000000000}, {"../x", 5}};
        // The data folder does not exist yet; save succeeds, so it creates it.
        QVERIFY(RecentlyOpened::save(file, opened));
        QCOMPARE(RecentlyOpened::load(file), opened);
        // No group or other read or write bit is set.
        QCOMPARE(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        QHash<QString, qint64> many;
        // Times rise with i, so entries 0 to 19 are the 20 oldest.
        for (int i = 0; i < RecentlyOpened::kKept + 20; ++i) many.insert(QString::number(i), 1000 + i);
        QVERIFY(RecentlyOpened::save(file, many));
        const QHash<QString, qint64> kept = RecentlyOpened::load(file);
        // Exactly kKept survive: the 20 oldest are dropped and the newest is kept.
        QCOMPARE(kept.size(), RecentlyOpened::kKept);
        QVERIFY(!kept.contains("19"));
        QVERIFY(kept.contains("20"));
        QVERIFY(kept.contains(QString::number(RecentlyOpened::kKept + 19)));

        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncated JSON; load gives an empty record rather than part of it.
        damaged.write("{\"opened\": [1, 2");
        damaged.close();
        QCOMPARE(RecentlyOpened::load(file), (QHash<QString, qint64>()));
    }
};

// Needs a core application but no GUI.
QTEST_GUILESS_MAIN(TestLibraryFilter)
#include "test_library_filter.moc"
