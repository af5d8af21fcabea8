// ApiService under load against the reference server:
//  - 50 concurrent authorised requests with a valid token, and the same 50 when
//    they all meet one expired token (wall time, renewals counted by the server);
//  - the client's time per request on one kept-alive connection against curl
//    fetching the same endpoint the same number of times.
// Run by bench/api_renewal.sh, which starts the server:
//   bench_api_renewal BASE_URL CA_FILE EMAIL   (password in VL_BENCH_PASSWORD)
#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace vl;

namespace {

QString gBase;

QCoro::Task<QJsonObject> control(QString path, bool post) {
    QNetworkRequest req{QUrl(gBase + path)};
    req.setSslConfiguration(ApiService::sslConfiguration());
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = post ? ApiService::networkAccessManager()->post(req, QByteArray("{}"))
                                : ApiService::networkAccessManager()->get(req);
    co_await reply;
    reply->deleteLater();
    co_return QJsonDocument::fromJson(reply->readAll()).object();
}

QCoro::Task<int> renewals() {
    auto c = control("/_control/counters", false);
    const QJsonObject o = co_await c;
    co_return o.value("refresh").toInt();
}

// Starts n getDocuments at once and waits for all; returns the number that succeeded.
QCoro::Task<int> burst(int n) {
    std::vector<QCoro::Task<QList<Document>>> tasks;
    tasks.reserve(size_t(n));
    for (int i = 0; i < n; ++i) tasks.push_back(ApiService::getDocuments());
    int ok = 0;
    for (auto& t : tasks) {
        try {
            const QList<Document> docs = co_await t;
            if (!docs.isEmpty()) ++ok;
        } catch (const std::exception&) {
        }
    }
    co_return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QCoro::Task<int> runBench(QString ca, QString email, QString password) {
    SessionStore* store = SessionStore::instance();
    const QString deviceId = co_await store->_getOrCreateDeviceId();
    auto signIn = ApiService::login(email, password, deviceId);
    const ApiResponse login = co_await signIn;
    if (login.statusCode != 200) {
        std::fprintf(stderr, "sign-in refused: %d\n", login.statusCode);
        co_return 1;
    }
    const QJsonObject session = login.jsonObject();
    co_await store->setString("token", session.value("access_token").toString());
    co_await store->setString("refresh_token", session.value("refresh_token").toString());

    constexpr int kConcurrent = 50;
    constexpr int kRounds = 15;
    auto warm = burst(kConcurrent);
    co_await warm;

    std::vector<double> valid, expired;
    int worstRenewals = 0, failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        auto b = burst(kConcurrent);
        failures += kConcurrent - co_await b;
        valid.push_back(t.nsecsElapsed() / 1e6);

        auto expire = control("/_control/expire-tokens", true);
        co_await expire;
        auto before = renewals();
        const int r0 = co_await before;
        t.restart();
        auto e = burst(kConcurrent);
        failures += kConcurrent - co_await e;
        expired.push_back(t.nsecsElapsed() / 1e6);
        auto after = renewals();
        worstRenewals = std::max(worstRenewals, co_await after - r0);
    }
    const double mv = median(valid), me = median(expired);
    std::printf("50 concurrent list requests: valid token %.1f ms, all meeting one expired token %.1f ms "
                "(median of %d), ratio %.2fx; renewals per burst: %d; failed requests: %d\n",
                mv, me, kRounds, me / mv, worstRenewals, failures);

    // Per request, one after another on a kept-alive connection, fresh connection at the start.
    constexpr int kSequential = 300;
    ApiService::networkAccessManager()->clearConnectionCache();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kSequential; ++i) {
        auto one = ApiService::getDocuments();
        co_await one;
    }
    const double oursUs = t.nsecsElapsed() / 1e3 / kSequential;

    // curl: the same GET kSequential times in one process (one connection),
    // the token handed over in a private header file, never on the command line.
    QTemporaryDir dir;
    QFile headers(dir.filePath("headers"));
    headers.open(QIODevice::WriteOnly);
    headers.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    headers.write("Content-Type: application/json\nAuthorization: Bearer " +
                  (co_await store->getString("token")).value_or(QString()).toUtf8() + "\n");
    headers.close();
    QStringList args{"-s", "--cacert", ca, "-H", "@" + headers.fileName(), "-o", "/dev/null"};
    for (int i = 0; i < kSequential; ++i) args << gBase + "/wp-json/api/documents";
    QProcess curl;
    t.restart();
    curl.start("curl", args);
    curl.waitForFinished(-1);
    const double curlUs = t.nsecsElapsed() / 1e3 / kSequential;
    std::printf("sequential list request (%d, one connection): client %.0f us, curl %.0f us per request, "
                "ratio %.2fx (curl exit %d)\n",
                kSequential, oursUs, curlUs, oursUs / curlUs, curl.exitCode());
    co_return (worstRenewals == 1 && failures == 0 && curl.exitCode() == 0) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_api_renewal BASE_URL CA_FILE EMAIL (password in VL_BENCH_PASSWORD)\n");
        return 2;
    }
    gBase = QString::fromLocal8Bit(argv[1]);
    const QString ca = QString::fromLocal8Bit(argv[2]);
    ApiService::setServerConfig(gBase, QSslCertificate::fromPath(ca));
    // The renewal's diagnostic line would repeat once per round; keep the report readable.
    setConsoleSink([](const QString&) {});
    MemoryPreferences prefs;
    SessionStore store(nullptr, &prefs);
    SessionStore::setInstance(&store);

    int rc = -1;
    auto task = runBench(ca, QString::fromLocal8Bit(argv[3]), qEnvironmentVariable("VL_BENCH_PASSWORD"));
    auto finish = [&rc, &task]() -> QCoro::Task<> {
        try {
            rc = co_await task;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench failed: %s\n", e.what());
            rc = 1;
        }
        QCoreApplication::exit(0);
    };
    auto done = finish();
    app.exec();
    return rc;
}
