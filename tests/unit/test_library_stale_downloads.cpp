// Temporary files of interrupted downloads, and the print screens' working
// files an earlier run left behind, are swept, and nothing else is.
#include "core/library/document_download.h"
#include "core/printing/stale_print_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;

namespace {
// Each row's expected outcome: Removed is an old file of ours, gone on the first sweep;
// KeptWhileFresh is ours but recent, so it survives the default sweep and goes only when the quiet
// time is zero; Never is not ours and stays through both sweeps.
enum class Sweep { Removed, KeptWhileFresh, Never };

// Gives the file some content and then sets its modification time. A failed QVERIFY here is
// recorded, but it returns only from this helper, not from the calling test.
void write(const QString& path, const QDateTime& modified) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("partial");
    f.close();
    // The file is closed first so the written bytes are flushed before the time is set, and a
    // later flush cannot move the time again. It is then reopened because setFileTime works only
    // on an open file.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}
} // namespace

Q_DECLARE_METATYPE(Sweep)

class StaleDownloadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sweepsOnlyOldTemporaryFiles() {
        QTemporaryDir dir;
        // Old is an hour back and fresh is now. The default sweep must keep one and remove the
        // other, so its quiet time lies above zero and at most an hour.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
        const QDateTime fresh = QDateTime::currentDateTimeUtc();
        write(dir.filePath(".download-abc123.part"), old);   // left by a crash
        write(dir.filePath(".download-live01.part"), fresh); // another instance still writing
        write(dir.filePath("12-811c9dc5.pdf"), old);         // a document
        write(dir.filePath(".download-x.pdf"), old);         // not one of ours
        write(dir.filePath("notes.part"), old);

        // Only ".download-abc123.part" has both the ".download-" prefix and the ".part" suffix and
        // is old. The ".pdf" one lacks the suffix, "notes.part" lacks the prefix, and live01 is
        // too recent.
        QCOMPARE(removeStaleDownloads(dir.path()), 1);
        // QDir::Hidden is needed because names that start with a dot count as hidden on Unix, and
        // entryList would otherwise skip the download files.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left, (QStringList{".download-live01.part", ".download-x.pdf", "12-811c9dc5.pdf", "notes.part"}));
        // With a quiet time of zero the fresh live01 file goes as well. The count is 1 because
        // abc123 is already gone.
        QCOMPARE(removeStaleDownloads(dir.path(), 0), 1);
    }

    // The print screens' working files: one name in a folder of its own per row.
    void sweepsPrintWorkingFilesLeftByAnEarlierRun_data() {
        // Each row names one file, says whether it is two hours old or brand new, and gives its
        // expected Sweep.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("old");
        QTest::addColumn<Sweep>("sweep");
        QTest::newRow("selected pages being made when the run ended")
            << "selected_pages_1718000000000.pdf" << true << Sweep::Removed;
        QTest::newRow("selected pages: its save file's temporary")
            << "selected_pages_1718000000001.pdf.Ab12Cd" << true << Sweep::Removed;
        QTest::newRow("selected pages: another instance's preview")
            << "selected_pages_1718000000002.pdf" << false << Sweep::KeptWhileFresh;
        QTest::newRow("tiles being printed when the run ended")
            << "tiles_1718000000000.pdf" << true << Sweep::Removed;
        QTest::newRow("tiles: its save file's temporary")
            << "tiles_1718000000001.pdf.Xy34Zw" << true << Sweep::Removed;
        QTest::newRow("tiles: another instance's job")
            << "tiles_1718000000002.pdf" << false << Sweep::KeptWhileFresh;
        QTest::newRow("scale check sheet sent to the printer")
            << "scale_check_1718000000000.pdf" << true << Sweep::Removed;
        QTest::newRow("scale check: another instance's job")
            << "scale_check_1718000000001.pdf" << false << Sweep::KeptWhileFresh;
        // Never ours, however old.
        QTest::newRow("customer's selected_pages_notes.pdf")
            << "selected_pages_notes.pdf" << true << Sweep::Never;
        QTest::newRow("customer's tiles_notes.pdf") << "tiles_notes.pdf" << true << Sweep::Never;
        QTest::newRow("selected pages backup") << "selected_pages_17.pdf.bak" << true << Sweep::Never;
        QTest::newRow("customer's scale_check_a4.pdf") << "scale_check_a4.pdf" << true << Sweep::Never;
        QTest::newRow("tiles backup") << "tiles_17.pdf.bak" << true << Sweep::Never;
        QTest::newRow("tiles without a time") << "tiles_.pdf" << true << Sweep::Never;
        QTest::newRow("prefix inside a name") << "my_tiles_17.pdf" << true << Sweep::Never;
        QTest::newRow("a document") << "dress-1a2b3c4d.pdf" << true << Sweep::Never;
        // The single-page print keeps one cropped and one paper file by design.
        QTest::newRow("single-page print's cropped file")
            << "cropped_1718000000000.pdf" << true << Sweep::Never;
    }
    void sweepsPrintWorkingFilesLeftByAnEarlierRun() {
        QFETCH(QString, name);
        QFETCH(bool, old);
        QFETCH(Sweep, sweep);
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Old files are dated two hours back, past the default quiet time that the first sweep
        // applies.
        write(dir.filePath(name), old ? now.addSecs(-2 * 3600) : now);

        // The first sweep uses the default quiet time, so it removes only the old files of ours.
        QCOMPARE(removeStalePrintFiles(dir.path()), sweep == Sweep::Removed ? 1 : 0);
        QCOMPARE(QFile::exists(dir.filePath(name)), sweep != Sweep::Removed);
        // Without the quiet time only the time kept a fresh one of ours.
        QCOMPARE(removeStalePrintFiles(dir.path(), 0), sweep == Sweep::KeptWhileFresh ? 1 : 0);
        // After both sweeps only the Never rows still have their file.
        QCOMPARE(QFile::exists(dir.filePath(name)), sweep == Sweep::Never);
    }

    // An empty path and a folder that does not exist both count as zero removals rather than as an
    // error.
    void missingFolderIsNothingToDo() {
        QCOMPARE(removeStaleDownloads(QString()), 0);
        QCOMPARE(removeStaleDownloads(QStringLiteral("/nonexistent/vellmora")), 0);
        QCOMPARE(removeStalePrintFiles(QString()), 0);
        QCOMPARE(removeStalePrintFiles(QStringLiteral("/nonexistent/vellmora")), 0);
    }
};

QTEST_GUILESS_MAIN(StaleDownloadsTest)
#include "test_library_stale_downloads.moc"
