// One running application per user and documents folder: a later start hands its document to the running
// one and ends; a socket left by a crash does not block the start. In-process first, then with the real
// program (offscreen, private folders).
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vl;

namespace {
// A later start blocks while it waits for the answer, so it runs on another thread while this one serves.
SingleInstance::Outcome startElsewhere(const QString& path, const QStringList& arguments) {
    auto later = QtConcurrent::run([path, arguments] { return SingleInstance(path).start(arguments, 5000); });
    while (!later.isFinished()) QTest::qWait(10);
    return later.result();
}

// What a crash leaves: a socket file that nobody listens on.
bool leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    if (fd < 0 || size_t(p.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class DesktopSingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laterStartHandsOverItsArguments() {
        QTemporaryDir dir;
        const QString path = dir.filePath("app.socket");
        SingleInstance first(path);
        QSignalSpy activated(&first, &SingleInstance::activated);
        QCOMPARE(first.start({}), SingleInstance::Outcome::Primary);

        QCOMPARE(startElsewhere(path, {"/home/u/Documents/vellmora_docs/dress-1a2b3c4d.pdf"}),
                 SingleInstance::Outcome::HandedOver);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toStringList(),
                 QStringList{"/home/u/Documents/vellmora_docs/dress-1a2b3c4d.pdf"});
        QCOMPARE(startElsewhere(path, {}), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(activated.size(), 2);
        QCOMPARE(activated.last().first().toStringList(), QStringList());
    }

    void staleSocketDoesNotBlockTheStart() {
        QTemporaryDir dir;
        const QString path = dir.filePath("app.socket");
        QVERIFY(leaveStaleSocket(path));
        SingleInstance first(path);
        QSignalSpy activated(&first, &SingleInstance::activated);
        QCOMPARE(first.start({}), SingleInstance::Outcome::Primary);
        // ...and it really took the socket over.
        QCOMPARE(startElsewhere(path, {"x"}), SingleInstance::Outcome::HandedOver);
        QCOMPARE(activated.size(), 1);
    }

    // Something else writing to the socket is dropped; the instance keeps answering.
    void strangeMessagesAreIgnored() {
        QTemporaryDir dir;
        const QString path = dir.filePath("app.socket");
        SingleInstance first(path);
        QSignalSpy activated(&first, &SingleInstance::activated);
        QCOMPARE(first.start({}), SingleInstance::Outcome::Primary);
        for (const QByteArray& junk : {QByteArray("not json\n"), QByteArray("{\"a\":1}\n"), QByteArray(70000, 'x')}) {
            QLocalSocket s;
            s.connectToServer(path);
            QVERIFY(s.waitForConnected(2000));
            s.write(junk);
            s.flush();
            QTRY_COMPARE(s.state(), QLocalSocket::UnconnectedState);
        }
        QCOMPARE(activated.size(), 0);
        QCOMPARE(startElsewhere(path, {"y"}), SingleInstance::Outcome::HandedOver);
        QCOMPARE(activated.size(), 1);
    }

    // A held socket whose owner never answers: the later start does not take over or start a second window.
    void silentOwnerIsNotReplaced() {
        QTemporaryDir dir;
        const QString path = dir.filePath("app.socket");
        QLocalServer silent;
        QVERIFY(silent.listen(path));
        auto later = QtConcurrent::run([path] { return SingleInstance(path).start({}, 500); });
        while (!later.isFinished()) QTest::qWait(10);
        QCOMPARE(later.result(), SingleInstance::Outcome::Unanswered);
        QVERIFY(silent.isListening());
    }

    // The socket lives only in a folder that is the user's and 700: the runtime folder when it is so,
    // else one of the application's own in the state folder; when neither can be had, no socket at all.
    // A socket squatted under the old shared temporary name is never connected to.
    void socketOnlyInAPrivateFolder_data() {
        QTest::addColumn<QString>("runtime");  // "unset", "open" (mode 755) or "private"
        QTest::addColumn<QString>("state");    // "usable" or "blocked" (a file where the folder would go)
        QTest::addColumn<QString>("expected"); // "runtime", "state" or "none"
        QTest::newRow("no runtime folder") << "unset" << "usable" << "state";
        QTest::newRow("runtime folder open to others") << "open" << "usable" << "state";
        QTest::newRow("private runtime folder") << "private" << "usable" << "runtime";
        QTest::newRow("no private folder at all") << "unset" << "blocked" << "none";
    }
    void socketOnlyInAPrivateFolder() {
        QFETCH(QString, runtime);
        QFETCH(QString, state);
        QFETCH(QString, expected);
        // Short: a socket's whole path must fit in 107 bytes.
        QTemporaryDir home(QDir::tempPath() + "/vlsi-XXXXXX");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_STATE_HOME", savedState);
            if (savedRuntime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
            if (savedState.isEmpty()) qunsetenv("XDG_STATE_HOME");
        });
        const QString run = home.filePath("run");
        QDir().mkpath(run);
        if (runtime == "unset") qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        const auto rwx = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QFile::setPermissions(run, runtime == "open" ? rwx | QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                      : rwx);
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath("state")));
        if (state == "blocked") {
            QDir().mkpath(home.filePath("state"));
            QFile blocker(home.filePath("state/vellmora-lumaret"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        // Another local user got there first under the name a shared folder would give.
        const QString documents = home.filePath("Documents/vellmora_docs");
        const QByteArray key =
            QCryptographicHash::hash(QFileInfo(documents).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        const QString squatted = QDir::tempPath() + "/vellmora-lumaret-" + QString::fromLatin1(key) + ".socket";
        QLocalServer::removeServer(squatted);
        QLocalServer squatter;
        QVERIFY(squatter.listen(squatted));
        const auto closeSquatter = qScopeGuard([&] { squatter.close(); });

        const QString path = SingleInstance::defaultSocketPath(documents);
        if (expected == "none") QVERIFY(path.isEmpty());
        else if (expected == "runtime") QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(run).absoluteFilePath());
        else QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(home.filePath("state/vellmora-lumaret/run")).absoluteFilePath());
        if (!path.isEmpty()) {
            QVERIFY(!path.startsWith(QDir::tempPath() + "/vellmora-lumaret-"));
            QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
        }

        SingleInstance first(path);
        QCOMPARE(first.start({"/tmp/secret-pattern.pdf"}, 500), SingleInstance::Outcome::Primary);
        QVERIFY(!squatter.waitForNewConnection(200));
        QVERIFY(!squatter.hasPendingConnections());
        if (!path.isEmpty()) QCOMPARE(startElsewhere(path, {"x"}), SingleInstance::Outcome::HandedOver);
    }

    // The real program: a second start ends at once and the first one is told; after a crash (SIGKILL) the
    // next start runs.
    void realProgram() {
        QTemporaryDir home;
        QDir(home.path()).mkpath("run");
        QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkpath("Documents/vellmora_docs");
        QFile doc(home.filePath("Documents/vellmora_docs/dress-1a2b3c4d.pdf"));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.write("%PDF-1.4\n");
        doc.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_STATE_HOME", home.filePath("state"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QString program = QStringLiteral(VL_BIN_DIR "/vellmora-lumaret");
        const QString logPath = home.filePath("state/vellmora-lumaret/vellmora-lumaret.log");
        auto socketFiles = [&] { return QDir(home.filePath("run")).entryList({"vellmora-lumaret-*.socket"}, QDir::System); };

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logPath).contains("Vellmora Lumaret "), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(socketFiles().size(), 1, 10000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(home.filePath("Documents/vellmora_docs"));
        second.start(program, {"dress-1a2b3c4d.pdf"});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardOutput()).contains("already running"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logPath).contains("Brought to the front by a later start"), 10000);
        QCOMPARE(first.state(), QProcess::Running);

        // A crash leaves the socket behind; the next start must not be blocked by it.
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(socketFiles().size(), 1);
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(program, {});
        QVERIFY(third.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(readAll(logPath).count("Vellmora Lumaret 1"), 2, 30000);
        QTest::qWait(500);
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        if (!third.waitForFinished(10000)) third.kill();
    }
};

QTEST_GUILESS_MAIN(DesktopSingleInstanceTest)
#include "test_desktop_single_instance.moc"
