/*
 * Checks the library's path helpers against fixed cases. _hashString turns the UTF-16 code units
 * of a string into eight lower-case hex digits, and _expectedFileName joins an id with the hash of
 * its update time as "<id>-<hash>.pdf". isSafeDocumentId decides which ids may become file names,
 * and buildFilePath joins a folder and a name. The last test points the documents folder at a
 * temporary home through XDG variables and checks that the folder is created when asked for,
 * created again after deletion, and replaced by an override.
 */
#include "core/utils/path_utils.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vl;

class TestLibraryPathUtils : public QObject {
    Q_OBJECT

private slots:
    void hashString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");
        // A null string hashes to the starting value, 811c9dc5, which also ends the name of a file
        // with no update time.
        QTest::newRow("empty") << QString() << "811c9dc5";
        QTest::newRow("abc") << "abc" << "1a47e90b";
        QTest::newRow("single a") << "a" << "e40c292c";
        // Latin-1 text hashes like its bytes; é is one unit 0xE9, not two UTF-8 bytes.
        QTest::newRow("latin1 e-acute") << QString::fromUtf8("\xc3\xa9") << "6c0b6c44";
        // A unit above 0xFF is xor-ed whole, not split into bytes.
        QTest::newRow("euro sign U+20AC") << QString(QChar(0x20ac)) << "a93e2c4b";
        // A character outside the BMP is two surrogate units.
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") << "cb31c4b8";
        QTest::newRow("time stamp") << "2024-05-01T10:00:00Z" << "2226795c";
        // The hash is padded to eight digits, keeping the leading zero.
        QTest::newRow("leading zero padding") << "akd" << "0d368b73";
    }
    void hashString() {
        QFETCH(QString, text);
        QFETCH(QString, hash);
        QCOMPARE(_hashString(text), hash);
    }

    void expectedFileName_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("updatedAt");
        QTest::addColumn<QString>("name");
        QTest::newRow("no update time") << "12" << QString() << "12-811c9dc5.pdf";
        // Reuses the "abc" hash from hashString, so the file name is "<id>-" plus that hash plus
        // ".pdf".
        QTest::newRow("abc") << "123" << "abc" << "123-1a47e90b.pdf";
    }
    void expectedFileName() {
        QFETCH(QString, id);
        QFETCH(QString, updatedAt);
        QFETCH(QString, name);
        QCOMPARE(_expectedFileName(id, updatedAt), name);
    }

    void safeIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("digits") << "12" << true;
        // Dots inside an id are allowed; only a leading dot is refused (see "hidden").
        QTest::newRow("slug with dots inside") << "pattern.v2-a_b" << true;
        QTest::newRow("non-latin") << QString::fromUtf8("sch\xc3\xb6n") << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("hidden") << ".x" << false;
        QTest::newRow("parent path") << "../x" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("root") << "/" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        // Built from parts because a NUL in a string literal would end it.
        QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
        QTest::newRow("newline") << "a\nb" << false;
        QTest::newRow("DEL") << "a\x7f" << false;
    }
    void safeIds() {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(isSafeDocumentId(id), safe);
    }

    void buildFilePathJoins() {
        QCOMPARE(buildFilePath("/tmp/docs", "12-811c9dc5.pdf"), QString("/tmp/docs/12-811c9dc5.pdf"));
        // A trailing slash on the folder is not doubled.
        QCOMPARE(buildFilePath("/tmp/docs/", "a.pdf"), QString("/tmp/docs/a.pdf"));
    }

    // The default folder follows the user's Documents folder and comes back
    // after the user deletes it while the application runs.
    void documentsFolderCreatedOnDemand() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString documents = home.filePath("My Documents/nested");
        QDir().mkpath(home.filePath("config"));
        QFile dirs(home.filePath("config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Names the Documents folder, with a space and a nested part, as the user's settings
        // would.
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
        dirs.close();
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        // An empty override makes the getter use the default under Documents.
        setAppDocumentsDirectory({});
        // Skipped where QStandardPaths does not take the Documents folder from this file.
        if (QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) != documents)
            QSKIP("the platform does not read user-dirs.dirs here");

        const QString expected = documents + "/vellmora_docs";
        QVERIFY(!QDir(expected).exists());
        // Asking for the folder creates it, nested parents included.
        QCOMPARE(getAppDocumentsDirectory(), expected);
        QVERIFY(QDir(expected).exists());
        QVERIFY(QDir(expected).removeRecursively());
        // Deleted while running, it is created again on the next call.
        QCOMPARE(getAppDocumentsDirectory(), expected);
        QVERIFY(QDir(expected).exists());

        QTemporaryDir other;
        setAppDocumentsDirectory(other.filePath("override"));
        // An override is used as given, with no subfolder appended, and is created too.
        QCOMPARE(getAppDocumentsDirectory(), other.filePath("override"));
        QVERIFY(QDir(other.filePath("override")).exists());
        // Cleared again so later tests see the default.
        setAppDocumentsDirectory({});
    }
};

QTEST_GUILESS_MAIN(TestLibraryPathUtils)
#include "test_library_path_utils.moc"
