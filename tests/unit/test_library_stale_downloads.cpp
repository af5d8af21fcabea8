// Temporary files of interrupted downloads are swept, and nothing else is.
#include "core/library/document_download.h"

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

    void missingFolderIsNothingToDo() {
        QCOMPARE(removeStaleDownloads(QString()), 0);
        QCOMPARE(removeStaleDownloads(QStringLiteral("/nonexistent/vellmora")), 0);
    }
};

QTEST_GUILESS_MAIN(StaleDownloadsTest)
#include "test_library_stale_downloads.moc"
