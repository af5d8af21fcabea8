#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/library/library_cache.h"
#include "core/library/library_scan.h"
#include "core/utils/path_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vl;

namespace {
Document doc(const QString& id, const QString& title, const QString& updatedAt = {}) {
    Document d;
    d.id = id;
    d.title = title;
    d.updatedAt = updatedAt;
    return d;
}

// Entries ending in "/" are folders, the others empty files.
void populate(const QString& folder, const QStringList& entries) {
    for (const QString& e : entries) {
        if (e.endsWith('/')) {
            QDir().mkpath(folder + '/' + e);
        } else {
            QFile f(folder + '/' + e);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
}

struct CapturedLines {
    QStringList lines;
    ConsoleSink previous;
    CapturedLines() {
        previous = setConsoleSink([this](const QString& l) { lines.append(l); });
    }
    ~CapturedLines() { setConsoleSink(previous); }
};
} // namespace

using States = QHash<QString, QString>; // id -> "downloaded" | "update" | "none"
Q_DECLARE_METATYPE(States)

class TestLibraryScan : public QObject {
    Q_OBJECT

private slots:
    void states_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<States>("expected");
        // Documents: 12 (updated "abc" -> 12-1a47e90b.pdf) and 7 (no update time -> 7-811c9dc5.pdf).
        QTest::newRow("empty folder") << QStringList{} << States{{"12", "none"}, {"7", "none"}};
        QTest::newRow("current files") << QStringList{"12-1a47e90b.pdf", "7-811c9dc5.pdf"}
                                       << States{{"12", "downloaded"}, {"7", "downloaded"}};
        QTest::newRow("other id sharing digits") << QStringList{"123-1a47e90b.pdf", "1-x.pdf", "712-a.pdf"}
                                                 << States{{"12", "none"}, {"7", "none"}};
        QTest::newRow("older version file") << QStringList{"12-aaaaaaaa.pdf"} << States{{"12", "update"}, {"7", "none"}};
        // Only "<id>-<8 lower-case hex>.pdf" is a version of the document.
        QTest::newRow("other names after the hyphen are not versions")
            << QStringList{"12-notes.txt", "12-notes.txt/", "12-AAAAAAAA.pdf", "12-aaaaaaa.pdf", "12-aaaaaaaaa.pdf",
                           "12-aaaaaaaa.pdf.part", "12-gaaaaaaa.pdf"}
            << States{{"12", "none"}, {"7", "none"}};
        QTest::newRow("a folder of the version form counts as older")
            << QStringList{"12-aaaaaaaa.pdf/"} << States{{"12", "update"}, {"7", "none"}};
        QTest::newRow("a folder under the current name is not the file")
            << QStringList{"12-1a47e90b.pdf/"} << States{{"12", "update"}, {"7", "none"}};
        QTest::newRow("current wins over older ones")
            << QStringList{"12-1a47e90b.pdf", "12-aaaaaaaa.pdf", "12-bbbbbbbb.pdf"} << States{{"12", "downloaded"}, {"7", "none"}};
        QTest::newRow("without hyphen no match") << QStringList{"12.pdf", "12"} << States{{"12", "none"}, {"7", "none"}};
        QTest::newRow("working files and downloads in progress")
            << QStringList{"preview_page_temp.pdf", "paper_12.pdf", "cropped_12-1.pdf", ".download-abc123.part"}
            << States{{"12", "none"}, {"7", "none"}};
    }
    void states() {
        QFETCH(QStringList, entries);
        QFETCH(States, expected);
        QTemporaryDir dir;
        populate(dir.path(), entries);
        const LibraryScanResult r =
            classifyDocuments({doc("12", "Shirt", "abc"), doc("7", "Skirt")}, dir.path());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString state = r.downloaded.value(it.key()) ? "downloaded"
                                  : r.updateAvailable.value(it.key()) ? "update"
                                                                      : "none";
            QCOMPARE(state, it.value());
            QVERIFY(!(r.downloaded.value(it.key()) && r.updateAvailable.value(it.key())));
        }
        // Only true entries are stored: a later scan replaces the maps exactly.
        for (bool v : r.downloaded) QVERIFY(v);
        for (bool v : r.updateAvailable) QVERIFY(v);
    }

