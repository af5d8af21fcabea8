// The library screen against the reference server over TLS: states, cards,
// actions, downloads from the cards, sign-out and a large library.

#include "core/common/console.h"
#include "core/library/library_cache.h"
#include "core/library/library_scan.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/common/preferences.h"
#include "core/utils/path_utils.h"
#include "platform/keychain_secret_store.h"
#include "support/api_session.h"
#include "support/reference_server.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/components/base_button.h"
#include "ui/components/primary_button.h"
#include "ui/components/secondary_button.h"
#include "ui/library/document_card.h"
#include "ui/library/document_grid.h"
#include "ui/library/document_list_page.h"
#include "ui/library/thumbnail_cache.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace vl;
using vl::test::ReferenceServer;

namespace {
// Every entry carries this one update stamp, so a file named with _expectedFileName(id, kUpdated)
// counts as the current copy; a file with another suffix, such as 17-aaaaaaaa.pdf, counts as an
// older copy, and its card offers Update.
const QString kUpdated = QStringLiteral("2024-05-01 10:00:00");

// Builds one document as documents.json lists it; the file defaults to 17.pdf, and the thumbnail
// key is added only when one is given, so an entry without it gives a card whose thumbnailState is
// "none".
QJsonObject entry(const QString& id, const QString& title, const QString& file = QStringLiteral("17.pdf"),
                  const QString& thumbnail = {}) {
    QJsonObject o{{"id", id}, {"title", title}, {"updated_at", kUpdated}, {"file", file}};
    // An empty thumbnail leaves the key out altogether rather than writing an empty address.
    if (!thumbnail.isEmpty()) o["thumbnail"] = thumbnail;
    return o;
}

// Creates or truncates the file and writes a few bytes; a failed open records the failure and
// returns from this helper only, so the calling test goes on.
void touch(const QString& path, const QByteArray& bytes = "old") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Drives the real library screen through a NavigationStack against a ReferenceServer; init
// restores the server's list, signs in and gives each test and data row a documents folder of its
// own.
class TestLibraryPage : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // Started once in initTestCase and shared by every test; init resets it before each one.
    ReferenceServer _server;
    // Fresh per test function and data tag, so files one test leaves behind are never seen by
    // another.
    QString _folder;
    // Owns the window and its pages; each openLibrary replaces it, and cleanup drops it.
    std::unique_ptr<NavigationStack> _stack;
    // Activity records already on the server when the test began, so newRecords sees only the ones
    // this test caused.
    qsizetype _recordsBefore = 0;
    // The documents.json shipped with the server, read once before any test overwrites it.
    QByteArray _documentsJson;

    // Slices off the records counted at init; it is empty while the page has sent nothing new.
    QList<QJsonObject> newRecords() const { return _server.activityRecords().mid(_recordsBefore); }

    // Builds a fresh route table and stack on each call; the real "/login" route is replaced by a
    // plain label so logout can be checked by route name alone.
    DocumentListPage* openLibrary(int bodyWidth = 1000) {
        RouteTable routes;
        registerAppRoutes(routes);
        // The stub carries an object name so it can be found among the stack's pages.
        routes.insert("/login", [](const QVariant&) -> QWidget* {
            auto* l = new QLabel("login");
            l->setObjectName("LoginStub");
            return l;
        });
        _stack = std::make_unique<NavigationStack>(routes);
        // With the default 1000 the window is 1050 wide and the grid 1000, which
        // screenGridUsesBodyWidth checks.
        _stack->resize(bodyWidth + 50, 900); // 25 of space on either side of the body
        _stack->show();
        _stack->pushNamed("/documentList");
        // The page exists at once after pushNamed; qobject_cast gives null if the top page is
        // another type.
        auto* page = qobject_cast<DocumentListPage*>(_stack->currentPage());
        return page;
    }

