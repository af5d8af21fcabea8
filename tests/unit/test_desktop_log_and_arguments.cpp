// The log file a desktop user's support request is made from (rotation, what it holds) and the document
// that a command line may ask for (only a PDF of the library's folder).
#include "core/common/console.h"
#include "core/common/log_file.h"
#include "core/library/open_argument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;

namespace {
// Lists only regular files, sorted by name, so the rotation test can compare against one fixed
// list and ignore any folders.
QStringList filesOf(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

// The default bytes begin like a PDF header. A failing QVERIFY here returns from this helper only,
// so the calling test carries on without the file.
void touch(const QString& path, const QByteArray& bytes = "%PDF-1.4\n") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class DesktopLogAndArgumentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The log gets exactly what the console gets (here a test's capture), stamped and without colour codes.
    void consoleLinesGoToTheLog() {
        QTemporaryDir dir;
        // The "state/vellmora-lumaret" folders do not exist in the fresh temporary directory, so
        // finding two lines afterwards shows that the log creates its missing folders.
        LogFile log(dir.filePath("state/vellmora-lumaret/vellmora-lumaret.log"));
        LogFile::setInstance(&log);
        QStringList captured;
        // The previous sink is restored below, before `captured` goes out of scope, so later
        // output no longer reaches this lambda.
        const ConsoleSink previous = setConsoleSink([&](const QString& l) { captured << l; });
        consoleLine("[Download] size " + yellow("2048"));
        consoleLine("second line");
        setConsoleSink(previous);
        // With the instance cleared, the next line must not reach the file: the log must still
        // hold exactly two lines.
        LogFile::setInstance(nullptr);
        consoleLine("after the log was removed");

        QCOMPARE(captured.size(), 2);
        const QStringList lines = log.lastLines(10);
        QCOMPARE(lines.size(), 2);
        // The line must end in the plain text, so whatever yellow() wraps around "2048" must be
        // gone in the file.
        QVERIFY2(lines[0].endsWith(" [Download] size 2048"), qPrintable(lines[0]));
        QVERIFY(lines[1].endsWith(" second line"));
        // ISO time stamp in UTC first.
        QVERIFY2(QDateTime::fromString(lines[0].section(' ', 0, 0), Qt::ISODateWithMs).isValid(), qPrintable(lines[0]));
        // Neither group nor others may read the log file.
        QCOMPARE(QFile(log.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    // 1 MB × 3: the newest file plus two older ones; the oldest lines go first.
    void rotatesAtTheSizeKeepingThreeFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath("vellmora-lumaret.log");
        // The limit is 1 MiB per file, with three files kept in all.
        LogFile log(path, 1024 * 1024, 3);
        const QString filler(500, 'x');
        // Each line is about 505 bytes plus its stamp, so 12000 lines come to roughly 6 MB, or
        // about six rotations, and the earliest lines are dropped.
        const int lines = 12000; // about 6 MB: several rotations
        for (int i = 0; i < lines; ++i) log.write(QString::number(i) + ' ' + filler);
        QCOMPARE(filesOf(dir.path()),
                 (QStringList{"vellmora-lumaret.log", "vellmora-lumaret.log.1", "vellmora-lumaret.log.2"}));
        // Each older file was turned over when the next line would not fit.
        for (const QString& f : filesOf(dir.path())) {
            const qint64 size = QFileInfo(dir.filePath(f)).size();
            QVERIFY2(size <= 1024 * 1024, qPrintable(f));
            // A rotated file must lie within 600 bytes of the limit, which is about one line. This
            // shows it was turned over only when the next line did not fit.
            if (f != "vellmora-lumaret.log") QVERIFY2(size > 1024 * 1024 - 600, qPrintable(f + " rotated early"));
        }
        // The last 200 lines span the files in order, newest last.
        const QStringList last = log.lastLines(200);
        QCOMPARE(last.size(), 200);
        // Field 1, after the time stamp, is the line's number, so the last 200 must run from 11800
        // to 11999 across the file boundaries.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(last[i].section(' ', 1, 1), QString::number(lines - 200 + i));
        // Asking for more than there is returns everything kept, oldest first, no line twice.
        const QStringList all = log.lastLines(1000000);
        QVERIFY(all.size() < lines);
        QCOMPARE(all.last().section(' ', 1, 1), QString::number(lines - 1));
        const int first = all.first().section(' ', 1, 1).toInt();
        // If the oldest kept line were 5800, exactly 6200 lines must come back. This proves there
        // are no gaps and no duplicates between files.
        QCOMPARE(all.size(), lines - first);
    }

    void unwritableLogIsSkipped() {
        QTemporaryDir dir;
        // A plain file named "file" stands where a folder is needed, so the log cannot be created.
        // Writing must then fail quietly and reading must return nothing.
        touch(dir.filePath("file"));
        LogFile log(dir.filePath("file/inside/vellmora-lumaret.log"));
        log.write("nowhere to go");
        QCOMPARE(log.lastLines(5), QStringList());
    }

    void defaultPathFollowsTheStateFolder() {
        // The variable is saved and put back at the end. If it was empty or unset, it stays unset.
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/somewhere/state");
        QCOMPARE(LogFile::defaultPath(), QString("/somewhere/state/vellmora-lumaret/vellmora-lumaret.log"));
        qunsetenv("XDG_STATE_HOME");
        // Without the variable, the path falls back to .local/state under the home folder.
        QCOMPARE(LogFile::defaultPath(), QDir::homePath() + "/.local/state/vellmora-lumaret/vellmora-lumaret.log");
        if (!saved.isEmpty()) qputenv("XDG_STATE_HOME", saved);
    }

    void documentArguments_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("documentId"); // empty: refused
        QTest::addColumn<QString>("message");    // part of the refusal
        // The id is the name before a dash and an eight-character lower-case hash:
        // "dress-long-1a2b3c4d.pdf" gives "dress-long". Other PDFs inside the folder open as
        // "unknown".
        QTest::newRow("version file") << "docs/dress-long-1a2b3c4d.pdf" << "dress-long" << "";
        // ROOT is replaced with the temporary folder's path in the test body.
        QTest::newRow("file address") << "file://ROOT/docs/dress-1a2b3c4d.pdf" << "dress" << "";
        QTest::newRow("other pdf in the folder") << "docs/preview_page_temp.pdf" << "unknown" << "";
        QTest::newRow("upper-case hash is not a version") << "docs/coat-1A2B3C4D.pdf" << "unknown" << "";
        QTest::newRow("relative from the folder") << "docs/../docs/dress-1a2b3c4d.pdf" << "dress" << "";
        QTest::newRow("outside the folder") << "elsewhere/dress-1a2b3c4d.pdf" << "" << "Only documents of your library";
        QTest::newRow("sub-folder") << "docs/sub/dress-1a2b3c4d.pdf" << "" << "Only documents of your library";
        // The link sits inside the folder but points outside it, so the check must go by the
        // resolved target, not the name.
        QTest::newRow("link leading out") << "docs/link-1a2b3c4d.pdf" << "" << "Only documents of your library";
        QTest::newRow("missing") << "docs/none-1a2b3c4d.pdf" << "" << "was not found";
        QTest::newRow("folder") << "docs/sub" << "" << "was not found";
        QTest::newRow("not a pdf") << "docs/notes.txt" << "" << "is not a document";
        QTest::newRow("hidden download part") << "docs/.download-abc.pdf" << "" << "is not a document";
        QTest::newRow("empty") << "" << "" << "No document";
    }
    void documentArguments() {
        QFETCH(QString, argument);
        QFETCH(QString, documentId);
        QFETCH(QString, message);
        QTemporaryDir root;
        QDir(root.path()).mkpath("docs/sub");
        QDir(root.path()).mkpath("elsewhere");
        for (const char* f : {"docs/dress-long-1a2b3c4d.pdf", "docs/dress-1a2b3c4d.pdf", "docs/preview_page_temp.pdf",
                              "docs/coat-1A2B3C4D.pdf", "docs/sub/dress-1a2b3c4d.pdf", "docs/notes.txt",
                              "docs/.download-abc.pdf", "elsewhere/dress-1a2b3c4d.pdf"})
            touch(root.filePath(f));
        // The symbolic link points from the library folder to the copy in "elsewhere".
        QVERIFY(QFile::link(root.filePath("elsewhere/dress-1a2b3c4d.pdf"), root.filePath("docs/link-1a2b3c4d.pdf")));
        argument.replace("ROOT", root.path());

        // Relative arguments such as "docs/..." are resolved against the root, the third
        // parameter.
        const auto outcome = documentFromArgument(argument, root.filePath("docs"), root.path());
        const QString refusal = std::holds_alternative<QString>(outcome) ? std::get<QString>(outcome) : QString();
        if (documentId.isEmpty()) {
            QVERIFY2(std::holds_alternative<QString>(outcome), qPrintable(argument));
            QVERIFY2(refusal.contains(message), qPrintable(refusal));
        } else {
            QVERIFY2(std::holds_alternative<DocumentToOpen>(outcome), qPrintable(refusal));
            const DocumentToOpen d = std::get<DocumentToOpen>(outcome);
            QCOMPARE(d.documentId, documentId);
            // Comparing against the canonical folder shows the returned path is resolved, so
            // "docs/../docs/..." ends up directly in docs.
            QCOMPARE(QFileInfo(d.path).absolutePath(), QFileInfo(root.filePath("docs")).canonicalFilePath());
        }
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(DesktopLogAndArgumentsTest)
#include "test_desktop_log_and_arguments.moc"
