// Working without the server, against the reference server over TLS: the splash
// screen's "Continue offline", the offline library from the last list and the
// files on disk, opening and printing offline (a private CUPS), the way back
// online, and the activity records kept in the outbox until the server takes them.
#include "core/common/console.h"
#include "core/library/library_cache.h"
#include "core/printing/print_jobs.h"
#include "core/services/activity_outbox.h"
#include "core/services/api_service.h"
#include "core/utils/path_utils.h"
#include "platform/printing/cups_print_service.h"
#include "support/api_session.h"
#include "support/app_harness.h"
#include "support/cups_harness.h"
#include "support/reference_server.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/components/base_button.h"
#include "ui/components/primary_button.h"
#include "ui/components/secondary_button.h"
#include "ui/library/document_card.h"
#include "ui/library/document_grid.h"
#include "ui/library/document_list_page.h"
#include "ui/splash/splash_screen.h"

#include <QDir>
#include <QJsonDocument>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace vl;
using namespace std::chrono_literals;
using vl::test::AppHarness;
using vl::test::CupsHarness;
using vl::test::ReferenceServer;
using vl::test::run;

namespace {
const QString kDevice = QStringLiteral("0b6e4f1c-8a2d-4d3e-9f10-7c5a2e9d4b11");
const QString kUnreachable = QStringLiteral("The server cannot be reached.\nCheck your internet connection and try again.");
const QString kUnreadable = QStringLiteral("The server sent an answer that could not be read.\nPlease try again in a moment.");

QWidget* quickSplash() { return new SplashScreen(nullptr, 30ms); }

QString field(const QByteArray& record, const char* key) {
    return QJsonDocument::fromJson(record).object().value(QLatin1String(key)).toString();
}
} // namespace

class TestOfflineMode : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::unique_ptr<ReferenceServer> _server;
    std::unique_ptr<ActivityOutbox> _outbox;
    QString _docs;

    void storeSession(AppHarness& app) {
        const auto s = _server->signIn(kDevice);
        app.set("token", s.accessToken);
        app.set("refresh_token", s.refreshToken);
        app.preferences.setValue("deviceId", kDevice);
    }
    QList<QByteArray> waiting() const {
        QList<QByteArray> out;
        for (const auto& e : _outbox->pending()) out << e.record;
        return out;
    }
    void restartServer() {
        QVERIFY2(_server->start(), qPrintable(_server->errorText()));
    }
    static DocumentListPage* library(AppHarness& app) { return qobject_cast<DocumentListPage*>(app.page()); }
    // The card of the document (the grid shows the documents in the order chosen above it).
    static QString action(DocumentListPage* page, const QString& id) {
        const auto& docs = page->state()._documents;
        for (int i = 0; i < docs.size(); ++i)
            if (docs[i].id == id) {
                DocumentCard* c = page->cardFor(id);
                return c ? c->actionButton()->label() : "<no card>";
            }
        return "<none>";
    }
    static void press(DocumentListPage* page, const QString& id) {
        if (DocumentCard* c = page->cardFor(id)) QTest::mouseClick(c->actionButton(), Qt::LeftButton);
    }
    // Restarts the application over the same session and waits for the splash's problem panel.
    SplashScreen* startWithoutServer(AppHarness& app) {
        app.start(quickSplash, true);
        auto* splash = qobject_cast<SplashScreen*>(app.page());
        if (!splash) return nullptr;
        if (!QTest::qWaitFor([&] { return splash->problemText() == kUnreachable; }, 15000)) return nullptr;
        return splash;
    }
    DocumentListPage* continueOffline(AppHarness& app, SplashScreen* splash) {
        auto* offline = splash->findChild<BaseButton*>("splashContinueOffline");
        if (!offline || !offline->isVisible()) return nullptr;
        QTest::mouseClick(offline, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return app.routeNames() == QStringList{"/documentList"}; }, 5000)) return nullptr;
        DocumentListPage* page = library(app);
        if (!page || !QTest::qWaitFor([&] { return page->bodyState() != QString("loading"); }, 5000)) return nullptr;
        return page;
    }

