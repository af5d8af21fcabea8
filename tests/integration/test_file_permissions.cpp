// The customer's files are the customer's alone: after a run that signs in,
// lists, downloads, fetches thumbnails, prints and logs (and keeps an activity
// record for later), every file the application wrote is 600 and every folder
// 700; files an earlier version left readable by others are corrected at start.
// Everything happens in a private home folder.
#include "core/common/console.h"
#include "core/common/log_file.h"
#include "core/common/private_files.h"
#include "core/library/api_download_services.h"
#include "core/library/library_cache.h"
#include "core/printing/print_jobs.h"
#include "core/services/activity_outbox.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "platform/qsettings_preferences.h"
#include "support/api_session.h"
#include "support/print_test_support.h"
#include "support/reference_server.h"
#include "support/task_runner.h"
#include "ui/library/thumbnail_cache.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace vl;
using vl::test::ReferenceServer;

namespace {

// The device identifier passed to the server's sign-in and then stored in the session under
// "deviceId", so requests made later in the run carry the same device.
const QString kDevice = QStringLiteral("5d0c3f9e-2b1a-4c7d-9e8f-0a1b2c3d4e5f");

// Every entry under root that others may read, write or enter, with its mode.
QStringList openToOthers(const QString& root) {
    // Each entry is listed as its path relative to root followed by its permission bits in octal.
    // For example, a file left at mode 0644 shows up as "library_cache.json 644", so a failed
    // comparison names both the file and what is wrong with it.
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat reports on the link itself rather than on its target, and a link's own mode does
        // not govern access, so links are skipped. An entry that can no longer be examined is
        // skipped as well.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        if (st.st_mode & 077) out << QStringLiteral("%1 %2").arg(QDir(root).relativeFilePath(path)).arg(st.st_mode & 0777, 0, 8);
    }
    return out;
}

// Lists files only, not folders, as paths relative to root. Hidden and system entries are
// included. The names are later matched by substring through QStringList::filter.
QStringList allFiles(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    return out;
}

// Wraps the API call in a coroutine so that test::run can drive it to completion.
QCoro::Task<QList<Document>> listDocuments() {
    auto task = ApiService::getDocuments();
    co_return co_await task;
}
// Logs an OPEN action for document "12". It is used while the server refuses "logs", so the record
// has to be kept in the outbox.
QCoro::Task<> logOpen() {
    auto task = ApiService::logAction(QStringLiteral("OPEN"), QStringLiteral("12"));
    co_await task;
}

} // namespace

