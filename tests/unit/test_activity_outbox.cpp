// The activity-record outbox on real files: order, once-only marks, torn lines,
// the bound, a writer killed mid-append (a child process), and two instances
// flushing the same folder at once.
#include "core/common/console.h"
#include "core/services/activity_outbox.h"
#include "support/task_runner.h"

#include <QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QRandomGenerator>
#include <QtConcurrent>

#include <atomic>
#include <csignal>

using namespace vl;
using namespace std::chrono_literals;
using vl::test::run;

namespace {

QByteArray record(int n) {
    return QStringLiteral(R"({"action":"OPEN","document_id":"%1","timestamp":"2025-03-01T10:00:00.%2Z","details":{}})")
        .arg(n)
        .arg(n % 1000, 3, 10, QLatin1Char('0'))
        .toUtf8();
}

QCoro::Task<QString> accountNamed(QString name) { co_return name; }

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList ids(const QList<ActivityOutbox::Entry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << QJsonDocument::fromJson(e.record).object().value("document_id").toString();
    return out;
}

// A sender that records what it was given and answers from a script (default: accepted).
struct ScriptedServer {
    QStringList received;
    QStringList keys;
    QList<ActivityOutbox::Outcome> script;
    std::optional<std::chrono::seconds> retryAfter;
    std::chrono::milliseconds delay{0};
    ActivityOutbox::Sender sender() {
        return [this](QByteArray body, QString key) -> QCoro::Task<ActivityOutbox::SendResult> {
            keys << key;
            return answer(this, std::move(body));
        };
    }
    static QCoro::Task<ActivityOutbox::SendResult> answer(ScriptedServer* self, QByteArray body) {
        if (self->delay.count() > 0) co_await QCoro::sleepFor(self->delay);
        const auto outcome = self->script.isEmpty() ? ActivityOutbox::Outcome::Accepted : self->script.takeFirst();
        if (outcome != ActivityOutbox::Outcome::Unavailable)
            self->received << QJsonDocument::fromJson(body).object().value("document_id").toString();
        co_return ActivityOutbox::SendResult{outcome, outcome == ActivityOutbox::Outcome::Refused ? 400 : 201, {},
                                             outcome == ActivityOutbox::Outcome::Unavailable ? self->retryAfter
                                                                                             : std::nullopt};
    }
};

// Starts this program as a writer that appends to the outbox in `folder` until
// it is killed (see main); false when it did not start.
bool startWriter(QProcess& child, const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VL_OUTBOX_APPEND_FOREVER", folder);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    return child.waitForStarted();
}

} // namespace

class TestActivityOutbox : public QObject {
    Q_OBJECT
    QStringList _console;
    ConsoleSink _previous;

private slots:
    void init() {
        _console.clear();
        _previous = setConsoleSink([this](const QString& line) { _console << line; });
    }
    void cleanup() { setConsoleSink(_previous); }

    // Oldest first; a record leaves only once the server took or refused it; a
    // refusal drops just that record; "unavailable" stops and keeps the rest.
    void sendsInOrderAndKeepsWhatWasNotTaken() {
        QTemporaryDir dir;
        ActivityOutbox outbox(dir.path());
        for (int i = 1; i <= 5; ++i) QVERIFY(outbox.append(record(i)));
        QCOMPARE(ids(outbox.pending()), (QStringList{"1", "2", "3", "4", "5"}));

        ScriptedServer server;
        using O = ActivityOutbox::Outcome;
        server.script = {O::Accepted, O::Refused, O::Accepted, O::Unavailable};
        outbox.setSender(server.sender());
        run(outbox.flush());
        QCOMPARE(server.received, (QStringList{"1", "2", "3"}));
        QCOMPARE(ids(outbox.pending()), (QStringList{"4", "5"}));
        QVERIFY(_console.filter("refused an activity record (400), dropped: OPEN for 2").size() == 1);

        // A new outbox object over the same file (the next run) sends only what is left.
        ActivityOutbox nextRun(dir.path());
        nextRun.setSender(server.sender());
        run(nextRun.flush());
        QCOMPARE(server.received, (QStringList{"1", "2", "3", "4", "5"}));
        QVERIFY(nextRun.pending().isEmpty());
        QVERIFY(!QFile::exists(nextRun.filePath())); // nothing left: the file goes
    }

    // A write cut short leaves a torn last line: it is ignored (one console line),
    // and the next record is not glued to it.
    void tornLastLineIsIgnored() {
        QTemporaryDir dir;
        ActivityOutbox outbox(dir.path());
        QVERIFY(outbox.append(record(1)));
        {
            QFile f(outbox.filePath());
            QVERIFY(f.open(QIODevice::Append));
            f.write("R 2 {\"action\":\"PRINT_SINGLE\",\"document_id\":\"2\",\"time");
        }
        QCOMPARE(ids(outbox.pending()), QStringList{"1"});
        QVERIFY(_console.filter("ignored the torn last line").size() == 1);
        QVERIFY(outbox.append(record(3)));
        QCOMPARE(ids(outbox.pending()), (QStringList{"1", "3"}));
    }