private slots:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        qputenv("XDG_CACHE_HOME", _tmp.filePath("cache").toUtf8());
        _docs = _tmp.filePath("docs");
        setAppDocumentsDirectory(_docs);
        LibraryCache::setPath(_tmp.filePath("data/library_cache.json"));
        _outbox = std::make_unique<ActivityOutbox>(_tmp.filePath("data"));
        ActivityOutbox::setInstance(_outbox.get());
        DocumentListPage::setAutoRetryDelays(1h, 1h);
        _server = std::make_unique<ReferenceServer>();
        QVERIFY2(test::startForApi(*_server), qPrintable(_server->errorText()));
    }
    void init() {
        restartServer();
        _server->reset();
        QFile::remove(_outbox->filePath());
        QDir(_docs).removeRecursively();
        QFile::remove(LibraryCache::path());
        DocumentListPage::setAutoRetryDelays(1h, 1h);
    }
    void cleanupTestCase() { ActivityOutbox::setInstance(nullptr); }

    // The whole road: a library seen online, the server gone at the next start,
    // "Continue offline", open and print a stored pattern, then "Retry" with the
    // server back: the records reach it once each, in order, with their own time.
    void offlineDayThenBackOnline() {
        CupsHarness cups;
        QString error;
        QVERIFY2(cups.start(&error), qPrintable(error));
        CupsPrintService printing;
        PrintService::setInstance(&printing);

        AppHarness app;
        storeSession(app);
        app.start(quickSplash, true);
        QTRY_COMPARE(app.routeNames(), QStringList{"/documentList"});
        DocumentListPage* page = library(app);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QTRY_VERIFY(QFile::exists(LibraryCache::path()));
        run(page->_handleDownload(page->state()._documents.first())); // "Shirt Pattern", id 12
        QTRY_COMPARE(_server->activityRecords().size(), 1);
        // A pattern on disk that the list does not know (bought on another account's day, say).
        QDir().mkpath(_docs);
        QFile extra(QDir(_docs).filePath("99-0123abcd.pdf"));
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.write(ReferenceServer::makePdf(1));
        extra.close();

        _server->stop();
        SplashScreen* splash = startWithoutServer(app);
        QVERIFY(splash);
        QVERIFY(splash->findChild<BaseButton*>("splashRetry")->isVisible());
        page = continueOffline(app, splash);
        QVERIFY(page && page->isOffline());
        QCOMPARE(page->offlineBarText(), QString("Offline \u2014 showing the patterns on this computer."));
        QVERIFY(page->findChild<QPushButton*>("offlineRetry")->isVisible());
        QStringList titles;
        for (const Document& d : page->state()._documents) titles << DocumentListPage::displayTitle(d);
        QCOMPARE(titles, (QStringList{"Shirt Pattern", "Skirt Pattern", "99"}));
        QCOMPARE(action(page, "12"), QString("Open"));
        QCOMPARE(action(page, "17"), QString("Download"));
        QCOMPARE(action(page, "99"), QString("Open"));

        press(page, "17");
        QTRY_VERIFY(MessageBar::history().filter("Downloading needs the server").size() >= 1);
        QCOMPARE(_outbox->pending().size(), 0);

        press(page, "12");
        QTRY_COMPARE(app.routeNames(), (QStringList{"/documentList", "/pdf"}));
        QTRY_COMPARE(waiting().size(), 1);
        const QString file = page->state()._localFile.value("12");
        QVERIFY(QFile::exists(file));
        MultiplePagesPrint job;
        job.selectedPagesFile = file;
        job.documentId = "12";
        job.printerName = "Laser_400";
        job.paperSize = "Letter";
        const auto printed = run(printSelectedPages(job));
        QVERIFY(printed.value && printed.value->sent);
        QVERIFY(cups.waitForJob(1));
        QTRY_COMPARE(waiting().size(), 2);
        const QList<QByteArray> kept = waiting();
        QCOMPARE(field(kept[0], "action"), QString("OPEN"));
        QCOMPARE(field(kept[1], "action"), QString("PRINT_MULTIPLE"));
        QFile outboxFile(_outbox->filePath());
        QVERIFY(outboxFile.open(QIODevice::ReadOnly));
        QVERIFY(!outboxFile.readAll().contains(app.get("token").value_or("none").toUtf8()));

        // Back online: the restarted server issues new tokens (it forgot the old ones).
        restartServer();
        storeSession(app);
        app.stack()->pop(); // back from the viewer
        QTRY_COMPARE(app.page(), static_cast<QWidget*>(page));
        QTest::mouseClick(page->findChild<QPushButton*>("offlineRetry"), Qt::LeftButton);
        QTRY_VERIFY(!page->isOffline());
        QVERIFY(page->findChild<QWidget*>("offlineBar")->isHidden());
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QTRY_VERIFY(_outbox->pending().isEmpty());
        QTRY_COMPARE(_server->activityRecords().size(), 3); // the DOWNLOAD of the first day, then these two
        const auto arrived = _server->activityLines().mid(1);
        QCOMPARE(arrived[0].toUtf8(), kept[0]);
        QCOMPARE(arrived[1].toUtf8(), kept[1]);

        // Later successful requests send nothing again.
        run(page->_loadDocuments());
        QTest::qWait(300);
        QCOMPARE(_server->activityRecords().size(), 3);
        PrintService::setInstance(nullptr);
    }

    // Which failures keep a record: no answer and 5xx do, a 4xx (the server refusing
    // the record) does not. A kept record goes with the next successful request,
    // once, with its original timestamp.
    void keptOnlyWhenTheServerCouldNotTakeIt_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("kept");
        QTest::newRow("503") << "503" << true;
        QTest::newRow("500") << "500" << true;
        QTest::newRow("server stopped") << "stop" << true;
        QTest::newRow("connection dropped") << "drop" << true;
        QTest::newRow("400") << "400" << false;
        QTest::newRow("404") << "404" << false;
    }
    void keptOnlyWhenTheServerCouldNotTakeIt() {
        QFETCH(QString, fault);
        QFETCH(bool, kept);
        AppHarness app;
        storeSession(app);
        if (fault == "stop") _server->stop();
        else if (fault == "drop") _server->drop("logs");
        else _server->failWith("logs", fault.toInt());
        const auto sent = run(ApiService::logAction("OPEN", "17"));
        QVERIFY(sent.failure);
        QCOMPARE(waiting().size(), kept ? 1 : 0);
        if (!kept) return;
        const QString stamp = field(waiting().first(), "timestamp");

        if (fault == "stop") restartServer();
        _server->clearFaults();
        QTest::qWait(5); // the record keeps its own time, not the time it is sent
        if (fault == "stop") storeSession(app);
        QVERIFY(run(ApiService::getDocuments()).value);
        QTRY_VERIFY(waiting().isEmpty());
        QTRY_COMPARE(_server->activityRecords().size(), 1);
        QCOMPARE(_server->activityRecords().first().value("timestamp").toString(), stamp);
        QVERIFY(run(ApiService::getDocuments()).value);
        QTest::qWait(200);
        QCOMPARE(_server->activityRecords().size(), 1);
    }

    // 503 first, then 200: the kept records go in order; one answered 400 is dropped
    // (console line) and the rest still go.
    void refusedRecordIsDroppedTheRestSent() {
        AppHarness app;
        storeSession(app);
        _server->failWith("logs", 503);
        for (const char* id : {"1", "2", "3"}) QVERIFY(run(ApiService::logAction("OPEN", id)).failure);
        QCOMPARE(waiting().size(), 3);
        _server->clearFaults();
        _server->failWith("logs", 400, 1);
        QVERIFY(run(ApiService::getDocuments()).value);
        QTRY_VERIFY(waiting().isEmpty());
        QTRY_COMPARE(_server->activityRecords().size(), 2);
        QCOMPARE(_server->activityRecords()[0].value("document_id").toString(), QString("2"));
        QCOMPARE(_server->activityRecords()[1].value("document_id").toString(), QString("3"));
        QVERIFY(app.console.contains("[Outbox] the server refused an activity record (400), dropped: OPEN for 1"));
    }

    // The problem panel comes quickly whether the connection is refused or the
    // network stays silent; "Continue offline" only when a session could go on.
    void problemPanelAndOfflineOffer_data() {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offerOffline");
        QTest::newRow("connection refused") << "refused" << kUnreachable << true;
        QTest::newRow("silent network") << "silent" << kUnreachable << true;
        QTest::newRow("server error 503") << "503" << kUnreachable << true;
        QTest::newRow("unreadable answer") << "html" << kUnreadable << false;
    }
    void problemPanelAndOfflineOffer() {
        QFETCH(QString, network);
        QFETCH(QString, message);
        QFETCH(bool, offerOffline);
        AppHarness app;
        storeSession(app);
        QTcpServer silent; // accepts connections in the kernel, never answers
        if (network == "refused") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            ApiService::setServerConfig(QStringLiteral("https://127.0.0.1:%1").arg(port), _server->caCertificates());
        } else if (network == "silent") {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            silent.pauseAccepting();
            ApiService::setServerConfig(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()),
                                        _server->caCertificates());
        } else if (network == "503") {
            _server->failWith("refresh", 503);
        } else {
            _server->replaceBody("refresh", 200, "text/html", "<html>Maintenance</html>");
        }
        app.start(quickSplash, true);
        auto* splash = qobject_cast<SplashScreen*>(app.page());
        QVERIFY(splash);
        QTRY_COMPARE_WITH_TIMEOUT(splash->problemText(), message, 15000);
        ApiService::setServerConfig(_server->baseUrl(), _server->caCertificates());
        QCOMPARE(splash->findChild<BaseButton*>("splashContinueOffline")->isVisible(), offerOffline);
        QVERIFY(app.get("token"));
        QVERIFY(app.get("refresh_token"));
    }

    // Automatic retries find the server back on their own; a renewal refused then
    // leads to sign-in as at start.
    void automaticRetry_data() {
        QTest::addColumn<bool>("sessionKnown");
        QTest::newRow("renewal accepted") << true;
        QTest::newRow("renewal refused") << false;
    }
    void automaticRetry() {
        QFETCH(bool, sessionKnown);
        DocumentListPage::setAutoRetryDelays(300ms, 600ms);
        AppHarness app;
        storeSession(app);
        // Every connection closed unanswered: as unreachable as a stopped server, but
        // the server keeps the session for when it answers again.
        _server->drop("*");
        SplashScreen* splash = startWithoutServer(app);
        QVERIFY(splash);
        DocumentListPage* page = continueOffline(app, splash);
        QVERIFY(page && page->isOffline());
        QCOMPARE(page->bodyState(), QString("empty")); // nothing kept, nothing on disk
        QTest::qWait(700); // at least one automatic retry meets the silence
        QVERIFY(page->isOffline());
        _server->clearFaults();
        if (sessionKnown) {
            QTRY_VERIFY_WITH_TIMEOUT(!page->isOffline(), 10000);
            QTRY_COMPARE(page->bodyState(), QString("grid"));
            QCOMPARE(page->state()._documents.size(), 2);
        } else {
            _server->failWith("refresh", 401);
            QTRY_COMPARE_WITH_TIMEOUT(app.routeNames(), QStringList{"/login"}, 10000);
            QCOMPARE(app.get("token"), std::nullopt);
        }
    }

    // Logout works offline: the access token goes, sign-in shows.
    void logoutOffline() {
        AppHarness app;
        storeSession(app);
        _server->stop();
        SplashScreen* splash = startWithoutServer(app);
        QVERIFY(splash);
        DocumentListPage* page = continueOffline(app, splash);
        QVERIFY(page);
        QTest::mouseClick(page->findChild<QToolButton*>("logoutButton"), Qt::LeftButton);
        QTRY_COMPARE(app.routeNames(), QStringList{"/login"});
        QCOMPARE(app.get("token"), std::nullopt);
    }
};

QTEST_MAIN(TestOfflineMode)
#include "test_offline_mode.moc"