class TestFilePermissions : public QObject {
    Q_OBJECT
    QTemporaryDir _home;
    ReferenceServer _server;

private slots:
    // Points HOME and every XDG base folder into the temporary home. Each XDG variable gets a
    // subfolder named after it in lower case; for example, XDG_CONFIG_HOME becomes
    // "<home>/xdg_config_home". The settings path built in startCorrectsEarlierFiles relies on
    // that naming.
    void initTestCase() {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QString sub = QString::fromLatin1(name) == "HOME" ? QString() : QString::fromLatin1(name).toLower();
            qputenv(name, QFile::encodeName(sub.isEmpty() ? _home.path() : _home.filePath(sub)));
        }
        // The organization and application names decide the subfolders that QStandardPaths
        // returns. They also decide the settings file name, "Vellmora/Vellmora Lumaret.conf".
        QCoreApplication::setOrganizationName("Vellmora");
        QCoreApplication::setApplicationName("Vellmora Lumaret");
        setAppDocumentsDirectory(QString()); // the default place under the private home
        QVERIFY2(test::startForApi(_server), qPrintable(_server.errorText()));
    }

    void everyFileWrittenIsPrivate() {
        // As the application starts.
        restrictNewFilesToUser();
        LogFile log(LogFile::defaultPath());
        LogFile::setInstance(&log);
        // Declared after log, so it runs before log is destroyed and the global never points at a
        // destroyed object.
        const auto noLog = qScopeGuard([] { LogFile::setInstance(nullptr); });
        QSettingsPreferences preferences;
        Preferences::setInstance(&preferences);
        SessionStore session(nullptr, &preferences);
        SessionStore::setInstance(&session);
        // Clears the global instances when the test function returns, whichever check ends it.
        const auto uninstall = qScopeGuard([] {
            SessionStore::setInstance(nullptr);
            Preferences::setInstance(nullptr);
            ActivityOutbox::setInstance(nullptr);
        });
        ActivityOutbox outbox(ActivityOutbox::defaultFolder());
        ActivityOutbox::setInstance(&outbox);
        LibraryCache::setPath(QString());

        // Sign in, list, keep the list.
        const auto signedIn = _server.signIn(kDevice);
        // Each write is awaited before the next, so the session holds all three values before any
        // request is made.
        QCoro::waitFor(session.setString("token", signedIn.accessToken));
        QCoro::waitFor(session.setString("refresh_token", signedIn.refreshToken));
        QCoro::waitFor(session.setString("deviceId", kDevice));
        const auto list = test::run(listDocuments());
        QVERIFY(list.value);
        // Writes the list to disk so that library_cache.json is among the files checked at the
        // end.
        QVERIFY(LibraryCache::save(LibraryCache::path(), *list.value));

        // A thumbnail.
        ThumbnailCache thumbnails(ApiService::networkAccessManager(),
                                  QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/thumbnails");
        // Thumbnail requests are built the same way as download requests.
        thumbnails.setRequestFactory([](const QUrl& url) { return ApiService::downloadRequest(url); });
        QString imageUrl;
        // Takes the last document that has an image address. Any one is enough to put a thumbnail
        // file in the cache.
        for (const Document& d : *list.value)
            if (!d.imageUrl.isEmpty()) imageUrl = d.imageUrl;
        QVERIFY(!imageUrl.isEmpty());
        thumbnails.request(imageUrl);
        // The first request starts the fetch. The same call is then polled until it reports Ready,
        // at which point the thumbnail's .img file is on disk.
        QTRY_COMPARE(thumbnails.request(imageUrl), ThumbnailCache::Status::Ready);

        // A download.
        Document shirt;
        shirt.id = "12";
        shirt.title = "Shirt Pattern";
        shirt.updatedAt = "2024-05-01 10:00:00";
        DownloadServices services = apiDownloadServices();
        QObject owner;
        bool downloaded = false;
        DownloadHooks hooks;
        hooks.owner = &owner;
        hooks.downloaded = [&downloaded] { downloaded = true; };
        test::run(downloadDocument(shirt, services, hooks));
        QVERIFY(downloaded);
        QString pdf;
        // The downloaded file's name starts with its id followed by a dash, so "12-" picks it out
        // of the documents folder.
        for (const QString& f : allFiles(getAppDocumentsDirectory()))
            if (f.startsWith("12-")) pdf = getAppDocumentsDirectory() + "/" + f;
        QVERIFY(!pdf.isEmpty());

        // A print (its working copies stay in the documents folder).
        auto* printing = printtest::installFakePrintService({"Test Printer"});
        SinglePagePrint job;
        job.pdfFile = pdf;
        job.documentId = "12";
        job.printerName = "Test Printer";
        job.paperSize = "Letter";
        job.documentsDir = getAppDocumentsDirectory();
        // Printing leaves working copies (the "cropped_" files) in the documents folder, and these
        // must be private too.
        const auto printed = test::run(printSinglePage(job, defaultActivityLogger(), printing));
        QVERIFY(printed.value && printed.value->sent);

        // An activity record the server cannot take now: kept in the outbox.
        _server.failWith("logs", 503);
        QVERIFY(test::run(logOpen()).failure);
        _server.clearFaults();
        QVERIFY(QFile::exists(outbox.filePath()));
        consoleLine("a line for the log");
        preferences.setValue("some_preference", 1);
        // Syncs the settings file so the .conf file is on disk before the walk over the home
        // folder.
        QSettings(preferences.fileName(), QSettings::NativeFormat).sync();

        // Every kind of file is there, and none is open to others.
        const QStringList files = allFiles(_home.path());
        // Matching is by substring. ".img" stands for the thumbnail, "cropped_" for the print
        // copies and "12-" for the download, so every kind of file written above is proven present
        // before privacy is checked.
        for (const QString& expected : {QString("activity_outbox.jsonl"), QString("library_cache.json"),
                                        QString(".img"), QString("vellmora-lumaret.log"), QString(".conf"),
                                        QString("cropped_"), QString("12-")})
            QVERIFY2(!files.filter(expected).isEmpty(), qPrintable(expected + " missing among " + files.join(", ")));
        // An empty list means no file or folder anywhere under the home grants group or other any
        // access.
        QCOMPARE(openToOthers(_home.path()), QStringList());
    }

    // Files and folders an earlier version left readable by others are made private at start;
    // nothing outside the application's places is touched.
    void startCorrectsEarlierFiles() {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/thumbnails";
        const QString documents = getAppDocumentsDirectory();
        // This is under xdg_config_home because of how initTestCase set XDG_CONFIG_HOME.
        const QString settings = _home.filePath("xdg_config_home/Vellmora/Vellmora Lumaret.conf");
        const QString outside = _home.filePath("xdg_config_home/other-program.conf");
        for (const QString& folder : {data, cache, documents, QFileInfo(settings).absolutePath()}) {
            QDir().mkpath(folder);
            // 0x7755 in Qt's permission flags means rwx for owner and user and r-x for group and
            // other, which is mode 755.
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
        }
        const QStringList files{data + "/library_cache.json", cache + "/abc.img", documents + "/12-old.pdf", settings,
                                QFileInfo(LogFile::defaultPath()).absolutePath() + "/vellmora-lumaret.log.1", outside};
        for (const QString& path : files) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            // 0x6644 is read-write for owner and user and read-only for group and other, which is
            // mode 644.
            QFile::setPermissions(path, QFileDevice::Permissions(0x6644));
        }
        // Four folders and five files were opened up here, leaving out the outside file, so at
        // least nine corrections are expected.
        QVERIFY(correctPrivatePermissions(privateDataPlaces(settings)) >= 9);
        // The last entry, the file outside the application's places, is left out of this check.
        for (const QString& path : files.mid(0, files.size() - 1))
            QCOMPARE(QFileInfo(path).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
        // That file keeps its read-for-others bit, which proves the correction stays inside the
        // application's places.
        QCOMPARE(QFileInfo(outside).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
        QCOMPARE(QFileInfo(QFileInfo(settings).absolutePath()).permissions() & QFileDevice::Permissions(0x0077),
                 QFileDevice::Permissions());
    }
};

QTEST_MAIN(TestFilePermissions)
#include "test_file_permissions.moc"