    // Over the bound the oldest go, with a console line naming how many.
    void boundDropsTheOldest() {
        QTemporaryDir dir;
        ActivityOutbox outbox(dir.path(), 3);
        for (int i = 1; i <= 3; ++i) QVERIFY(outbox.append(record(i)));
        QVERIFY(_console.filter("dropped").isEmpty());
        QVERIFY(outbox.append(record(4)));
        QCOMPARE(ids(outbox.pending()), (QStringList{"2", "3", "4"}));
        QVERIFY(_console.contains("[Outbox] dropped the 1 oldest activity record(s): the outbox keeps at most 3"));
    }

    // A writer killed while appending as fast as it can: every record read back is
    // whole, and the next writer takes over the dead one's lock.
    void writerKilledMidAppend() {
        QTemporaryDir dir;
        QProcess child;
        QVERIFY(startWriter(child, dir.path()));
        ActivityOutbox outbox(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(QFile(outbox.filePath()).size() > 20000, 20000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());

        const auto entries = outbox.pending();
        QVERIFY(entries.size() > 100);
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].seq, qint64(i + 1));
            QCOMPARE(entries[i].record, record(i + 1));
        }
        QVERIFY(outbox.append(record(999999)));
        QCOMPARE(outbox.pending().size(), entries.size() + 1);
    }

    // A lock file left behind by a process that died (empty, torn, or naming a dead
    // process) keeps nobody out: the next append and the next flush go through at once.
    void leftoverLockFilesDoNotBlock_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("torn") << QByteArray("48213\nvellm");
        QTest::newRow("a dead process") << QByteArray("999999\nvellmora-lumaret\nlocalhost\n");
    }
    void leftoverLockFilesDoNotBlock() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        ActivityOutbox outbox(dir.path());
        QVERIFY(outbox.append(record(1)));
        writeRaw(dir.filePath("activity_outbox.lock"), content);
        writeRaw(dir.filePath("activity_outbox.send.lock"), content);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(outbox.append(record(2)));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        ScriptedServer server;
        outbox.setSender(server.sender());
        outbox.setAccountSource([] { return accountNamed({}); });
        run(outbox.flush());
        QCOMPARE(server.received, (QStringList{"1", "2"}));
        QVERIFY(_console.filter("locked by another process").isEmpty());
    }

    // Writers killed at random moments on a busy machine never leave the outbox locked:
    // each time the next writer appends at once, and every record read back is whole.
    void writersKilledAtRandomMomentsNeverLockTheOutbox() {
        QTemporaryDir dir;
        std::atomic<bool> busy{true};
        auto burn = [&busy] {
            volatile quint64 x = 0;
            while (busy.load()) x = x + 1;
        };
        QFuture<void> load = QtConcurrent::run(burn);
        const auto stopLoad = qScopeGuard([&] {
            busy = false;
            load.waitForFinished();
        });
        ActivityOutbox outbox(dir.path());
        qsizetype expected = 0;
        for (int round = 0; round < 50; ++round) {
            QProcess child;
            QVERIFY(startWriter(child, dir.path()));
            QTest::qSleep(int(QRandomGenerator::global()->bounded(60)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            QElapsedTimer clock;
            clock.start();
            QVERIFY2(outbox.append(record(1000000 + round)), qPrintable(QString("round %1").arg(round)));
            QVERIFY2(clock.elapsed() < 2000, qPrintable(QString("round %1: %2 ms").arg(round).arg(clock.elapsed())));
            const auto entries = outbox.pending();
            QVERIFY(entries.size() > expected);
            expected = entries.size();
            for (const auto& e : entries)
                QVERIFY(QJsonDocument::fromJson(e.record).isObject());
        }
    }

    // Lines of earlier versions ("R <seq> <json>") are read, keep one identity on
    // every reading and across a rewrite, and go out like the others.
    void earlierLinesKeepTheirIdentity() {
        QTemporaryDir dir;
        ActivityOutbox outbox(dir.path());
        writeRaw(outbox.filePath(), "R 1 " + record(1) + "\nR 2 " + record(2) + "\nD 1\n");
        const auto first = outbox.pending();
        QCOMPARE(ids(first), QStringList{"2"});
        QVERIFY(!first[0].key.isEmpty());
        QCOMPARE(outbox.pending()[0].key, first[0].key);
        QVERIFY(outbox.compact());
        QCOMPARE(outbox.pending()[0].key, first[0].key);
        QVERIFY(outbox.append(record(3)));
        ScriptedServer server;
        outbox.setSender(server.sender());
        outbox.setAccountSource([] { return accountNamed({}); });
        run(outbox.flush());
        QCOMPARE(server.received, (QStringList{"2", "3"}));
        QCOMPARE(server.keys.first(), first[0].key);
        QVERIFY(server.keys[1] != server.keys[0]);
    }

    // Records go only while their account is signed in; another account's wait (in
    // order) for it; one that waited more than 30 days is dropped with a console line.
    void recordsBelongToTheirAccount() {
        QTemporaryDir dir;
        ActivityOutbox outbox(dir.path());
        QVERIFY(outbox.append({record(1), {}, "aaaa"}));
        QVERIFY(outbox.append({record(2), {}, "bbbb"}));
        QVERIFY(outbox.append({record(3), {}, "aaaa"}));
        const qint64 old = QDateTime::currentMSecsSinceEpoch() - qint64(31) * 24 * 3600 * 1000;
        QFile f(outbox.filePath());
        QVERIFY(f.open(QIODevice::Append));
        f.write("A 4 " + QByteArray::number(old) + " 0c9a7d2e-1111-4222-8333-944455556666 bbbb " + record(4) + "\n");
        f.close();
        ScriptedServer server;
        outbox.setSender(server.sender());
        QString signedIn = "aaaa";
        outbox.setAccountSource([&signedIn] { return accountNamed(signedIn); });
        run(outbox.flush());
        QCOMPARE(server.received, (QStringList{"1", "3"}));
        QCOMPARE(ids(outbox.pending()), QStringList{"2"});
        QVERIFY(_console.filter("waited more than 30 days, dropped: OPEN for 4").size() == 1);
        signedIn = "bbbb";
        run(outbox.flush());
        QCOMPARE(server.received, (QStringList{"1", "3", "2"}));
        QVERIFY(outbox.pending().isEmpty());
    }

    // After a flush that had to stop, the next attempt waits: Retry-After when the
    // server gave one, else 30 s doubling up to 15 min; a record taken resets it.
    void retriesBackOff() {
        QTemporaryDir dir;
        ActivityOutbox outbox(dir.path());
        QVERIFY(outbox.append(record(1)));
        ScriptedServer server;
        outbox.setSender(server.sender());
        outbox.setAccountSource([] { return accountNamed({}); });
        using O = ActivityOutbox::Outcome;
        QList<std::chrono::milliseconds> waits;
        for (int i = 0; i < 7; ++i) {
            server.script = {O::Unavailable};
            run(outbox.flush());
            waits << outbox.plannedRetry();
        }
        QCOMPARE(waits, (QList<std::chrono::milliseconds>{30s, 60s, 120s, 240s, 480s, 900s, 900s}));
        server.script = {O::Unavailable};
        server.retryAfter = 5s;
        run(outbox.flush());
        QCOMPARE(outbox.plannedRetry(), 5000ms);
        server.retryAfter.reset();
        run(outbox.flush()); // accepted
        QCOMPARE(outbox.plannedRetry(), 0ms);
        QVERIFY(outbox.append(record(2)));
        server.script = {O::Unavailable};
        run(outbox.flush());
        QCOMPARE(outbox.plannedRetry(), 30000ms);
    }

    // Two instances flush the same outbox at once: each record is sent once.
    void twoInstancesNeverSendTheSameRecord() {
        QTemporaryDir dir;
        ActivityOutbox first(dir.path());
        ActivityOutbox second(dir.path());
        for (int i = 1; i <= 6; ++i) QVERIFY(first.append(record(i)));
        ScriptedServer a, b;
        a.delay = b.delay = 20ms;
        first.setSender(a.sender());
        second.setSender(b.sender());
        auto one = first.flush();
        auto two = second.flush();
        // A record the other instance adds meanwhile goes with the running flush.
        QVERIFY(second.append(record(7)));
        QTRY_VERIFY(!first.isFlushing() && !second.isFlushing());
        QStringList all = a.received + b.received;
        QCOMPARE(all.size(), 7);
        all.sort();
        all.removeDuplicates();
        QCOMPARE(all.size(), 7);
        QVERIFY(a.received.isEmpty() != b.received.isEmpty());
        QVERIFY(first.pending().isEmpty());
    }
};

int main(int argc, char** argv) {
    // Child mode of writerKilledMidAppend: append until killed.
    const QString folder = qEnvironmentVariable("VL_OUTBOX_APPEND_FOREVER");
    if (!folder.isEmpty()) {
        QCoreApplication app(argc, argv);
        setConsoleSink([](const QString&) {});
        ActivityOutbox outbox(folder);
        for (int i = 1;; ++i) outbox.append(record(i));
    }
    QCoreApplication app(argc, argv);
    TestActivityOutbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_activity_outbox.moc"
