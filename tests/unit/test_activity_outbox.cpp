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

QStringList ids(const QList<ActivityOutbox::Entry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << QJsonDocument::fromJson(e.record).object().value("document_id").toString();
    return out;
}

// A sender that records what it was given and answers from a script (default: accepted).
struct ScriptedServer {
    QStringList received;
    QList<ActivityOutbox::Outcome> script;
    std::chrono::milliseconds delay{0};
    ActivityOutbox::Sender sender() {
        return [this](QByteArray body) -> QCoro::Task<ActivityOutbox::SendResult> {
            return answer(this, std::move(body));
        };
    }
    static QCoro::Task<ActivityOutbox::SendResult> answer(ScriptedServer* self, QByteArray body) {
        if (self->delay.count() > 0) co_await QCoro::sleepFor(self->delay);
        const auto outcome = self->script.isEmpty() ? ActivityOutbox::Outcome::Accepted : self->script.takeFirst();
        if (outcome != ActivityOutbox::Outcome::Unavailable)
            self->received << QJsonDocument::fromJson(body).object().value("document_id").toString();
        co_return ActivityOutbox::SendResult{outcome, outcome == ActivityOutbox::Outcome::Refused ? 400 : 201, {}};
    }
};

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VL_OUTBOX_APPEND_FOREVER", dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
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
