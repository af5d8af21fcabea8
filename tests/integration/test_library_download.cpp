// Downloads against the reference server over TLS: the new version lands under
// its expected name, older versions go only after it is in place, and every
// fault leaves the folder as it was.

#include "core/common/console.h"
#include "core/library/api_download_services.h"
#include "core/library/library_scan.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "support/api_session.h"
#include "support/reference_server.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include <csignal>
#include <sys/resource.h>

using namespace vl;
using vl::test::ReferenceServer;

namespace {

// Every document in these tests shares this time stamp, so each expected file name is "<id>-"
// followed by the hash of this value, then ".pdf".
const QString kUpdatedAt = QStringLiteral("2024-05-01 10:00:00");

// Only id, title and the shared time stamp are set. The title appears in every failure message
// ("Error downloading Shirt Pattern: ...").
Document document(const QString& id, const QString& title = QStringLiteral("Shirt Pattern")) {
    Document d;
    d.id = id;
    d.title = title;
    d.updatedAt = kUpdatedAt;
    return d;
}

// What a download told the screen that started it.
struct Recorder {
    // The hooks are tied to this object. Destroying the Recorder is how screenClosedDuringDownload
    // makes the owner go away.
    QObject owner;
    int downloaded = 0;
    int finished = 0;
    QStringList messages;
    // Only the received byte count is kept. The last value is compared with the saved file's size.
    QList<qint64> progress;
    QStringList order; // "downloaded" / "failed" / "finished"

    // The callbacks capture this, so the Recorder must stay alive, and in place, until the
    // download finishes.
    DownloadHooks hooks() {
        DownloadHooks h;
        h.owner = &owner;
        h.progress = [this](qint64 received, qint64) { progress.append(received); };
        h.downloaded = [this] { ++downloaded; order.append("downloaded"); };
        h.failed = [this](const QString& m) { messages.append(m); order.append("failed"); };
        h.finished = [this] { ++finished; order.append("finished"); };
        return h;
    }
};

// Every file and folder under root with its size ("" for folders), to prove
// that nothing changed anywhere.
QMap<QString, qint64> snapshot(const QString& root) {
    // Folders are stored with size -1. Only sizes are compared, so a change that keeps a file's
    // size is not caught here, and the fault tests also read the old file's bytes.
    QMap<QString, qint64> files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(QDir(root).relativeFilePath(it.filePath()), it.fileInfo().isDir() ? -1 : it.fileInfo().size());
    }
    return files;
}

// Sorted by name, so results can be compared directly with expected lists that are sorted the same
// way.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A failed open records a test failure, but it returns only from this helper, not from the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns empty bytes when the file cannot be opened, so a missing file never equals a real one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLibraryDownload : public QObject {
    Q_OBJECT

    ReferenceServer _server;
    // Recreated in init for every test function, after the server reset.
    std::unique_ptr<vl::test::ApiSession> _api;
    QTemporaryDir _root;
    QString _folder;
    QStringList _lines;
    // The console sink that was installed before this test class; it is put back in
    // cleanupTestCase.
    ConsoleSink _previousSink;

    // The server's count of activity records when the current test function began. newRecords
    // returns only what came after it.
    qsizetype _recordsBefore = 0;
    // Activity records accepted since this test function began.
    QList<QJsonObject> newRecords() const { return _server.activityRecords().mid(_recordsBefore); }

    // The name the current version of a document must be saved under, derived from its id and the
    // shared time stamp.
    QString currentName(const QString& id = "12") const { return _expectedFileName(id, kUpdatedAt); }

    // Blocks while the event loop runs until the download coroutine has completed, including its
    // hooks.
    void run(const Document& doc, Recorder& rec) {
        QCoro::waitFor(downloadDocument(doc, apiDownloadServices(), rec.hooks()));
    }

