// Session store: which key lives where, reads that see earlier writes while the
// secret store is still busy, operations reaching the secret store in order,
// the memory-only fallback when no secret store can be used, and the device id.
#include "core/common/preferences.h"
#include "core/services/session_store.h"
#include "support/task_runner.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QtTest>

using namespace vl;
using namespace std::chrono_literals;

namespace {

// A secret store double: a map, an operation log, an optional delay per
// operation (later operations may be faster, to expose reordering) and a
// switch that makes every operation fail like a missing keyring.
class FakeSecretStore : public SecretStore {
public:
    QHash<QString, QString> values;
    QStringList log;
    bool broken = false;
    bool refusesRemoval = false; // removals fail, reads and writes work
    std::function<int(const QString& op)> delayMs = [](const QString&) { return 0; };

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await pause("read " + key);
        if (values.contains(key)) co_return values.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await pause("write " + key);
        values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        co_await pause("remove " + key);
        if (refusesRemoval) throw SecretStoreError("org.freedesktop.Secret.Error.IsLocked");
        values.remove(key);
    }

private:
    QCoro::Task<> pause(QString op) {
        if (const int ms = delayMs(op); ms > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        if (broken) throw SecretStoreError("org.freedesktop.DBus.Error.ServiceUnknown");
        log << op;
    }
};

template <typename T>
T value(QCoro::Task<T> task) {
    auto out = test::run(std::move(task));
    if (!out.value) qFatal("task failed: %s", qPrintable(out.failure.value_or("timeout")));
    return *out.value;
}
void finish(QCoro::Task<> task) {
    auto out = test::run(std::move(task));
    if (!out.value) qFatal("task failed: %s", qPrintable(out.failure.value_or("timeout")));
}

} // namespace

class TestSessionStore : public QObject {
    Q_OBJECT
private slots:
    void init() { SessionStore::setUnavailableNotifier({}); }

    void keysGoWhereTheyBelong() {
        FakeSecretStore secrets;
        MemoryPreferences prefs;
        SessionStore store(&secrets, &prefs);
        finish(store.setString("token", "tok-A"));
        finish(store.setString("refresh_token", "ref-B"));
        finish(store.setInt("expires_in", 3600));
        finish(store.setString("deviceId", "dev"));

        QCOMPARE(secrets.values.value("token"), QString("tok-A"));
        QCOMPARE(secrets.values.value("refresh_token"), QString("ref-B"));
        QVERIFY(!prefs.contains("token") && !prefs.contains("refresh_token"));
        QCOMPARE(prefs.value("expires_in").toLongLong(), 3600);
        QCOMPARE(prefs.value("deviceId").toString(), QString("dev"));
        QCOMPARE(value(store.getInt("expires_in")), std::optional<qint64>(3600));
        QCOMPARE(value(store.getString("deviceId")), std::optional<QString>("dev"));

        // A fresh store (next run) reads the tokens back from the secret store.
        SessionStore next(&secrets, &prefs);
        QCOMPARE(value(next.getString("token")), std::optional<QString>("tok-A"));
        QCOMPARE(value(next.getString("refresh_token")), std::optional<QString>("ref-B"));
        QVERIFY(value(next.remove("token")));
        QVERIFY(!secrets.values.contains("token"));
        QCOMPARE(value(next.getString("token")), std::nullopt);
        QCOMPARE(value(next.getString("refresh_token")), std::optional<QString>("ref-B"));
    }

    // Writes and removals asked for without waiting: every read right after
    // sees the latest value, and the secret store gets them in the order asked
    // even when a later operation would finish sooner.
    void readsSeeWritesAndOrderIsKept() {
        FakeSecretStore secrets;
        secrets.values.insert("token", "old");
        secrets.delayMs = [](const QString& op) { return op.startsWith("write") ? 80 : 5; };
        MemoryPreferences prefs;
        SessionStore store(&secrets, &prefs);

        auto w = test::watch(store.setString("token", "new"));
        QCOMPARE(value(store.getString("token")), std::optional<QString>("new"));
        auto r = test::watch(store.remove("token"));
        QCOMPARE(value(store.getString("token")), std::nullopt);
        auto w2 = test::watch(store.setString("token", "newest"));
        QVERIFY(test::waitFor(w) && test::waitFor(r) && test::waitFor(w2));
        QVERIFY(w->value && r->value && w2->value);

        QCOMPARE(secrets.log, QStringList({"write token", "remove token", "write token"}));
        QCOMPARE(secrets.values.value("token"), QString("newest"));
    }

    // A read that waits behind a write returns the written value, not the
    // one the secret store held before.
    void readQueuedBehindWrite() {
        FakeSecretStore secrets;
        secrets.values.insert("refresh_token", "stale");
        secrets.delayMs = [](const QString&) { return 30; };
        MemoryPreferences prefs;
        SessionStore store(&secrets, &prefs);
        auto first = test::watch(store.getString("refresh_token")); // goes to the secret store
        auto write = test::watch(store.setString("refresh_token", "fresh"));
        QVERIFY(test::waitFor(first) && test::waitFor(write));
        QCOMPARE(value(store.getString("refresh_token")), std::optional<QString>("fresh"));
    }

