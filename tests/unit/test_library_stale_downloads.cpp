// Temporary files of interrupted downloads, and selected-pages documents an
// earlier run left behind, are swept, and nothing else is.
#include "core/library/document_download.h"
#include "core/printing/stale_print_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;

namespace {
void write(const QString& path, const QDateTime& modified) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("partial");
    f.close();
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}
} // namespace

class StaleDownloadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sweepsOnlyOldTemporaryFiles() {
        QTemporaryDir dir;
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
        const QDateTime fresh = QDateTime::currentDateTimeUtc();
        write(dir.filePath(".download-abc123.part"), old);   // left by a crash
        write(dir.filePath(".download-live01.part"), fresh); // another instance still writing
        write(dir.filePath("12-811c9dc5.pdf"), old);         // a document
        write(dir.filePath(".download-x.pdf"), old);         // not one of ours
        write(dir.filePath("notes.part"), old);

        QCOMPARE(removeStaleDownloads(dir.path()), 1);
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left, (QStringList{".download-live01.part", ".download-x.pdf", "12-811c9dc5.pdf", "notes.part"}));
        QCOMPARE(removeStaleDownloads(dir.path(), 0), 1);
    }

    void sweepsSelectedPagesLeftByAnEarlierRun() {
        QTemporaryDir dir;
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
        const QDateTime fresh = QDateTime::currentDateTimeUtc();
        write(dir.filePath("selected_pages_1718000000000.pdf"), old);        // being made when the run ended
        write(dir.filePath("selected_pages_1718000000001.pdf.Ab12Cd"), old); // its save file's temporary
        write(dir.filePath("selected_pages_1718000000002.pdf"), fresh);      // another instance's preview
        write(dir.filePath("selected_pages_notes.pdf"), old);                // the customer's own file
        write(dir.filePath("selected_pages_17.pdf.bak"), old);
        write(dir.filePath("dress-1a2b3c4d.pdf"), old);

        QCOMPARE(removeStaleSelectedPages(dir.path()), 2);
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left, (QStringList{"dress-1a2b3c4d.pdf", "selected_pages_17.pdf.bak",
                                    "selected_pages_1718000000002.pdf", "selected_pages_notes.pdf"}));
        QCOMPARE(removeStaleSelectedPages(dir.path(), 0), 1);
        QCOMPARE(removeStaleSelectedPages(QStringLiteral("/nonexistent/vellmora")), 0);
    }

    void missingFolderIsNothingToDo() {
        QCOMPARE(removeStaleDownloads(QString()), 0);
        QCOMPARE(removeStaleDownloads(QStringLiteral("/nonexistent/vellmora")), 0);
    }
};

QTEST_GUILESS_MAIN(StaleDownloadsTest)
#include "test_library_stale_downloads.moc"
