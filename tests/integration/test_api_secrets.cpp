// Secrets against the real OS secret store (gnome-keyring in the private D-Bus
// session that `./run test` starts): the tokens live in the keyring only, the
// preferences file never holds them, no console line ever shows a token, the
// password or a download address, and without a secret store the sign-in is
// kept in memory for the run only.
#include "core/common/console.h"
#include "core/common/log_file.h"
#include "core/common/preferences.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "platform/keychain_secret_store.h"
#include "platform/qsettings_preferences.h"
#include "support/api_session.h"
#include "support/reference_server.h"
#include "support/task_runner.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace vl;
using vl::test::ReferenceServer;

namespace {

// Runs the task through test::run with a limit of 20000 and aborts the whole test process with
// qFatal when no value comes back, printing the failure text or "timeout" when there is none. For
// non-void tasks it hands back the unwrapped value, so callers can use results inline without
// checking an outcome.
template <typename T>
T must(QCoro::Task<T> task) {
    auto out = test::run(std::move(task), 20000);
    if (!out.value) qFatal("task failed: %s", qPrintable(out.failure.value_or("timeout")));
    if constexpr (!std::is_void_v<T>) return *out.value;
}

// What the sign-in screen does with a successful answer.
QCoro::Task<> signIn(QString email, QString password) {
    // Uses the process-wide SessionStore instance, so a caller must install one with setInstance
    // first. The device id is fetched or created before the login call because the login request
    // carries it.
    SessionStore* store = SessionStore::instance();
    const QString deviceId = co_await store->_getOrCreateDeviceId();
    auto sent = ApiService::login(email, password, deviceId);
    const ApiResponse r = co_await sent;
    const QJsonObject o = r.jsonObject();
    // The access token is always written, while refresh_token and expires_in are written only when
    // the answer holds them, which is the order the session store then sees them in.
    co_await store->setString("token", o.value("access_token").toString());
    if (o.contains("refresh_token")) co_await store->setString("refresh_token", o.value("refresh_token").toString());
    if (o.contains("expires_in")) co_await store->setInt("expires_in", o.value("expires_in").toInteger());
}

// What the download does: GET the signed address without authorisation.
QCoro::Task<QByteArray> download(QString url) {
    // The request comes from ApiService::downloadRequest on the shared network manager. An empty
    // result is this helper's only failure signal, which the expired-address check below relies
    // on.
    QNetworkReply* reply = ApiService::networkAccessManager()->get(ApiService::downloadRequest(QUrl(url)));
    co_await reply;
    // deleteLater only schedules deletion for the event loop, and there is no further suspension
    // before the reads below, so reading the error and body afterwards still works.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        consoleLine("[Download][ERROR] " + ApiService::networkErrorText(reply));
        co_return QByteArray();
    }
    co_return reply->readAll();
}

// Checks only that the session bus address variable is non-empty; it does not probe whether a
// secret service is actually answering on that bus.
bool keyringPresent() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

} // namespace

// The server, the temporary directory and the captured console lines are shared by every slot. The
// directory holds the preference files, the log file and the child's missing bus socket path.
class TestApiSecrets : public QObject {
    Q_OBJECT
    ReferenceServer server;
    QTemporaryDir dir;
    QStringList console;

private slots:
    void initTestCase() {
        // The binary relaunches itself with VL_CHILD set to run only childWithoutSecretService.
        // Every other slot returns early in that child, so the child neither starts the server nor
        // requires a keyring.
        if (qEnvironmentVariableIsSet("VL_CHILD")) return;
        QVERIFY2(keyringPresent(), "needs a D-Bus session with gnome-keyring: run through ./run test");
        QVERIFY2(test::startForApi(server), qPrintable(server.errorText()));
        setConsoleSink([this](const QString& line) { console << line; });
    }