private slots:
    void initTestCase() {
        QVERIFY2(_server.start(), qPrintable(_server.errorText()));
        // Every console line goes into _lines, so tests can check what was logged and in what
        // order.
        _previousSink = setConsoleSink([this](const QString& l) { _lines.append(l); });
    }
    void cleanup() {
        // Set VL_SHOW_LINES to print the captured ERROR lines after each test function.
        if (qEnvironmentVariableIsSet("VL_SHOW_LINES"))
            for (const QString& l : std::as_const(_lines)) if (l.contains("ERROR")) qInfo("%s", qPrintable(l));
    }
    // The API session is released, and the console sink restored, before the server is destroyed.
    void cleanupTestCase() {
        _api.reset();
        setConsoleSink(_previousSink);
    }

    void init() {
        _server.reset(); // also forgets issued tokens: sign in afresh
        _api = std::make_unique<vl::test::ApiSession>(_server);
        // Each test starts from a fresh sign-in with status 200, because the reset forgot the
        // earlier tokens.
        QCOMPARE(_api->signIn("device-1").status, 200);
        _lines.clear();
        _recordsBefore = _server.activityRecords().size();
        // A fresh folder for each test function and data row, such as
        // "docs-faultsLeaveOldVersion-details_404". Spaces in the data tag become underscores.
        _folder = _root.filePath(QString("docs-%1").arg(QTest::currentTestFunction()) + "-" +
                                 QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        setAppDocumentsDirectory(_folder);
        // The files written next rely on this folder existing, and nothing else here creates it.
        getAppDocumentsDirectory();
    }

    // An out-of-date document: the new version is written under its expected
    // name with the server's bytes, both older versions go, a neighbour that
    // only shares digits stays, and the record is sent after the state change.
    void updateReplacesOlderVersions() {
        writeFile(_folder + "/12-aaaaaaaa.pdf", "old a");
        writeFile(_folder + "/12-bbbbbbbb.pdf", "old b");
        // "123-" shares the leading digits of "12-" but belongs to another document, so it must
        // survive.
        writeFile(_folder + "/123-aaaaaaaa.pdf", "neighbour");
        Recorder rec;
        run(document("12"), rec);

        QCOMPARE(rec.messages, QStringList());
        QCOMPARE(rec.order, (QStringList{"downloaded", "finished"}));
        QCOMPARE(entries(_folder), (QStringList{"12-" + _hashString(kUpdatedAt) + ".pdf", "123-aaaaaaaa.pdf"}));
        QCOMPARE(readFile(_folder + "/" + currentName()), readFile(_server.dataDir() + "/12.pdf"));
        QVERIFY(!rec.progress.isEmpty());
        // The final progress value equals the saved size, so progress is reported up to the last
        // byte.
        QCOMPARE(rec.progress.last(), QFileInfo(_folder + "/" + currentName()).size());

        const auto records = newRecords();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].value("action").toString(), QString("DOWNLOAD"));
        QCOMPARE(records[0].value("document_id").toString(), QString("12"));
        // A DOWNLOAD record carries an empty details object.
        QCOMPARE(records[0].value("details").toObject(), QJsonObject());
        // Exactly one file request, so nothing was fetched twice.
        QCOMPARE(_server.requests("download").size(), 1);

        const QString path = QDir(_folder).filePath(currentName());
        // The expected log order: details, bytes, save, the deletions of the old versions, then
        // the existence check. Deletion comes only after the new file is saved.
        const QStringList expected{
            "[Download] Starting download for document id=12",
            "[Download] Details obtained: id=12",
            "[Download] Downloaded bytes: " + QString::number(QFileInfo(path).size()),
            "[Download] File saved at: " + path,
            "[Download] Deleting old version file: " + _folder + "/12-aaaaaaaa.pdf",
            "[Download] Deleting old version file: " + _folder + "/12-bbbbbbbb.pdf",
            "[Download] File exists after write: true",
        };
        QStringList got = _lines;
        // Keeps only "[Download]" lines, dropping directory listings and the final "finished"
        // line, which is checked separately.
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const QString& l) { return !l.startsWith("[Download]") || l.contains("Directory contents") || l.contains("finished"); }),
                  got.end());
        // Deletions follow the listing order, which the file system decides.
        std::sort(got.begin() + 4, got.begin() + 6);
        QCOMPARE(got, expected);
        QVERIFY(_lines.contains("[LogAction] Logging DOWNLOAD for 12"));
        // The finishing line comes after the activity record is logged, so the record follows the
        // change of state.
        QCOMPARE(_lines.last(), QString("[Download] Operation finished for id=12"));
        for (const QString& line : std::as_const(_lines)) {
            // No line may reveal the download path or a signature.
            QVERIFY2(!line.contains("/downloads/") && !line.contains("signature"), qPrintable(line));
        }
    }

    // Ids that begin with another id: each download removes only its own older
    // versions ("<id>-<8 hex>.pdf"), never the files of "dress-long" or "dress-long-v2".
    void similarIdsKeepTheirFiles() {
        const QString json = _server.dataDir() + "/documents.json";
        QFile original(json);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray saved = original.readAll();
        // The original list is kept so it can be written back at the end.
        original.close();
        const QStringList ids{"dress", "dress-long", "dress-long-v2"};
        QJsonArray list;
        for (const QString& id : ids)
            list.append(QJsonObject{{"id", id}, {"title", id}, {"updated_at", kUpdatedAt}, {"file", "12.pdf"}});
        _server.writeJson("documents.json", QJsonObject{{"documents", list}});
        _server.reload();

        // Older versions of each, plus names that only look similar.
        const QStringList others{"dress-long-aaaaaaaa.pdf", "dress-long-v2-bbbbbbbb.pdf", "dress-long.pdf",
                                 "dress-AAAAAAAA.pdf", "dress-aaaaaaaa.pdf.part", "dress-notes.txt"};
        for (const QString& name : others) writeFile(_folder + "/" + name, "other");
        // The only older version of "dress", so it is the only file this download removes.
        writeFile(_folder + "/dress-cccccccc.pdf", "old dress");

        Recorder rec;
        run(document("dress"), rec);
        QCOMPARE(rec.messages, QStringList());
        QStringList expected = others + QStringList{currentName("dress")};
        expected.sort();
        QCOMPARE(entries(_folder), expected);

        Recorder rec2;
        run(document("dress-long"), rec2);
        QCOMPARE(rec2.messages, QStringList());
        // For "dress-long", "dress-long-aaaaaaaa.pdf" is an older version and goes.
        // "dress-long-v2-bbbbbbbb.pdf" has "v2-bbbbbbbb" after the dash, not eight hex digits, so
        // it stays.
        expected.removeOne("dress-long-aaaaaaaa.pdf");
        expected.append(currentName("dress-long"));
        expected.sort();
        QCOMPARE(entries(_folder), expected);
        QVERIFY(QFileInfo::exists(_folder + "/dress-long-v2-bbbbbbbb.pdf"));

        // Writes the saved list back and reloads it for the tests that follow.
        _server.writeFile("documents.json", saved);
        _server.reload();
    }

    void faultsLeaveOldVersion_data() {
        QTest::addColumn<std::function<void(ReferenceServer&)>>("fault");
        QTest::addColumn<QString>("message");
        using F = std::function<void(ReferenceServer&)>;
        // The fault is applied to the server before the download starts. Each row pairs it with
        // the message the download must report.
        QTest::newRow("details 404") << F([](ReferenceServer& s) { s.failWith("document", 404); })
                                     << "Exception: Error retrieving document: 404";
        QTest::newRow("details 500") << F([](ReferenceServer& s) { s.failWith("document", 500); })
                                     << "Exception: Error retrieving document: 500";
        // The details arrive successfully but without an address, so the download must stop before
        // any file request.
        QTest::newRow("empty download address")
            << F([](ReferenceServer& s) {
                   s.replaceBody("document", 200, "application/json", "{\"id\":\"12\",\"download_url\":\"\"}");
               })
            << "Exception: Missing download URL";
        // A file address is rejected outright, so nothing on the local disk is read as the
        // document.
        QTest::newRow("file address not allowed")
            << F([](ReferenceServer& s) {
                   s.replaceBody("document", 200, "application/json", "{\"id\":\"12\",\"download_url\":\"file:///etc/passwd\"}");
               })
            << "Exception: Invalid download URL";
        QTest::newRow("download 404") << F([](ReferenceServer& s) { s.failWith("download", 404); })
                                      << "Exception: HTTP error during download: 404";
        QTest::newRow("download 500") << F([](ReferenceServer& s) { s.failWith("download", 500); })
                                      << "Exception: HTTP error during download: 500";
        // The body stops after 100 bytes, short of its Content-Length. It must be reported as a
        // closed connection, not saved as a complete file.
        QTest::newRow("body cut before Content-Length") << F([](ReferenceServer& s) { s.truncate("download", 100); })
                                                        << "Exception: Connection closed by the server during the download";
        QTest::newRow("connection dropped") << F([](ReferenceServer& s) { s.drop("download"); })
                                            << "Exception: Connection closed by the server during the download";
    }
    void faultsLeaveOldVersion() {
        QFETCH(std::function<void(ReferenceServer&)>, fault);
        QFETCH(QString, message);
        // The only existing copy. A failed download must neither delete it nor leave a partial new
        // file beside it.
        writeFile(_folder + "/12-aaaaaaaa.pdf", "the only copy");
        // Taken before the fault is installed, so the comparison covers every entry the download
        // might add or remove.
        const auto before = snapshot(_folder);
        fault(_server);
        Recorder rec;
        run(document("12"), rec);

        QCOMPARE(rec.messages.size(), 1);
        QVERIFY2(rec.messages[0].startsWith("Error downloading Shirt Pattern: " + message), qPrintable(rec.messages[0]));
        QCOMPARE(rec.order, (QStringList{"failed", "finished"})); // the button is pressable again
        // Same entries and sizes as before, which means no partial file and no deletion.
        QCOMPARE(snapshot(_folder), before);
        QCOMPARE(readFile(_folder + "/12-aaaaaaaa.pdf"), QByteArray("the only copy"));
        QVERIFY(newRecords().isEmpty());
        // The failure is also logged for the document id.
        QVERIFY(std::any_of(_lines.begin(), _lines.end(), [](const QString& l) {
            return l.startsWith("[Download][ERROR] id=12 -> Exception: ");
        }));
        for (const QString& line : std::as_const(_lines)) QVERIFY2(!line.contains("signature"), qPrintable(line));
    }

    // The disk fills up mid-file (a file-size limit stands in for a full
    // disk): the write fails cleanly and the older copy survives.
    void diskFull() {
        // A 3 MiB body with a PDF header. It cannot be written under the 1 MiB limit set below.
        QByteArray big(3 * 1024 * 1024, 'x');
        big.prepend("%PDF-1.4\n");
        writeFile(_server.dataDir() + "/12.pdf", big);
        writeFile(_folder + "/12-aaaaaaaa.pdf", "the only copy");
        const auto before = snapshot(_folder);

        struct rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // With SIGXFSZ ignored, a write beyond the size limit fails with an error instead of
        // ending the process.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered, so the old limit can be restored afterwards.
        small.rlim_cur = 1024 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        Recorder rec;
        run(document("12"), rec);
        // The limit and the signal handler are restored immediately after the download, before any
        // check could end the test early.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
        _server.reload();

        QCOMPARE(rec.messages.size(), 1);
        QVERIFY2(rec.messages[0].startsWith("Error downloading Shirt Pattern: Exception: Unable to write file: "),
                 qPrintable(rec.messages[0]));
        QCOMPARE(rec.order, (QStringList{"failed", "finished"}));
        QCOMPARE(snapshot(_folder), before);
        QVERIFY(newRecords().isEmpty());
    }

    // A refused activity record does not undo the download.
    void recordFailureStillCounts() {
        // Only the activity record is refused; the file request itself succeeds.
        _server.failWith("logs", 500);
        Recorder rec;
        run(document("12"), rec);
        QCOMPARE(rec.messages, QStringList());
        QCOMPARE(rec.order, (QStringList{"downloaded", "finished"}));
        QVERIFY(QFileInfo::exists(_folder + "/" + currentName()));
        // The refused record is logged as an error, while the download still counts as done.
        QVERIFY(_lines.contains("[LogAction][ERROR] DOWNLOAD for 12: Exception: Error logging action: 500"));
    }

    void twoDocumentsAtOnce() {
        // The delay keeps the first file request open long enough for the second download to
        // overlap it.
        _server.delay("download", 200);
        Recorder a, b;
        // Both downloads are started before either is awaited, so they run at the same time.
        auto first = downloadDocument(document("12"), apiDownloadServices(), a.hooks());
        auto second = downloadDocument(document("17", "Skirt Pattern"), apiDownloadServices(), b.hooks());
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(a.order, (QStringList{"downloaded", "finished"}));
        QCOMPARE(b.order, (QStringList{"downloaded", "finished"}));
        // Each download saved only its own file, and neither removed the other's.
        QCOMPARE(entries(_folder), (QStringList{currentName("12"), currentName("17")}));
        QCOMPARE(readFile(_folder + "/" + currentName("17")), readFile(_server.dataDir() + "/17.pdf"));
        // One record for each document.
        QCOMPARE(newRecords().size(), 2);
    }

    // The screen closes while the file is on its way: the file is still
    // written, but no state change, no record and no message follow.
    void screenClosedDuringDownload() {
        // The delay leaves time to destroy the owner while the file is still on its way.
        _server.delay("download", 300);
        auto rec = std::make_unique<Recorder>();
        int calls = 0;
        DownloadHooks hooks = rec->hooks();
        // The replacement callbacks count into a local variable rather than the Recorder, so
        // calling them would stay valid after the Recorder is gone. A nonzero count proves they
        // ran.
        hooks.downloaded = [&calls] { ++calls; };
        hooks.failed = [&calls](const QString&) { ++calls; };
        hooks.finished = [&calls] { ++calls; };
        auto task = downloadDocument(document("12"), apiDownloadServices(), hooks);
        // Waits until the server has received the file request, so the owner disappears during the
        // transfer rather than before it.
        QTRY_COMPARE(_server.count("download"), 1);
        rec.reset(); // the owner goes away
        QCoro::waitFor(task);
        QCOMPARE(calls, 0);
        // The file is still saved after the owner has gone.
        QVERIFY(QFileInfo::exists(_folder + "/" + currentName()));
        QVERIFY(newRecords().isEmpty());
        QVERIFY(!_lines.contains("[Download] Operation finished for id=12"));
    }

    // Identifiers that are not one harmless file name: nothing is fetched,
    // written or deleted, inside the folder or next to it.
    void unsafeIds_data() {
        // Each value is either empty or contains a path separator, "..", or a newline, so none is
        // a single harmless file name.
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "../x";
        QTest::newRow("sub folder") << "a/b";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("newline") << "12\n";
    }
    void unsafeIds() {
        QFETCH(QString, id);
        writeFile(_folder + "/12-aaaaaaaa.pdf", "keep");
        // A file one folder up, which an id of "../x" would address as an older version.
        writeFile(_root.filePath("x-aaaaaaaa.pdf"), "outside");
        // The snapshot covers the whole root, so changes next to the folder are caught as well as
        // changes inside it.
        const auto before = snapshot(_root.path());
        Recorder rec;
        run(document(id), rec);
        QCOMPARE(rec.messages, QStringList{"Error downloading Shirt Pattern: Exception: Invalid document identifier"});
        QCOMPARE(rec.order, (QStringList{"failed", "finished"}));
        QCOMPARE(snapshot(_root.path()), before);
        // No request reached the server, so the id is rejected before anything is fetched.
        QCOMPARE(_server.count("document"), 0);
        QCOMPARE(_server.count("download"), 0);
    }
};

QTEST_GUILESS_MAIN(TestLibraryDownload)
#include "test_library_download.moc"
