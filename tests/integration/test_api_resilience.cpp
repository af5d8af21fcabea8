// The API client, its transport and the activity outbox against the reference
// server over TLS when the server misbehaves the way real ones do: rate limits,
// answers that never come or are cut short, renewals that fail for lack of an
// answer, two accounts on one computer, and downloads whose first byte never comes.
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/navigation.h"
#include "core/library/api_download_services.h"
#include "core/services/activity_outbox.h"
#include "core/services/api_service.h"
#include "core/services/http_transport.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "support/api_session.h"
#include "support/recording_navigator.h"
#include "support/reference_server.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace vl;
using vl::test::detailsOf12;
using vl::test::listDocuments;
using namespace std::chrono_literals;
using vl::test::ApiSession;
using vl::test::RecordingNavigator;
using vl::test::ReferenceServer;

namespace {

// Fixed, distinct timestamps: what the server stores must carry them unchanged.
QByteArray recordBody(int n) {
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1740823200000LL + n * 1111));
    return ApiService::activityRecord(QStringLiteral("OPEN"), QString::number(n), JsonFields{}, when);
}

QStringList documentIds(const QList<QJsonObject>& records) {
    QStringList out;
    for (const QJsonObject& r : records) out << r.value("document_id").toString();
    return out;
}

QCoro::Task<> logOpen() {
    auto task = ApiService::logAction(QStringLiteral("OPEN"), QStringLiteral("12"));
    co_await task;
}
QCoro::Task<> signInThroughApi(QString email, QString password) {
    auto task = ApiService::login(email, password, vl::test::kTestDevice);
    co_await task;
}
QCoro::Task<> startRenewal(QString refreshToken) {
    auto task = ApiService::refreshToken(QStringLiteral("1.0.3"), vl::test::kTestDevice, QStringLiteral("en"),
                                         QStringLiteral("linux Test"), refreshToken,
                                         HttpTransport::instance()->deadlines().startRenewal);
    co_await task;
}

Document shirt() {
    Document d;
    d.id = QStringLiteral("12");
    d.title = QStringLiteral("Shirt Pattern");
    d.updatedAt = QStringLiteral("2024-05-01 10:00:00");
    return d;
}

// Runs a download and returns the message it failed with ("" when it did not fail).
QString downloadMessage(int timeoutMs = 60000) {
    QObject owner;
    QString message;
    DownloadHooks hooks;
    hooks.owner = &owner;
    hooks.failed = [&message](const QString& m) { message = m; };
    test::run(downloadDocument(shirt(), apiDownloadServices(), hooks), timeoutMs);
    return message;
}

} // namespace

class TestApiResilience : public QObject {
    Q_OBJECT

    ReferenceServer server;
    std::unique_ptr<ApiSession> api;
    QTemporaryDir root;
    std::unique_ptr<QTemporaryDir> outboxDir;
    std::unique_ptr<ActivityOutbox> outbox;
    RecordingNavigator nav;
    QStringList console;

    template <typename T>
    test::Outcome<T> run(QCoro::Task<T> task, int timeoutMs = 30000) {
        return test::run(std::move(task), timeoutMs);
    }
    // Three records kept while the signed-in account could not reach the server.
    void keepThree() {
        for (int n = 1; n <= 3; ++n)
            QVERIFY(outbox->append({recordBody(n), QUuid::createUuid().toString(QUuid::WithoutBraces),
                                    accountKey(server.email())}));
    }
    void flush(int timeoutMs = 30000) {
        auto flushing = outbox->flush();
        QTRY_VERIFY_WITH_TIMEOUT(!outbox->isFlushing(), timeoutMs);
    }
    QString secondEmail() const { return QStringLiteral("second@example.com"); }
    void addSecondAccount() {
        QFile f(server.dataDir() + "/accounts.json");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonObject accounts = QJsonDocument::fromJson(f.readAll()).object();
        QJsonArray list = accounts.value("accounts").toArray();
        list.append(QJsonObject{{"email", secondEmail()}, {"password", "second-password"}, {"device_limit", 0}});
        accounts["accounts"] = list;
        server.writeJson("accounts.json", accounts);
        server.reload();
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        setConsoleSink([this](const QString& line) { console << line; });
        setAppDocumentsDirectory(root.filePath("documents"));
        // The system's trusted roots are read once per process, which takes long on a busy
        // machine: read them before the short deadlines below start counting.
        ApiService::setServerConfig(server.baseUrl(), server.caCertificates());
        ApiService::sslConfiguration();
    }
    void init() {
        server.reset();
        api = std::make_unique<ApiSession>(server);
        outboxDir = std::make_unique<QTemporaryDir>();
        outbox = std::make_unique<ActivityOutbox>(outboxDir->path());
        ActivityOutbox::setInstance(outbox.get());
        nav.calls.clear();
        navigationStackKey() = &nav;
        console.clear();
    }
    void cleanup() {
        navigationStackKey() = nullptr;
        server.clearFaults();
        // A flush still under way ends before its outbox goes.
        QTRY_VERIFY_WITH_TIMEOUT(!outbox->isFlushing(), 30000);
        ActivityOutbox::setInstance(nullptr);
        outbox.reset();
        api.reset();
        QVERIFY(!ApiService::_refreshInProgress && !ApiService::_pendingRefresh);
    }