    void tokensLiveInTheKeyringOnly() {
        if (qEnvironmentVariableIsSet("VL_CHILD")) return;
        // The process id in the service name keeps concurrent or earlier runs from sharing keyring
        // entries.
        const QString service = "Vellmora Lumaret Test " + QString::number(QCoreApplication::applicationPid());
        const QString iniPath = dir.filePath("prefs.ini");
        QString token, refresh;
        {
            KeychainSecretStore secrets(service);
            QSettingsPreferences prefs(iniPath);
            SessionStore store(&secrets, &prefs);
            // The store is installed globally because signIn and ApiService read
            // SessionStore::instance(). It is cleared again before the block ends so no global
            // pointer outlives the store.
            SessionStore::setInstance(&store);
            must(signIn(server.email(), server.password()));
            // False here proves the keyring was reachable, so the tokens read back below came from
            // it rather than from memory.
            QVERIFY(!store.secretsInMemoryOnly());
            token = *must(store.getString("token"));
            refresh = *must(store.getString("refresh_token"));
            QVERIFY(!token.isEmpty() && !refresh.isEmpty());
            // Two documents come back only if the API found the token through the keyring-backed
            // store.
            QVERIFY(must(ApiService::getDocuments()).size() == 2);
            SessionStore::setInstance(nullptr);
        }
        // The next run: a fresh secret store connection reads them back.
        KeychainSecretStore again(service);
        QCOMPARE(must(again.read("token")), std::optional<QString>(token));
        QCOMPARE(must(again.read("refresh_token")), std::optional<QString>(refresh));

        QFile ini(iniPath);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray onDisk = ini.readAll();
        // The non-secret values do land in the file, which shows it was written, so the absence of
        // secrets checked next is meaningful.
        QVERIFY(onDisk.contains("deviceId") && onDisk.contains("expires_in"));
        for (const QString& secret : {token, refresh, server.password()})
            QVERIFY2(!onDisk.contains(secret.toUtf8()), onDisk.constData());
        // No key named token may appear at all, not even with an empty or masked value.
        QVERIFY(!onDisk.contains("token="));

        // Removal reaches the keyring; the device id stays.
        {
            QSettingsPreferences prefs(iniPath);
            // Reuses the existing keyring connection, so the removals go through the same store
            // that read the tokens back.
            SessionStore store(&again, &prefs);
            must(store.remove("token"));
            must(store.remove("refresh_token"));
            QVERIFY(must(store.getString("deviceId")).has_value());
        }
        // A third, fresh connection shows the deletions reached the keyring itself rather than
        // only a cache.
        KeychainSecretStore third(service);
        QCOMPARE(must(third.read("token")), std::nullopt);
        QCOMPARE(must(third.read("refresh_token")), std::nullopt);
    }