    // Linear search over the documents the page holds; -1 when the id is not among them.
    static int indexOf(DocumentListPage* page, const QString& id) {
        const auto& docs = page->state()._documents;
        for (int i = 0; i < docs.size(); ++i)
            if (docs[i].id == id) return i;
        return -1;
    }
    // Null when the page holds no such document, so action can answer "<no card>" instead of
    // reaching into a missing card.
    static DocumentCard* card(DocumentListPage* page, const QString& id) {
        const int i = indexOf(page, id);
        return i < 0 ? nullptr : page->cardFor(id); // the grid shows them in the order chosen above it
    }
    // Folds label, button class and pressability into one string, for example "Download secondary
    // busy" while a card's download runs, so one comparison checks all three.
    static QString action(DocumentListPage* page, const QString& id) {
        DocumentCard* c = card(page, id);
        if (!c) return "<no card>";
        BaseButton* b = c->actionButton();
        return QString("%1%2%3").arg(b->label(), qobject_cast<PrimaryButton*>(b) ? " primary" : " secondary",
                                     b->isPressable() ? "" : " busy");
    }
    // The id must have a card; the visibility check comes first so a click never goes to a hidden
    // button.
    static void press(DocumentListPage* page, const QString& id) {
        BaseButton* b = card(page, id)->actionButton();
        QVERIFY(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        // Anything kept under the standard cache location, which follows XDG_CACHE_HOME on Linux,
        // now lands in the temporary folder.
        qputenv("XDG_CACHE_HOME", _tmp.filePath("cache").toUtf8());
        // The list the library keeps for offline use goes here, never into the user's data folder.
        LibraryCache::setPath(_tmp.filePath("data/library_cache.json"));
        loadAppFonts();
        // Console output is dropped so the test log holds only test results.
        setConsoleSink([](const QString&) {});
        QVERIFY2(test::startForApi(_server), qPrintable(_server.errorText()));
        // Reads the server's own list before any test replaces it; init writes it back for each
        // test.
        QFile list(_server.dataDir() + "/documents.json");
        QVERIFY(list.open(QIODevice::ReadOnly));
        _documentsJson = list.readAll();
    }

    void init() {
        _server.writeFile("documents.json", _documentsJson); // tests may replace the library
        _server.reset();
        // Each test starts signed in; the token goes under "token", the key the logout tests later
        // expect to be gone.
        const auto session = _server.signIn("device-1");
        QCOMPARE(session.status, 200);
        QCoro::waitFor(SessionStore::instance()->setString("token", session.accessToken));
        // Counted after sign-in, so records from signing in do not count as the page's.
        _recordsBefore = _server.activityRecords().size();
        // For example "docs-columnsFollowWidth-600" for that data row, so every row has a folder
        // of its own.
        _folder = _tmp.filePath(QString("docs-") + QTest::currentTestFunction() + "-" +
                                QString::fromLatin1(QTest::currentDataTag()));
        // Only the path is set here; tests that place files first call getAppDocumentsDirectory,
        // then touch.
        setAppDocumentsDirectory(_folder);
        MessageBar::clearHistory();
    }
    void cleanup() {
        // The old window and its pages go before the next test opens another.
        _stack.reset();
        QTest::qWait(20); // pages deleted later
    }

    // The count of columns grows with the width but stops at four, as the 2000 row shows.
    void columnsFollowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("200") << 200 << 1;
        QTest::newRow("600") << 600 << 2;
        QTest::newRow("1000") << 1000 << 4;
        QTest::newRow("2000") << 2000 << 4;
    }
    void columnsFollowWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        // A grid on its own, without the page, so only its layout is measured.
        DocumentGrid grid(nullptr);
        // Eight cells fill two rows even at four columns, so cardAt(columns) always exists.
        grid.setCount(8);
        grid.resize(width, 700);
        grid.show();
        QCOMPARE(grid.columns(), columns);
        DocumentCard* first = grid.cardAt(0);
        QVERIFY(first);
        QCOMPARE(first->width(), first->height()); // square cards sharing the row
        // The cards and the gaps between them fit the width; at 1000 and four columns, four cards
        // plus three kSpacing gaps stay within 1000.
        QVERIFY(first->width() * columns + DocumentGrid::kSpacing * (columns - 1) <= width);
        // cardAt(columns) is the first card of the second row, one card height plus one gap below
        // the first.
        QCOMPARE(grid.cardAt(columns)->y(), first->height() + DocumentGrid::kSpacing);
        grid.resize(DocumentGrid::kColumnWidth * 2, 700); // recomputed when the width changes
        QCOMPARE(grid.columns(), 2);
    }

    // On the screen the body is the width less 25 on either side.
    void screenGridUsesBodyWidth() {
        DocumentListPage* page = openLibrary(1000);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        // The 1050 window gives the grid a body 1000 wide, four columns as in the standalone row
        // for 1000.
        QCOMPARE(page->grid()->width(), 1000);
        QCOMPARE(page->grid()->columns(), 4);
        // 650 leaves a 600 body, which gives two columns, as the "600" row of columnsFollowWidth
        // does.
        _stack->resize(650, 900);
        QTRY_COMPARE(page->grid()->columns(), 2);
    }

    // The three states from the folder, in title order, with the button table.
    void cardsShowDocumentStates() {
        // Called before touching so the folder is in place to write into.
        getAppDocumentsDirectory();
        // Document 12 gets the current file name and reads Open; 17 gets an older name and reads
        // Update.
        touch(_folder + "/" + _expectedFileName("12", kUpdated));
        touch(_folder + "/17-aaaaaaaa.pdf");
        DocumentListPage* page = openLibrary();
        QCOMPARE(page->bodyState(), QString("loading")); // the spinner shows at once
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        // The shipped list has two documents, and title order puts Shirt Pattern first.
        QCOMPARE(page->state()._documents.size(), 2);
        QCOMPARE(page->state()._documents[0].title, QString("Shirt Pattern"));
        QCOMPARE(action(page, "12"), QString("Open primary"));
        QCOMPARE(action(page, "17"), QString("Update secondary"));
        // The label is Open, while the button draws it in capitals.
        QCOMPARE(card(page, "12")->actionButton()->displayedText(), QString("OPEN"));

        // With its only copy gone, 17 reads Download after Refresh, so the card state follows a
        // new scan of the folder, not the earlier one.
        QFile::remove(_folder + "/17-aaaaaaaa.pdf");
        QTest::mouseClick(page->findChild<QToolButton*>("refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(action(page, "17"), QString("Download secondary"));
        QCOMPARE(page->findChild<QToolButton*>("refreshButton")->toolTip(), QString("Refresh"));
        QCOMPARE(page->findChild<QToolButton*>("logoutButton")->toolTip(), QString("Logout"));
    }

    void scanFailureAndRetry() {
        LibraryCache::forget(); // nothing kept: a server error shows the error page
        // Only the first documents request fails, so the Retry below reaches a working server.
        _server.failWith("documents", 500, 1);
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("error"));
        QCOMPARE(page->findChild<QLabel*>("errorTitle")->text(), QString("Error loading documents"));
        // The server's status appears inside the message the page shows.
        QCOMPARE(page->findChild<QLabel*>("errorText")->text(), QString("Exception: Error retrieving documents: 500"));
        auto* retry = page->findChild<QPushButton*>("retryButton");
        QCOMPARE(retry->text(), QString("Retry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        // A successful load clears the error the page held.
        QCOMPARE(page->state()._error, std::nullopt);
    }

    // The server goes away after sign-in: Refresh shows the list kept on this computer with the
    // offline bar, "Retry" and the automatic retry, as after "Continue offline"; once the server is
    // back, Retry brings the live list. A refused TLS peer or nothing kept still shows the error page.
    void serverGoneMidSessionKeepsTheLibrary() {
        // A second server of its own, so stopping it leaves _server untouched for the other tests.
        ReferenceServer server;
        server.setKeepSessions(true); // the restarted server still knows the session, as a real one does
        QVERIFY2(test::startForApi(server), qPrintable(server.errorText()));
        // Runs on any exit, a failed comparison included: drops the tokens stored here, points the
        // API back at _server and puts the normal retry delays back.
        const auto restore = qScopeGuard([this] {
            QCoro::waitFor(SessionStore::instance()->remove("refresh_token"));
            QCoro::waitFor(SessionStore::instance()->remove("deviceId"));
            ApiService::setServerConfig(_server.baseUrl(), _server.caCertificates());
            DocumentListPage::setAutoRetryDelays(DocumentListPage::kFirstAutoRetry, DocumentListPage::kLongestAutoRetry);
        });
        // With both delays at an hour the automatic retry never fires during the test, so only the
        // Retry click can bring the page back online.
        DocumentListPage::setAutoRetryDelays(std::chrono::hours(1), std::chrono::hours(1));
        const auto session = server.signIn("device-1");
        SessionStore* store = SessionStore::instance();
        QCoro::waitFor(store->setString("token", session.accessToken));
        QCoro::waitFor(store->setString("refresh_token", session.refreshToken));
        // Refresh token and device id are stored as after a full sign-in.
        QCoro::waitFor(store->setString("deviceId", "device-1"));

        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        // The offline list comes from this file, so the test waits until the first live list has
        // been written to it.
        QTRY_VERIFY(QFileInfo::exists(LibraryCache::path()));
        const qsizetype shown = page->state()._documents.size();
        QVERIFY(!page->isOffline());

        // Server down, then Refresh: the page must fall back to the list it kept, not to the error
        // page.
        server.stop();
        QTest::mouseClick(page->findChild<QToolButton*>("refreshButton"), Qt::LeftButton);
        QTRY_VERIFY(page->isOffline());
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QCOMPARE(page->state()._documents.size(), shown);
        QVERIFY(page->findChild<QWidget*>("offlineBar")->isVisible());
        QCOMPARE(page->offlineBarText(), QString("Offline \u2014 showing the patterns on this computer."));
        auto* retry = page->findChild<QPushButton*>("offlineRetry");
        QVERIFY(retry->isVisible());

        // The same server starts again and, with setKeepSessions, still accepts the stored
        // session.
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QTest::mouseClick(retry, Qt::LeftButton);
        // Up to 15 seconds, longer than the default wait, for the page to reach the restarted
        // server.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isOffline(), 15000);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QVERIFY(!page->findChild<QWidget*>("offlineBar")->isVisible());
        QTRY_VERIFY(server.count("documents") >= 1); // the live list, from the server that is back
        QCOMPARE(page->state()._documents.size(), shown);
    }

    void emptyLibrary() {
        // An empty documents array gives the empty state, not a grid with no cards.
        _server.writeJson("documents.json", QJsonObject{{"documents", QJsonArray{}}});
        _server.reload();
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("empty"));
        QVERIFY(page->findChild<QWidget*>("emptyView")->isVisible());
    }

    // Titles without backslashes (the id when empty); thumbnails: the image,
    // the broken-image placeholder when it cannot load, the book without an
    // address. An image is fetched once and then comes from the disk cache.
    void cardTitlesAndThumbnails() {
        // One title with a backslash and an image, one without title or image, one whose image is
        // not on the server.
        _server.writeJson("documents.json",
                          QJsonObject{{"documents", QJsonArray{entry("1", "Anna\\'s Dress", "12.pdf", "12.png"),
                                                               entry("2", "", "17.pdf"),
                                                               entry("3", "Coat", "17.pdf", "missing.png")}}});
        _server.reload();
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        // The backslash before the apostrophe is gone from the title the card shows.
        QCOMPARE(card(page, "1")->model().title, QString("Anna's Dress"));
        // An empty title falls back to the id.
        QCOMPARE(card(page, "2")->model().title, QString("2"));
        QCOMPARE(card(page, "2")->thumbnailState(), QString("none"));
        QTRY_COMPARE(card(page, "1")->thumbnailState(), QString("image"));
        QTRY_COMPARE(card(page, "3")->thumbnailState(), QString("failed"));
        // Media requests so far; after Refresh exactly one more is expected, the retry of
        // missing.png.
        const int fetched = _server.count("media");
        QTest::mouseClick(page->findChild<QToolButton*>("refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QTRY_COMPARE(card(page, "1")->thumbnailState(), QString("image"));
        // Refresh asks again for the failed image only.
        QTRY_COMPARE(_server.count("media"), fetched + 1);
        QTRY_COMPARE(card(page, "3")->thumbnailState(), QString("failed"));
        // The shared cache the cards use; the loaded image for card 1 has a file in it on disk.
        auto* cache = ThumbnailCache::shared(nullptr);
        QVERIFY(QFileInfo::exists(cache->fileFor(card(page, "1")->model().imageUrl)));
        // The card paints with its image without failing.
        QVERIFY(!card(page, "1")->grab().isNull());
    }

    // An image that failed once (the server answered 500) loads after Refresh.
    void failedThumbnailRetriedOnRefresh() {
        // A list of one document whose image will be retry.png.
        _server.writeJson("documents.json",
                          QJsonObject{{"documents", QJsonArray{entry("1", "Dress", "12.pdf", "retry.png")}}});
        // retry.png is a copy of 12.png, so the second request finds a real image.
        QFile::copy(_server.dataDir() + "/12.png", _server.dataDir() + "/retry.png");
        _server.reload();
        // Only the first media request fails, so the refresh brings the image: two requests in
        // all.
        _server.failWith("media", 500, 1);
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QTRY_COMPARE(card(page, "1")->thumbnailState(), QString("failed"));
        QTest::mouseClick(page->findChild<QToolButton*>("refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(card(page, "1")->thumbnailState(), QString("image"));
        QCOMPARE(_server.count("media"), 2);
    }

    // The disk cache keeps within its limit: the least recently used images go,
    // the ones in use stay, and a dropped one is fetched again when needed.
    void thumbnailDiskCacheIsBounded() {
        // A cache of its own in its own folder, apart from the shared one the cards use.
        QTemporaryDir folder;
        ThumbnailCache cache(ApiService::networkAccessManager(), folder.path());
        // Requests are built the way the API builds downloads, so they reach the test server as
        // the app's do.
        cache.setRequestFactory([](const QUrl& url) { return ApiService::downloadRequest(url); });
        QJsonArray list;
        QStringList urls;
        qint64 one = 0;
        // Four blue images of one size, so one holds that size and every image on disk is as big
        // as the others.
        for (const char* name : {"a", "b", "c", "d"}) {
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(Qt::blue);
            image.save(_server.dataDir() + "/" + name + ".png");
            one = QFileInfo(_server.dataDir() + "/" + name + ".png").size();
            list.append(entry(name, name, "12.pdf", QString(name) + ".png"));
        }
        _server.writeJson("documents.json", QJsonObject{{"documents", list}});
        _server.reload();
        for (const char* name : {"a", "b", "c", "d"}) urls << _server.baseUrl() + "/media/" + name + ".png";
        // Two and a half images' worth: two fit, a third pushes the oldest out.
        cache.setDiskLimit(one * 2 + one / 2); // room for two
        auto load = [&cache](const QString& url) {
            QTRY_COMPARE(int(cache.request(url)), int(ThumbnailCache::Status::Ready));
        };
        // a, b, c in turn, 20 ms apart, so their file times set the order in which they are
        // dropped.
        for (const QString& url : urls.mid(0, 3)) {
            load(url);
            QTest::qWait(20); // distinct file times
        }
        const auto onDisk = [&cache, &urls] {
            QStringList present;
            for (const QString& url : urls) present << (QFileInfo::exists(cache.fileFor(url)) ? "1" : "0");
            return present.join("");
        };
        // "0110": a went when c arrived, b and c stay, d has never been asked for.
        QCOMPARE(onDisk(), QString("0110"));
        // Three fetches for three images; none was asked for twice.
        QCOMPARE(cache.fetchCount(), 3);
        // Loading d drops b, now the oldest, giving "0011".
        load(urls[3]);
        QCOMPARE(onDisk(), QString("0011"));
        qint64 total = 0;
        for (const QFileInfo& f : QDir(folder.path()).entryInfoList(QDir::Files)) total += f.size();
        // All files left in the folder together fit the limit.
        QVERIFY(total <= cache.diskLimit());
    }

    // Download from a card: only that card is busy, its progress follows the
    // bytes received, and it turns to Open before the record is sent.
    void downloadFromCard() {
        // About 24 MiB behind a PDF header, so the download lasts long enough to see the card
        // busy.
        QByteArray big(24 * 1024 * 1024, 'x');
        big.prepend("%PDF-1.4\n");
        _server.writeFile("17.pdf", big);
        // Delaying the activity record keeps _downloading set after the card already reads Open.
        _server.delay("logs", 400);
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        press(page, "17");
        QCOMPARE(action(page, "17"), QString("Download secondary busy"));
        QCOMPARE(action(page, "12"), QString("Download secondary")); // others stay usable
        // The progress pair for 17 reaches the full byte count; second holds the bytes received.
        QTRY_VERIFY(page->state()._progress.value("17").second == big.size());
        QTRY_COMPARE(action(page, "17"), QString("Open primary"));
        QVERIFY(page->state()._downloading.value("17")); // still sending the record
        QVERIFY(newRecords().isEmpty());
        // The record arrives once the delay is over, exactly one for this download.
        QTRY_COMPARE(newRecords().size(), 1);
        QTRY_VERIFY(!page->state()._downloading.value("17"));
        QCOMPARE(QFileInfo(_folder + "/" + _expectedFileName("17", kUpdated)).size(), big.size());
        // Puts a small PDF back in 17.pdf for later tests, since init restores only
        // documents.json.
        _server.writeFile("17.pdf", ReferenceServer::makePdf(3, 595.276, 841.89, "Skirt"));
    }

    void progressOnCard() {
        // A card on its own, bound to a model by hand, to check the progress it shows.
        DocumentCard c(nullptr);
        c.resize(250, 250);
        DocumentCardModel m;
        m.id = "9";
        m.title = "Nine";
        m.busy = true;
        m.received = 420;
        m.total = 1000;
        c.bind(m);
        // 420 received of 1000 shows 42 percent, and a busy card's button cannot be pressed.
        QCOMPARE(c.progressPercent(), 42);
        QVERIFY(!c.actionButton()->isPressable());
        // With total at -1 the card gives -1 instead of a percentage.
        m.total = -1; // unknown length: only the busy spinner
        c.bind(m);
        QCOMPARE(c.progressPercent(), -1);
        QVERIFY(!c.grab().isNull());
    }

    void downloadFailureShowsMessage() {
        getAppDocumentsDirectory();
        // An older copy of 17 with its own bytes, which the failed download must leave as it was.
        touch(_folder + "/17-aaaaaaaa.pdf", "only copy");
        // No count is given here, unlike the other failWith calls in this file, which pass one.
        _server.failWith("download", 404);
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        press(page, "17");
        QTRY_COMPARE(MessageBar::history(),
                     QStringList{"Error downloading Skirt Pattern: Exception: HTTP error during download: 404"});
        QTRY_COMPARE(action(page, "17"), QString("Update secondary"));
        // After the failure the folder holds only the old copy, hidden files included, so no
        // partial file was left behind.
        QCOMPARE(QDir(_folder).entryList(QDir::Files | QDir::Hidden), QStringList{"17-aaaaaaaa.pdf"});
    }

    void openPushesViewerAndRecords() {
        getAppDocumentsDirectory();
        touch(_folder + "/" + _expectedFileName("12", kUpdated));
        // A delayed record shows the viewer opens without waiting for it.
        _server.delay("logs", 300);
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(action(page, "12"), QString("Open primary"));
        press(page, "12");
        // The viewer is on top at once; the record follows without being waited for.
        QCOMPARE(_stack->routeNames(), (QStringList{"/documentList", "/pdf"}));
        auto* viewer = qobject_cast<PdfPreviewPage*>(_stack->currentPage());
        QVERIFY(viewer);
        QCOMPARE(viewer->documentId().value_or(QString()), QString("12"));
        // The viewer gets the path built from the documents folder and the expected file name.
        QCOMPARE(viewer->documentPath().value_or(QString()), buildFilePath(getAppDocumentsDirectory(), _expectedFileName("12", kUpdated)));
        QVERIFY(newRecords().isEmpty());
        QTRY_COMPARE(newRecords().size(), 1);
        // The record names the action and the document.
        QCOMPARE(newRecords()[0].value("action").toString(), QString("OPEN"));
        QCOMPARE(newRecords()[0].value("document_id").toString(), QString("12"));
    }

    // Logout takes away the access token only; refresh token, device id and expiry stay.
    void logoutRemovesOnlyAccessToken() {
        SessionStore* s = SessionStore::instance();
        QCoro::waitFor(s->setString("refresh_token", "r-1"));
        QCoro::waitFor(s->setString("deviceId", "device-1"));
        QCoro::waitFor(s->setInt("expires_in", 3600));
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        // Requests before logout; the count is unchanged after, so logout does not call the
        // server.
        const int requests = _server.requests().size();
        QTest::mouseClick(page->findChild<QToolButton*>("logoutButton"), Qt::LeftButton);
        QTRY_COMPARE(_stack->routeNames(), QStringList{"/login"});
        QCOMPARE(QCoro::waitFor(s->getString("token")), std::nullopt);
        QCOMPARE(QCoro::waitFor(s->getString("refresh_token")), std::optional<QString>("r-1"));
        QCOMPARE(QCoro::waitFor(s->getString("deviceId")), std::optional<QString>("device-1"));
        QCOMPARE(QCoro::waitFor(s->getInt("expires_in")), std::optional<qint64>(3600));
        QCOMPARE(_server.requests().size(), requests);
        // The refresh token stored here is removed so later tests start without it.
        QCoro::waitFor(s->remove("refresh_token"));
    }

    // The system's keyring refuses to remove the token at logout: the customer is
    // told, the sign-in screen follows, and the next start neither signs back in
    // with the token the keyring still holds nor stops trying to remove it.
    // The keyring is the real one (gnome-keyring in the test's private session)
    // with removals refused in front of it.
    void logoutRefusedByTheKeyring() {
        // Without a session bus there is no keyring to talk to, so the test is skipped.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the private D-Bus session with gnome-keyring that ./run test starts");
        // Passes reads and writes to the real keychain store and throws on removal while refuse is
        // set.
        struct RefusingKeyring : SecretStore {
            KeychainSecretStore real{"Vellmora Lumaret logout test " +
                                     QString::number(QCoreApplication::applicationPid())};
            bool refuse = true;
            QCoro::Task<std::optional<QString>> read(QString key) override { return real.read(key); }
            QCoro::Task<> write(QString key, QString value) override { return real.write(key, value); }
            QCoro::Task<> remove(QString key) override {
                if (refuse) throw SecretStoreError("the keyring refused the removal");
                return real.remove(key);
            }
        } keyring;
        MemoryPreferences prefs;
        const auto session = _server.signIn("device-2");
        // A session store on this keyring with preferences kept in memory, installed for the page;
        // the earlier one is put back after the loop.
        auto store = std::make_unique<SessionStore>(&keyring, &prefs);
        SessionStore* previous = SessionStore::instance();
        SessionStore::setInstance(store.get());
        QCoro::waitFor(store->setString("token", session.accessToken));

        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QTest::mouseClick(page->findChild<QToolButton*>("logoutButton"), Qt::LeftButton);
        QTRY_COMPARE(_stack->routeNames(), QStringList{"/login"});
        // The customer is told the sign-in could not be removed, and the sign-in screen is shown
        // anyway.
        QCOMPARE(MessageBar::history(), QStringList{QString::fromLatin1(kSignInNotRemovedMessage)});
        // The store answers as signed out although the keyring below still holds the token.
        QCOMPARE(QCoro::waitFor(store->getString("token")), std::nullopt);
        // Still in the real keyring.
        QCOMPARE(QCoro::waitFor(keyring.real.read("token")), std::optional<QString>(session.accessToken));

        // Next start, keyring still refusing: no session; then it accepts.
        for (bool refuse : {true, false}) {
            // First a store on a keyring that still refuses, then one that accepts.
            keyring.refuse = refuse;
            SessionStore next(&keyring, &prefs);
            SessionStore::setInstance(&next);
            QCOMPARE(QCoro::waitFor(next.getString("token")), std::nullopt);
            // The token stays in the keyring exactly while removals are refused; once accepted,
            // the new store has removed it.
            QCOMPARE(QCoro::waitFor(keyring.real.read("token")).has_value(), refuse);
        }
        SessionStore::setInstance(previous);
        // A logout the keyring accepts says nothing.
        MessageBar::clearHistory();
        // Back on the default store, signed in again for a logout that succeeds.
        QCoro::waitFor(SessionStore::instance()->setString("token", session.accessToken));
        page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QTest::mouseClick(page->findChild<QToolButton*>("logoutButton"), Qt::LeftButton);
        QTRY_COMPARE(_stack->routeNames(), QStringList{"/login"});
        QCOMPARE(MessageBar::history(), QStringList());
    }

    // Ids that cannot be file names: the card shows, its actions refuse.
    void unsafeIdCard() {
        // An id with a parent step in it, which must not become a file name.
        _server.writeJson("documents.json", QJsonObject{{"documents", QJsonArray{entry("../x", "Escaping")}}});
        _server.reload();
        QDir(_tmp.path()).mkpath("guard");
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QCOMPARE(action(page, "../x"), QString("Download secondary"));
        press(page, "../x");
        QTRY_COMPARE(MessageBar::history(),
                     QStringList{"Error downloading Escaping: Exception: Invalid document identifier"});
        QTRY_COMPARE(action(page, "../x"), QString("Download secondary"));
        // Nothing at all was written into the documents folder.
        QCOMPARE(QDir(_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // Nor one level up, at the name that id would have been given.
        QVERIFY(!QFileInfo::exists(_tmp.filePath("x-" + _hashString(kUpdated) + ".pdf")));
        // Open refuses as well (a state the scan never gives such an id, forced here).
        MessageBar::clearHistory();
        Document d;
        d.id = "../x";
        // Called directly with a document the scan would never produce, to reach the check in
        // opening.
        page->_openDocument(d);
        QCOMPARE(MessageBar::history(), QStringList{"Invalid document identifier"});
        QCOMPARE(_stack->routeNames(), QStringList{"/documentList"});
    }

    // Leaving the library while a download runs: the file arrives, nothing else happens.
    void leaveDuringDownload() {
        // The download is held back so the library can be left while it runs.
        _server.delay("download", 400);
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        press(page, "17");
        // Waits until the server has the request, so leaving really comes mid-download.
        QTRY_COMPARE(_server.count("download"), 1);
        // Removes the library page, leaving only the login stub.
        _stack->pushNamedAndRemoveAll("/login");
        const QString file = _folder + "/" + _expectedFileName("17", kUpdated);
        QTRY_VERIFY(QFileInfo::exists(file));
        // Time past the download's end, for a late record or message to appear if one would.
        QTest::qWait(300);
        QVERIFY(newRecords().isEmpty());
        QCOMPARE(MessageBar::history(), QStringList());
    }

    // A thousand documents: a screenful of cards exists, the rest are made as
    // the user scrolls.
    void largeLibraryIsVirtualised() {
        QJsonArray list;
        // Titles "Pattern 1000" to "Pattern 1999", all with the default file.
        for (int i = 0; i < 1000; ++i) list.append(entry(QString::number(1000 + i), QString("Pattern %1").arg(1000 + i)));
        _server.writeJson("documents.json", QJsonObject{{"documents", list}});
        _server.reload();
        DocumentListPage* page = openLibrary(1000);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QCOMPARE(page->grid()->count(), 1000);
        const int live = page->findChildren<DocumentCard*>().size();
        // At most six rows of four cards exist at once, whatever the count of documents.
        QVERIFY2(live <= 6 * 4, qPrintable(QString::number(live)));
        // Scrolled to the bottom, the last document has a card and it is visible.
        page->grid()->verticalScrollBar()->setValue(page->grid()->verticalScrollBar()->maximum());
        DocumentCard* last = page->grid()->cardAt(999);
        QVERIFY(last);
        QCOMPARE(last->model().title, QString("Pattern 1999"));
        QVERIFY(last->isVisible());
        // After scrolling the number of cards stays within the same bound.
        QVERIFY(page->findChildren<DocumentCard*>().size() <= 6 * 4); // recycled, not one per document
    }
};

// Creates the application the widgets need and runs every private slot as a test.
QTEST_MAIN(TestLibraryPage)
#include "test_library_page.moc"