    // Ids that begin with another id: only "<id>-<8 lower-case hex>.pdf" is a
    // version of that id, so one document's file never marks another.
    void similarIdsAreTold_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<States>("expected");
        const QString dress = _expectedFileName("dress", "u");
        const QString dressLong = _expectedFileName("dress-long", "u");
        const QString dressLongV2 = _expectedFileName("dress-long-v2", "u");
        QTest::newRow("only the longer ids downloaded")
            << QStringList{dressLong, dressLongV2}
            << States{{"dress", "none"}, {"dress-long", "downloaded"}, {"dress-long-v2", "downloaded"}};
        QTest::newRow("older versions of the longer ids")
            << QStringList{"dress-long-aaaaaaaa.pdf", "dress-long-v2-bbbbbbbb.pdf"}
            << States{{"dress", "none"}, {"dress-long", "update"}, {"dress-long-v2", "update"}};
        QTest::newRow("older version of the shortest id")
            << QStringList{"dress-cccccccc.pdf", dressLongV2}
            << States{{"dress", "update"}, {"dress-long", "none"}, {"dress-long-v2", "downloaded"}};
        QTest::newRow("current file of the shortest id") << QStringList{dress}
            << States{{"dress", "downloaded"}, {"dress-long", "none"}, {"dress-long-v2", "none"}};
    }
    void similarIdsAreTold() {
        QFETCH(QStringList, entries);
        QFETCH(States, expected);
        QTemporaryDir dir;
        populate(dir.path(), entries);
        const LibraryScanResult r = classifyDocuments(
            {doc("dress", "a", "u"), doc("dress-long", "b", "u"), doc("dress-long-v2", "c", "u")}, dir.path());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString state = r.downloaded.value(it.key()) ? "downloaded"
                                  : r.updateAvailable.value(it.key()) ? "update"
                                                                      : "none";
            QCOMPARE(state, it.value());
        }
    }

    void logLinesInSortedOrder() {
        QTemporaryDir dir;
        populate(dir.path(), {"12-1a47e90b.pdf", "7-aaaaaaaa.pdf"});
        CapturedLines log;
        classifyDocuments({doc("12", "b", "abc"), doc("7", "a"), doc("9", "c")}, dir.path());
        const QString d = QDir(dir.path()).absolutePath();
        QCOMPARE(log.lines, (QStringList{
            "Checking expected file: " + d + "/7-811c9dc5.pdf",
            "File exists for " + d + "/7-811c9dc5.pdf: false",
            "Found older version(s) for document id=7, marking as updated",
            "Checking expected file: " + d + "/12-1a47e90b.pdf",
            "File exists for " + d + "/12-1a47e90b.pdf: true",
            "File exists for document id=12 (expected name: 12-1a47e90b.pdf)",
            "Checking expected file: " + d + "/9-811c9dc5.pdf",
            "File exists for " + d + "/9-811c9dc5.pdf: false",
            "Library scan: 3 documents, 1 downloaded, 1 with an update",
        }));
    }

    // A large library: the per-document lines of the first documents only (in
    // sorted order), then the summary; collected instead of written when asked.
    void largeListKeepsTheConsoleQuiet() {
        QTemporaryDir dir;
        QList<Document> docs;
        for (int i = 0; i < 5000; ++i) docs.append(doc(QString::number(i), QString("T%1").arg(i, 5, 10, QChar('0'))));
        populate(dir.path(), {_expectedFileName(docs[1]), _expectedFileName(docs[4000]), "4001-aaaaaaaa.pdf"});
        CapturedLines log;
        QStringList collected;
        const LibraryScanResult r = classifyDocuments(docs, dir.path(), &collected);
        QVERIFY(log.lines.isEmpty());
        QVERIFY(r.downloaded.value("4000") && r.updateAvailable.value("4001"));
        QCOMPARE(collected.last(),
                 QString("Library scan: 5000 documents, 2 downloaded, 1 with an update (details above for the first %1)")
                     .arg(kDetailedScanDocuments));
        const QString d = QDir(dir.path()).absolutePath();
        QCOMPARE(collected.first(), "Checking expected file: " + d + "/" + _expectedFileName(docs[0]));
        QVERIFY(collected.contains("File exists for document id=1 (expected name: " + _expectedFileName(docs[1]) + ")"));
        for (const QString& line : collected.mid(0, collected.size() - 1)) {
            static const QRegularExpression id(R"((/|id=)(\d+)[-( ,])");
            const auto m = id.match(line);
            QVERIFY2(m.hasMatch() && m.captured(2).toInt() < kDetailedScanDocuments, qPrintable(line));
        }
        QVERIFY(collected.size() <= 3 * kDetailedScanDocuments + 1);
        // Written to the console the same way.
        classifyDocuments(docs, dir.path());
        QCOMPARE(log.lines, collected);
    }

    void sortByCodeUnits_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("upper case first") << QStringList{"apple", "Zebra"} << QStringList{"Zebra", "apple"};
        QTest::newRow("digits before letters") << QStringList{"b", "10", "2", "B"} << QStringList{"10", "2", "B", "b"};
        QTest::newRow("accented after ascii") << QStringList{QString::fromUtf8("\xc3\x89t\xc3\xa9"), "Zoo", "eta"}
                                              << QStringList{"Zoo", "eta", QString::fromUtf8("\xc3\x89t\xc3\xa9")};
        // By code units a surrogate pair (0xD83D...) sorts before U+FF01, by code points after.
        QTest::newRow("surrogates by code unit") << QStringList{QString(QChar(0xff01)), QString::fromUtf8("\xf0\x9f\x98\x80")}
                                                 << QStringList{QString::fromUtf8("\xf0\x9f\x98\x80"), QString(QChar(0xff01))};
    }
    void sortByCodeUnits() {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, sorted);
        QList<Document> docs;
        for (int i = 0; i < titles.size(); ++i) docs.append(doc(QString::number(i), titles[i]));
        QTemporaryDir dir;
        const LibraryScanResult r = classifyDocuments(docs, dir.path());
        QStringList got;
        for (const Document& d : r.documents) got.append(d.title);
        QCOMPARE(got, sorted);
    }

    // The records are moved into place in the list itself: on a large list with
    // many equal titles (long permutation cycles) every record keeps all its
    // fields, equal titles keep the server's order, and a list the caller still
    // holds is left as it was.
    void sortInPlaceKeepsRecordsAndOrder() {
        QList<Document> docs;
        for (int i = 0; i < 5000; ++i) {
            Document d = doc(QString::number(i), QStringLiteral("T%1").arg((i * 7919) % 97), QString::number(i * 3));
            d.description = QStringLiteral("description of %1").arg(i);
            d.sizeBytes = i;
            docs.append(d);
        }
        const QList<Document> held = docs; // the caller's copy
        QList<std::pair<QString, int>> expected;
        for (int i = 0; i < docs.size(); ++i) expected.append({docs[i].title, i});
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return std::u16string_view(reinterpret_cast<const char16_t*>(a.first.utf16()), size_t(a.first.size())) <
                   std::u16string_view(reinterpret_cast<const char16_t*>(b.first.utf16()), size_t(b.first.size()));
        });
        QTemporaryDir dir;
        const LibraryScanResult r = classifyDocuments(docs, dir.path());
        QCOMPARE(r.documents.size(), expected.size());
        for (int j = 0; j < expected.size(); ++j) QVERIFY2(r.documents[j] == held[expected[j].second], qPrintable(QString::number(j)));
        QVERIFY(docs == held);
        QCOMPARE(held.first().id, QStringLiteral("0"));
    }

    // The list kept for offline use is written in pieces: a list of many pieces
    // reads back whole and in order; a file that cannot be written is no list.
    void keptListReadsBackWhole() {
        QList<Document> docs;
        for (int i = 0; i < 3000; ++i) {
            Document d = doc(QStringLiteral("id-%1").arg(i), QStringLiteral("Title \"%1\" \u00e9").arg(i), "2024-05-01 10:00:00");
            d.description = QString(300, QChar(u'a' + i % 26));
            d.sizeBytes = 1000 + i;
            d.imageUrl = QStringLiteral("https://x.test/%1.png").arg(i);
            docs.append(d);
        }
        QTemporaryDir dir;
        const QString file = dir.filePath("data/library_cache.json");
        QVERIFY(LibraryCache::save(file, docs));
        QVERIFY(QFileInfo(file).size() > 4 * 256 * 1024);
        const std::optional<QList<Document>> back = LibraryCache::load(file);
        QVERIFY(back);
        QVERIFY(*back == docs);

        populate(dir.path(), {"taken"});
        QVERIFY(!LibraryCache::save(dir.filePath("taken/library_cache.json"), docs));
        QVERIFY(QFileInfo(dir.filePath("taken")).isFile());
    }

    // The user deletes the folder while the application runs: the next scan
    // gets it back (empty) and calls every document not downloaded.
    void folderDeletedWhileRunning() {
        QTemporaryDir root;
        const QString folder = root.filePath("vellmora_docs");
        setAppDocumentsDirectory(folder);
        populate(getAppDocumentsDirectory(), {"12-1a47e90b.pdf", "7-aaaaaaaa.pdf"});
        LibraryScanResult r = classifyDocuments({doc("12", "a", "abc"), doc("7", "b")}, getAppDocumentsDirectory());
        QVERIFY(r.downloaded.value("12"));
        QVERIFY(r.updateAvailable.value("7"));

        QVERIFY(QDir(folder).removeRecursively());
        r = classifyDocuments({doc("12", "a", "abc"), doc("7", "b")}, getAppDocumentsDirectory());
        QVERIFY(QDir(folder).exists());
        QVERIFY(r.downloaded.isEmpty());
        QVERIFY(r.updateAvailable.isEmpty());

        // Gone between creating and listing: nothing found, no failure.
        QVERIFY(QDir(folder).removeRecursively());
        r = classifyDocuments({doc("12", "a", "abc")}, folder);
        QVERIFY(r.downloaded.isEmpty() && r.updateAvailable.isEmpty());
        setAppDocumentsDirectory({});
    }

    // A documents folder that exists but cannot be listed fails the scan instead
    // of calling every document missing. A file in the folder's place cannot be
    // listed even by root.
    void unreadableFolderFailsTheScan_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a file in place of the folder") << "file";
        QTest::newRow("no permission to list") << "permissions";
    }
    void unreadableFolderFailsTheScan() {
        QFETCH(QString, how);
        QTemporaryDir root;
        QString folder = root.filePath("vellmora_docs");
        if (how == "file") {
            populate(root.path(), {"vellmora_docs"});
        } else {
            if (::geteuid() == 0) QSKIP("root lists every folder");
            populate(root.path(), {"vellmora_docs/"});
            QFile::setPermissions(folder, QFileDevice::WriteOwner);
        }
        QVERIFY_THROWS_EXCEPTION(AppException, classifyDocuments({doc("12", "a")}, folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Ids from the server that cannot be a file name have no file: nothing
    // outside the folder is ever looked at on their behalf.
    void unsafeIdsNeverMatch() {
        QTemporaryDir root;
        QDir().mkpath(root.filePath("docs"));
        populate(root.path(), {"x-811c9dc5.pdf", "-811c9dc5.pdf"});
        populate(root.filePath("docs"), {"-811c9dc5.pdf", ".-a", "..-a"});
        const LibraryScanResult r = classifyDocuments(
            {doc("../x", "a"), doc("", "b"), doc(".", "c"), doc("..", "d"), doc("a/b", "e")}, root.filePath("docs"));
        QCOMPARE(r.documents.size(), 5);
        QVERIFY(r.downloaded.isEmpty());
        QVERIFY(r.updateAvailable.isEmpty());
    }

    // With nothing listed by the server the folder is not even read: every file
    // in it stays exactly as it was (also older versions and working files),
    // and nothing is written to the console.
    void emptyListLeavesFolderAlone() {
        QTemporaryDir dir;
        populate(dir.path(), {"12-1a47e90b.pdf", "12-aaaaaaaa.pdf", "7-811c9dc5.pdf", "preview_page_temp.pdf", "sub/"});
        QFile f(dir.filePath("12-1a47e90b.pdf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("content");
        f.close();
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        const QDateTime changed = QFileInfo(dir.filePath("12-1a47e90b.pdf")).lastModified();
        CapturedLines log;
        const LibraryScanResult r = classifyDocuments({}, dir.path());
        QVERIFY(r.documents.isEmpty() && r.downloaded.isEmpty() && r.updateAvailable.isEmpty());
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), before);
        QCOMPARE(QFileInfo(dir.filePath("12-1a47e90b.pdf")).lastModified(), changed);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("content"));
        // Not listed at all: a folder that could not be listed does not fail an empty scan.
        populate(dir.path(), {"a-file"});
        QVERIFY(classifyDocuments({}, dir.filePath("a-file")).documents.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLibraryScan)
#include "test_library_scan.moc"