    // Three kept records against each kind of answer: the ones that do not judge the
    // record keep all three (in order, to be delivered once each later, timestamps
    // unchanged); the ones that judge it drop only that record and the flush goes on.
    void outboxOutcomes_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("deliveredAtOnce");
        QTest::addColumn<QStringList>("dropped");
        QTest::newRow("429 with Retry-After") << "429" << QStringList{} << QStringList{};
        QTest::newRow("408") << "408" << QStringList{} << QStringList{};
        QTest::newRow("503") << "503" << QStringList{} << QStringList{};
        QTest::newRow("no answer") << "drop" << QStringList{} << QStringList{};
        QTest::newRow("timeout") << "timeout" << QStringList{} << QStringList{};
        QTest::newRow("401, renewal refused") << "401-refused" << QStringList{} << QStringList{};
        QTest::newRow("401, renewal granted") << "401-renewed" << QStringList{"1", "2", "3"} << QStringList{};
        QTest::newRow("400") << "400" << QStringList{"2", "3"} << QStringList{"1"};
        QTest::newRow("422") << "422" << QStringList{"2", "3"} << QStringList{"1"};
    }
    void outboxOutcomes() {
        QFETCH(QString, fault);
        QFETCH(QStringList, deliveredAtOnce);
        QFETCH(QStringList, dropped);
        api->signIn();
        api->setDeadlines(Deadlines{1000ms, 1000ms, 2000ms});
        outbox->setBackoff(30s, 15min);
        keepThree();
        const QList<ActivityOutbox::Entry> kept = outbox->pending();

        if (fault == "429") server.failWithRetryAfter("logs", 429, "2");
        else if (fault == "drop") server.drop("logs");
        else if (fault == "timeout") server.delay("logs", 60000, 1);
        else if (fault == "401-refused") {
            server.force401(1);
            server.failWith("refresh", 401);
        } else if (fault == "401-renewed") server.force401(1);
        else if (fault == "400" || fault == "422") server.failWith("logs", fault.toInt(), 1);
        else server.failWith("logs", fault.toInt());

        QElapsedTimer clock;
        clock.start();
        flush();
        QVERIFY2(clock.elapsed() < 1000 + 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(documentIds(server.activityRecords()), deliveredAtOnce);
        const bool transient = deliveredAtOnce.isEmpty();
        QCOMPARE(outbox->pending().size(), transient ? 3 : 0);
        if (!dropped.isEmpty())
            QVERIFY(console.filter(QString("refused an activity record (%1), dropped: OPEN for 1").arg(fault)).size() == 1);

        if (transient) {
            // The next attempt is planned: the server's Retry-After, else the first back-off.
            QCOMPARE(outbox->plannedRetry().count(), fault == "429" ? 2000 : 30000);
            server.clearFaults();
            if (fault == "401-refused") {
                // Signed out: the records wait for the same account to sign in again.
                QVERIFY(!api->stored(session_keys::refreshToken));
                QVERIFY(nav.calls.contains("removeAll /login"));
                api->signIn();
            }
            if (fault == "429") {
                // Nobody flushes: the planned attempt does, once the server's wait is over.
                QTRY_COMPARE_WITH_TIMEOUT(server.activityRecords().size(), qsizetype(3), 6000);
                QTRY_VERIFY(!outbox->isFlushing());
            } else {
                flush();
            }
        }
        QVERIFY(outbox->pending().isEmpty());
        const QList<QJsonObject> stored = server.activityRecords();
        QStringList expected{"1", "2", "3"};
        for (const QString& d : dropped) expected.removeAll(d);
        QCOMPARE(documentIds(stored), expected);
        // Delivered as made: the body (and its timestamp) exactly as kept.
        for (const QJsonObject& r : stored) {
            const int n = r.value("document_id").toString().toInt();
            QCOMPARE(QJsonDocument(r).toJson(QJsonDocument::Compact), QJsonDocument::fromJson(recordBody(n)).toJson(QJsonDocument::Compact));
        }
        // Each went with its own identity.
        for (const QJsonObject& r : server.requests("logs")) {
            if (r.value("status").toInt() != 201) continue;
            const QString key = r.value("idempotency_key").toString();
            QVERIFY(std::any_of(kept.begin(), kept.end(), [&key](const auto& e) { return e.key == key; }));
        }
    }

    // The answer to a stored record is cut: the record is kept and sent again, and the
    // server, knowing its identity, holds it once.
    void cutAnswerStoresTheRecordOnce() {
        api->signIn();
        server.truncate("logs", 0, 1);
        const auto first = run(logOpen());
        QVERIFY(first.failure);
        QCOMPARE(server.activityRecords().size(), qsizetype(1)); // the server stored it
        QCOMPARE(outbox->pending().size(), 1);                   // the application could not know

        flush();
        QVERIFY(outbox->pending().isEmpty());
        QCOMPARE(server.activityRecords().size(), qsizetype(1));
        const QList<QJsonObject> sent = server.requests("logs");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].value("idempotency_key").toString(), sent[0].value("idempotency_key").toString());
        QVERIFY(!sent[0].value("idempotency_key").toString().isEmpty());
        QVERIFY(sent[1].value("repeat").toBool());
        // The body on the wire is the same record, byte for byte.
        QCOMPARE(sent[1].value("body").toString(), sent[0].value("body").toString());
    }

    // A record kept under account A is never sent with B's token; it goes once A signs in again.
    void recordsWaitForTheirAccount() {
        addSecondAccount();
        api->signIn();
        server.failWith("logs", 503);
        QVERIFY(run(logOpen()).failure);
        QCOMPARE(outbox->pending().size(), 1);
        server.clearFaults();
        const int triedUnderA = server.count("logs");

        api->signIn(vl::test::kTestDevice, secondEmail(), "second-password");
        flush();
        QVERIFY(run(listDocuments()).value); // a success under B starts a flush too
        QTRY_VERIFY(!outbox->isFlushing());
        QCOMPARE(server.count("logs"), triedUnderA);
        QCOMPARE(outbox->pending().size(), 1);

        api->signIn();
        flush();
        QVERIFY(outbox->pending().isEmpty());
        QCOMPARE(documentIds(server.activityRecords()), QStringList{"12"});
    }

    // A renewal after a 401 that gets no usable answer keeps the session and the record;
    // a refusal signs out as before.
    void renewalMidSession_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("503") << "503" << false;
        QTest::newRow("dropped connection") << "drop" << false;
        QTest::newRow("429") << "429" << false;
        QTest::newRow("timeout") << "timeout" << false;
        QTest::newRow("400") << "400" << true;
        QTest::newRow("401") << "401" << true;
    }
    void renewalMidSession() {
        QFETCH(QString, fault);
        QFETCH(bool, signedOut);
        api->signIn();
        api->setDeadlines(Deadlines{1000ms, 1000ms, 2000ms});
        const QString refresh = *api->stored(session_keys::refreshToken);
        server.expireAccessTokens();
        if (fault == "drop") server.drop("refresh");
        else if (fault == "timeout") server.delay("refresh", 60000, 1);
        else server.failWith("refresh", fault.toInt());

        QElapsedTimer clock;
        clock.start();
        const auto logged = run(logOpen());
        const qint64 loggedMs = clock.elapsed();
        qInfo("renewal %s: the call failed after %lld ms", qPrintable(fault), loggedMs);
        QVERIFY2(loggedMs < 1000 + 2000, qPrintable(QString::number(loggedMs)));
        QCOMPARE(logged.failure.value_or(""), QString("Exception: Error logging action: 401"));
        QCOMPARE(outbox->pending().size(), 1); // the record is kept either way
        if (signedOut) {
            QTRY_VERIFY(!api->stored(session_keys::refreshToken));
            QVERIFY(!api->stored(session_keys::token));
            QTRY_VERIFY(nav.calls.contains("removeAll /login"));
        } else {
            QCOMPARE(api->stored(session_keys::refreshToken), std::optional<QString>(refresh));
            QVERIFY(api->stored(session_keys::token));
            QVERIFY(nav.calls.isEmpty());
            // The list fails as a server that cannot serve now (the library then shows what it kept).
            server.clearFaults();
            server.failWith("refresh", 503);
            const auto list = run(listDocuments());
            QCOMPARE(list.failure.value_or(""), QString("Exception: Error retrieving documents: 401"));
            // Once the server answers again the session renews and the record goes.
            server.clearFaults();
            QVERIFY(run(listDocuments()).value);
            QTRY_COMPARE(documentIds(server.activityRecords()), QStringList{"12"});
        }
    }

    // Each call fails with its own message within its limit when the server keeps
    // silent for a minute (short limits here; the real values are checked below).
    void deadlines_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("message");
        QTest::newRow("sign-in") << "login" << 1000 << "Exception: The server did not answer within 1 s";
        QTest::newRow("list") << "documents" << 1000 << "Exception: The server did not answer within 1 s";
        QTest::newRow("details") << "document" << 1000 << "Exception: The server did not answer within 1 s";
        QTest::newRow("renewal after a 401") << "refresh" << 1000 << "Exception: Error retrieving documents: 401";
        QTest::newRow("download's first byte") << "download" << 2000 << "Error downloading Shirt Pattern: Exception: The download timed out";
    }
    void deadlines() {
        QFETCH(QString, endpoint);
        QFETCH(int, limitMs);
        QFETCH(QString, message);
        api->signIn();
        api->setDeadlines(Deadlines{1000ms, 1000ms, 2000ms});
        if (endpoint == "refresh") server.expireAccessTokens();
        server.delay(endpoint, 60000, 1);

        QElapsedTimer clock;
        clock.start();
        QString failure;
        if (endpoint == "login") failure = run(signInThroughApi(server.email(), server.password())).failure.value_or("");
        else if (endpoint == "document") failure = run(detailsOf12()).failure.value_or("");
        else if (endpoint == "download") failure = downloadMessage();
        else failure = run(listDocuments()).failure.value_or("");
        const qint64 elapsed = clock.elapsed();
        qInfo("%s failed after %lld ms (limit %d ms)", qPrintable(endpoint), elapsed, limitMs);
        QCOMPARE(failure, message);
        QVERIFY2(elapsed >= limitMs - 100 && elapsed <= limitMs + 2000, qPrintable(QString::number(elapsed)));
        if (endpoint == "refresh") QVERIFY(api->stored(session_keys::refreshToken)); // kept
    }

    // The real limits: 10 s for an API call, 7 s for the renewal at start, 30 s without a byte.
    void realDefaultDeadlines() {
        const Deadlines d;
        QCOMPARE(d.apiCall, 10000ms);
        QCOMPARE(d.startRenewal, 7000ms);
        QCOMPARE(d.stall, 30000ms);
        QCOMPARE(HttpTransport::instance()->deadlines().apiCall, 10000ms);
        QCOMPARE(ApiService::downloadRequest(QUrl("https://127.0.0.1/x")).transferTimeout(), 30000);

        const auto session = api->signIn();
        server.delay("documents", 60000, 1);
        QElapsedTimer clock;
        clock.start();
        const auto list = run(listDocuments(), 20000);
        const qint64 listMs = clock.elapsed();
        qInfo("list failed after %lld ms with the default deadline", listMs);
        QCOMPARE(list.failure.value_or(""), QString("Exception: The server did not answer within 10 s"));
        QVERIFY2(listMs >= 9900 && listMs <= 12000, qPrintable(QString::number(listMs)));

        server.delay("refresh", 60000, 1);
        clock.restart();
        const auto renewal = run(startRenewal(session.refreshToken), 20000);
        const qint64 renewalMs = clock.elapsed();
        qInfo("start-up renewal failed after %lld ms with the default deadline", renewalMs);
        QCOMPARE(renewal.failure.value_or(""), QString("Exception: The server did not answer within 7 s"));
        QVERIFY2(renewalMs >= 6900 && renewalMs <= 9000, qPrintable(QString::number(renewalMs)));
    }

    // A download address that is not https is refused before anything is fetched;
    // the copy already on disk stays.
    void plainHttpDownloadIsRefused() {
        api->signIn();
        const QString folder = getAppDocumentsDirectory();
        const QString existing = folder + "/12-old.pdf";
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 old copy\n");
        }
        const QByteArray details = QJsonDocument(QJsonObject{{"id", "12"},
                                                             {"download_url", "http://127.0.0.1:9/downloads/12?signature=x"},
                                                             {"file_name", "12.pdf"},
                                                             {"size_bytes", 10},
                                                             {"mime_type", "application/pdf"}})
                                       .toJson(QJsonDocument::Compact);
        server.replaceBody("document", 200, "application/json", details, 1);
        const QString message = downloadMessage();
        QCOMPARE(message, QString("Error downloading Shirt Pattern: Exception: The server offered the download over an "
                                  "insecure connection (not https); nothing was downloaded"));
        QVERIFY(QFile::exists(existing));
        QCOMPARE(server.count("download"), 0);
        QFile::remove(existing);
    }
};

QTEST_GUILESS_MAIN(TestApiResilience)
#include "test_api_resilience.moc"