    void noSecretStoreKeepsTokensInMemoryOnly_data() {
        QTest::addColumn<bool>("installed"); // a store that fails, or none at all
        QTest::newRow("secret store fails") << true;
        QTest::newRow("no secret store") << false;
    }
    void noSecretStoreKeepsTokensInMemoryOnly() {
        QFETCH(bool, installed);
        QStringList told;
        SessionStore::setUnavailableNotifier([&told](const QString& m) { told << m; });
        FakeSecretStore secrets;
        secrets.broken = true;
        MemoryPreferences prefs;
        SessionStore store(installed ? &secrets : nullptr, &prefs);

        QCOMPARE(value(store.getString("token")), std::nullopt);
        finish(store.setString("token", "tok-A"));
        finish(store.setString("refresh_token", "ref-B"));
        finish(store.setString("token", "tok-C"));
        QCOMPARE(value(store.getString("token")), std::optional<QString>("tok-C"));
        QCOMPARE(value(store.getString("refresh_token")), std::optional<QString>("ref-B"));
        QVERIFY(store.secretsInMemoryOnly());
        // Never a plain-text fallback.
        QVERIFY(!prefs.contains("token") && !prefs.contains("refresh_token"));
        QVERIFY(secrets.values.isEmpty());
        // Told once, in plain words.
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().contains("will not be remembered"));
        // A store that fails cannot confirm the removal; without one nothing was ever stored.
        QCOMPARE(value(store.remove("token")), !installed);
        QCOMPARE(value(store.getString("token")), std::nullopt);
        QCOMPARE(told.size(), 1);
    }

    // The store refuses a removal: the caller learns it, the value is gone for
    // this run, and the next start (a new store over the same preferences)
    // neither sees the old value nor stops trying to remove it until it is gone.
    void refusedRemovalIsReportedAndRetried() {
        FakeSecretStore secrets;
        MemoryPreferences prefs;
        {
            SessionStore store(&secrets, &prefs);
            finish(store.setString("token", "tok-A"));
            finish(store.setString("refresh_token", "ref-B"));
            secrets.refusesRemoval = true;
            QCOMPARE(value(store.remove("token")), false);
            QCOMPARE(value(store.getString("token")), std::nullopt);
            QCOMPARE(value(store.getString("refresh_token")), std::optional<QString>("ref-B"));
            QCOMPARE(secrets.values.value("token"), QString("tok-A")); // still in the store
            QVERIFY(!prefs.value("secrets_to_remove").toString().contains("tok-A"));
        }
        for (int start = 0; start < 2; ++start) {
            // Second start still refused, third start accepted.
            secrets.refusesRemoval = start == 0;
            secrets.log.clear();
            SessionStore next(&secrets, &prefs);
            QCOMPARE(value(next.getString("token")), std::nullopt);
            QCOMPARE(value(next.getString("refresh_token")), std::optional<QString>("ref-B"));
            QVERIFY(!secrets.log.contains("read token"));
            QCOMPARE(secrets.values.contains("token"), start == 0);
        }
        SessionStore after(&secrets, &prefs);
        secrets.log.clear();
        QCOMPARE(value(after.getString("token")), std::nullopt);
        QCOMPARE(secrets.log, QStringList{"read token"}); // nothing left to retry
        // The refused value never comes back, also when the store refuses again at
        // the next start; a sign-in written there after it is kept.
        secrets.refusesRemoval = true;
        QCOMPARE(value(after.remove("refresh_token")), false);
        SessionStore later(&secrets, &prefs);
        QCOMPARE(value(later.getString("refresh_token")), std::nullopt);
        QCOMPARE(secrets.values.value("refresh_token"), QString("ref-B"));
        finish(later.setString("refresh_token", "ref-D"));
        SessionStore latest(&secrets, &prefs);
        QCOMPARE(value(latest.getString("refresh_token")), std::optional<QString>("ref-D"));
    }

    void deviceIdCreatedOnceAndKept() {
        MemoryPreferences prefs;
        SessionStore store(nullptr, &prefs);
        const QString id = value(store._getOrCreateDeviceId());
        static const QRegularExpression v4(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QVERIFY2(v4.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(prefs.value("deviceId").toString(), id);
        QCOMPARE(value(store._getOrCreateDeviceId()), id);
        QCOMPARE(prefs.writes(), 1);

        // Removing the tokens leaves it alone; another installation gets another id.
        QVERIFY(value(store.remove("token")));
        QVERIFY(value(store.remove("refresh_token")));
        QCOMPARE(value(store._getOrCreateDeviceId()), id);
        MemoryPreferences otherPrefs;
        SessionStore other(nullptr, &otherPrefs);
        QVERIFY(value(other._getOrCreateDeviceId()) != id);

        // A stored identifier is returned unchanged, whatever its form.
        MemoryPreferences kept;
        kept.setValue("deviceId", "Legacy-ID");
        SessionStore old(nullptr, &kept);
        QCOMPARE(value(old._getOrCreateDeviceId()), QString("Legacy-ID"));
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_session_store.moc"