    // A whole sign-in, renewal, download and failure round, with every console line captured, and the
    // log file that a desktop user's support request is made from written alongside.
    void consoleNeverShowsSecrets() {
        if (qEnvironmentVariableIsSet("VL_CHILD")) return;
        // Installing the log file makes every console line also go to disk, so both outputs can be
        // searched for secrets at the end.
        LogFile log(dir.filePath("state/vellmora-lumaret.log"));
        LogFile::setInstance(&log);
        KeychainSecretStore secrets("Vellmora Lumaret Console Test");
        QSettingsPreferences prefs(dir.filePath("console.ini"));
        SessionStore store(&secrets, &prefs);
        SessionStore::setInstance(&store);
        console.clear();
        // Every sensitive text seen during the round is collected here. The final loop requires
        // each to be at least 8 characters, so a short value cannot match unrelated text by
        // chance.
        QStringList secretsSeen{server.password()};

        must(signIn(server.email(), server.password()));
        secretsSeen << *must(store.getString("token")) << *must(store.getString("refresh_token"));
        must(ApiService::getDocuments());
        // Expiring the tokens makes the next call meet 401 and renew, which produces the
        // "Refreshing token" lines and the new token recorded just after.
        server.expireAccessTokens();
        const DocumentDetails d = must(ApiService::getDocumentDetails("17")); // renews
        secretsSeen << *must(store.getString("token")) << d.downloadUrl
                    << QUrlQuery(QUrl(d.downloadUrl)).queryItemValue("signature");
        // "%PDF" is the file header of a PDF, showing the real file arrived.
        QVERIFY(must(download(d.downloadUrl)).startsWith("%PDF"));
        must(ApiService::logAction("DOWNLOAD", "17"));

        // Failures print too: an expired download address, a refused renewal.
        server.setConfig({{"download_url_lifetime", 0}});
        const DocumentDetails expired = must(ApiService::getDocumentDetails("12"));
        secretsSeen << expired.downloadUrl << QUrlQuery(QUrl(expired.downloadUrl)).queryItemValue("signature");
        QVERIFY(must(download(expired.downloadUrl)).isEmpty());
        server.expireAccessTokens();
        // A refresh token the server never issued (3 + 40 = 43 characters) makes the renewal be
        // refused, exercising the refusal's console output.
        must(store.setString("refresh_token", "rt-" + QString(40, 'x')));
        secretsSeen << "rt-" + QString(40, 'x');
        // Plain test::run is used because this call is expected to fail, whereas must would abort
        // the process.
        QVERIFY(test::run(ApiService::getDocumentDetails("12")).failure);
        SessionStore::setInstance(nullptr);
        LogFile::setInstance(nullptr);

        const QString all = console.join('\n');
        QFile file(log.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(file.readAll());
        QVERIFY(logged.contains("Refreshing token"));
        // The log file is checked first, against the same list, so a secret written only to disk
        // is still caught.
        for (const QString& s : secretsSeen) QVERIFY2(!logged.contains(s), qPrintable("log file holds a secret:\n" + logged));
        QVERIFY(all.contains("Refreshing token"));
        QVERIFY(all.contains("[Download][ERROR]"));
        for (const QString& s : secretsSeen) {
            QVERIFY(s.size() >= 8);
            QVERIFY2(!all.contains(s), qPrintable("console shows a secret:\n" + all));
        }
    }

    // Without a D-Bus session the keyring cannot be reached; run in a child
    // process so that this process's own session bus is not involved.
    void withoutSecretServiceSessionIsMemoryOnly() {
        if (qEnvironmentVariableIsSet("VL_CHILD")) return;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VL_CHILD", "1");
        // Points the child's bus at a socket path that does not exist in the temporary directory,
        // so the keyring cannot be reached there.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        env.insert("VL_CHILD_INI", dir.filePath("child.ini"));
        child.setProcessEnvironment(env);
        // The slot name as argument makes QtTest run only that function (plus initTestCase, which
        // returns early in the child).
        child.start(QCoreApplication::applicationFilePath(), {"childWithoutSecretService"});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        QVERIFY2(child.exitCode() == 0, qPrintable(out));
        // The PASS line proves the child actually ran the slot. An exit code of 0 alone would also
        // come from a child whose guard made it skip.
        QVERIFY2(out.contains("PASS   : TestApiSecrets::childWithoutSecretService()"), qPrintable(out));
        QFile ini(dir.filePath("child.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The child's tokens all start with "tok-", so this prefix must not appear in the
        // preferences file when they are held in memory.
        QVERIFY(!ini.readAll().contains("tok-"));
    }

    void childWithoutSecretService() {
        if (!qEnvironmentVariableIsSet("VL_CHILD")) return; // runs only inside the test above
        QStringList told;
        // Collects each notification so the test can show the user is told exactly once despite
        // several secret writes.
        SessionStore::setUnavailableNotifier([&told](const QString& m) { told << m; });
        KeychainSecretStore secrets("Vellmora Lumaret Child");
        QSettingsPreferences prefs(qEnvironmentVariable("VL_CHILD_INI"));
        SessionStore store(&secrets, &prefs);
        // A read with no secret service gives no value rather than a failure.
        QCOMPARE(must(store.getString("token")), std::nullopt);
        must(store.setString("token", "tok-aaaaaaaa"));
        must(store.setString("refresh_token", "tok-bbbbbbbb"));
        must(store.setInt("expires_in", 3600));
        QVERIFY(store.secretsInMemoryOnly());
        // Both tokens read back within the same run, so the session still works even though it
        // lives only in memory.
        QCOMPARE(must(store.getString("token")), std::optional<QString>("tok-aaaaaaaa"));
        QCOMPARE(must(store.getString("refresh_token")), std::optional<QString>("tok-bbbbbbbb"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first(), SessionStore::unavailableMessage());
    }
};

QTEST_GUILESS_MAIN(TestApiSecrets)
#include "test_api_secrets.moc"
