// The library shown offline (the last list from disk, the files in the folder)
// against the same library loaded online from a local reference server.
//   bench_library_offline BASE_URL CA_FILE TOKEN FOLDER ROUNDS
// Prints "<online ms> <offline ms>" as medians over the rounds (each round one
// online and one offline screen, alternating), from the screen's creation until
// it shows its grid.

#include "core/common/console.h"
#include "core/library/library_cache.h"
#include "core/library/library_scan.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "ui/library/document_list_page.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace vl;

namespace {
double showLibrary(const QVariant& arguments, int* count) {
    QElapsedTimer timer;
    timer.start();
    auto* page = new DocumentListPage(arguments);
    page->resize(1100, 800);
    page->show();
    while (page->bodyState() == QLatin1String("loading"))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents(); // the first paint of the grid
    const double ms = timer.nsecsElapsed() / 1e6;
    if (page->bodyState() != QLatin1String("grid")) {
        std::fprintf(stderr, "the library shows %s\n", qPrintable(page->bodyState()));
        std::exit(1);
    }
    *count = int(page->state()._documents.size());
    delete page;
    return ms;
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench_library_offline BASE_URL CA_FILE TOKEN FOLDER ROUNDS\n");
        return 2;
    }
    ApiService::setServerConfig(QString::fromLocal8Bit(argv[1]),
                                QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2])));
    const QString folder = QString::fromLocal8Bit(argv[4]);
    setAppDocumentsDirectory(QDir(folder).filePath(QStringLiteral("docs")));
    LibraryCache::setPath(QDir(folder).filePath(QStringLiteral("library_cache.json")));
    qputenv("XDG_CACHE_HOME", QDir(folder).filePath(QStringLiteral("cache")).toUtf8());
    const int rounds = std::max(1, atoi(argv[5]));
    setConsoleSink([](const QString&) {});
    QCoro::waitFor(SessionStore::instance()->setString(QStringLiteral("token"), QString::fromLocal8Bit(argv[3])));

    // Every third document is on disk, so both loads have files to find.
    const QList<Document> documents = QCoro::waitFor(ApiService::getDocuments());
    for (int i = 0; i < documents.size(); i += 3) {
        QFile f(buildFilePath(getAppDocumentsDirectory(), _expectedFileName(documents.at(i))));
        if (f.open(QIODevice::WriteOnly)) f.write("%PDF-1.4\n");
    }

    std::vector<double> online, offline;
    int onlineCount = 0, offlineCount = 0;
    showLibrary({}, &onlineCount); // warm: TLS session, fonts, the cache file written
    for (int r = 0; r < rounds; ++r) {
        online.push_back(showLibrary({}, &onlineCount));
        offline.push_back(showLibrary(QVariantMap{{QStringLiteral("offline"), true}}, &offlineCount));
    }
    if (onlineCount != offlineCount) {
        std::fprintf(stderr, "online %d documents, offline %d\n", onlineCount, offlineCount);
        return 1;
    }
    std::printf("%.2f %.2f\n", median(online), median(offline));
    return 0;
}
