// The library screen over a very large document list, as the user meets it:
// the real screen in a window, the list fetched from the reference server over
// TLS, decoded, scanned against the documents folder and shown.
// Run by bench/library_list.sh, which starts the server:
//   bench_library_list BASE_URL CA_FILE EMAIL ANSWER_BYTES CURL_MS [GREP_MS]   (password in VL_BENCH_PASSWORD)
// Prints the documents shown, the time until the grid shows, the longest stall
// of the event loop meanwhile (a 1 ms timer measures the gaps), the peak memory
// the screen added (VmHWM minus the resident size before) as a ratio to the
// answer's size, and the console lines written. Then a search typed key by key
// into the search field above the grid ("pattern 1234", each key as the
// customer would press it, then Esc): the time from each key to the grid
// showing its result, and the longest stall of the event loop meanwhile, next
// to grep finding the same words in a file of the titles (GREP_MS).
#include "core/common/console.h"
#include "core/library/library_cache.h"
#include "core/library/library_filter.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/library/document_grid.h"
#include "ui/library/document_list_page.h"
#include "ui/library/library_toolbar.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace vl;

namespace {

// CPU time of the calling thread: a gap during which the UI thread was busy is a
// stall of ours; a gap without is the machine not running it (shared cores).
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QCoro::Task<bool> signIn(QString email, QString password) {
    SessionStore* store = SessionStore::instance();
    const QString deviceId = co_await store->_getOrCreateDeviceId();
    auto sent = ApiService::login(email, password, deviceId);
    const ApiResponse r = co_await sent;
    if (r.statusCode != 200) co_return false;
    co_await store->setString("token", r.jsonObject().value("access_token").toString());
    co_return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench_library_list BASE_URL CA_FILE EMAIL ANSWER_BYTES CURL_MS\n");
        return 2;
    }
    ApiService::setServerConfig(QString::fromLocal8Bit(argv[1]),
                                QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2]), QSsl::Pem));
    const double answerMb = QByteArray(argv[4]).toDouble() / (1024.0 * 1024.0);
    const double curlMs = QByteArray(argv[5]).toDouble();
    QTemporaryDir docs;
    setAppDocumentsDirectory(docs.path());
    // The list kept for offline use goes to a private folder, never the user's.
    QTemporaryDir data;
    LibraryCache::setPath(data.filePath(QStringLiteral("library_cache.json")));
    qsizetype lines = 0;
    setConsoleSink([&lines](const QString&) { ++lines; });

    if (!QCoro::waitFor(signIn(QString::fromLocal8Bit(argv[3]), qEnvironmentVariable("VL_BENCH_PASSWORD")))) {
        std::fprintf(stderr, "sign-in refused\n");
        return 1;
    }
    RouteTable routes;
    registerAppRoutes(routes);
    NavigationStack stack(routes);
    stack.resize(1100, 900);
    stack.show();
    QCoreApplication::processEvents();
    lines = 0;
    const qint64 baseKb = statusKb("VmRSS:");

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = threadCpuNs();
    qint64 longestCpu = 0;  // UI-thread CPU time within the longest gap
    qint64 busiest = 0;     // the most UI-thread CPU time within any gap
    // The gap since the last tick (or since the start): the longest one keeps
    // the UI thread's CPU time within it.
    auto endGap = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - last > longest) {
            longest = now - last;
            longestCpu = cpu - lastCpu;
        }
        busiest = std::max(busiest, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    };
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, endGap);
    clock.start();
    tick.start();
    stack.pushNamed(QStringLiteral("/documentList"));
    auto* page = qobject_cast<DocumentListPage*>(stack.currentPage());
    while (page && page->bodyState() == QLatin1String("loading") && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double shownMs = clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents(); // the first paint of the grid counts too
    tick.stop();
    endGap();
    const qint64 peakKb = statusKb("VmHWM:");
    if (!page || page->bodyState() != QLatin1String("grid")) {
        std::fprintf(stderr, "the grid did not show (%s)\n", page ? qPrintable(page->bodyState()) : "no page");
        return 1;
    }
    // VL_BENCH_SHOT=FILE.png keeps a picture of the window as the grid first shows.
    if (const QString shot = qEnvironmentVariable("VL_BENCH_SHOT"); !shot.isEmpty()) stack.grab().save(shot);
    const double addedMb = (peakKb - baseKb) / 1024.0;
    std::printf("%-28s %d\n", "documents shown", page->grid()->count());
    std::printf("%-28s %.1f MB\n", "answer", answerMb);
    std::printf("%-28s %.0f ms (curl fetches it in %.0f ms: %.2fx)\n", "grid shown after", shownMs, curlMs,
                curlMs > 0 ? shownMs / curlMs : 0.0);
    std::printf("%-28s %.1f ms (%.3fx curl's fetch), UI thread busy %.1f ms of it\n", "longest event-loop stall",
                longest / 1e6, curlMs > 0 ? longest / 1e6 / curlMs : 0.0, longestCpu / 1e6);
    std::printf("%-28s %.1f ms\n", "most UI-thread work in a gap", busiest / 1e6);
    std::printf("%-28s %.0f MB (%.2fx the answer)\n", "peak memory added", addedMb, addedMb / answerMb);
    std::printf("%-28s %lld\n", "console lines", static_cast<long long>(lines));

    // A search typed over the whole list, key by key.
    const double grepMs = argc > 6 ? QByteArray(argv[6]).toDouble() : 0.0;
    QLineEdit* search = page->toolbar()->searchField();
    std::vector<double> keyMs;
    longest = longestCpu = busiest = 0;
    last = clock.nsecsElapsed();
    lastCpu = threadCpuNs();
    tick.start();
    const auto press = [&](Qt::Key key, char text) {
        const qint64 t0 = clock.nsecsElapsed();
        if (text) QTest::keyClick(search, text);
        else QTest::keyClick(search, key);
        // Until the grid shows the result of what the field now holds.
        while (page->viewQuery().text != search->text() && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(); // the cards painted
        keyMs.push_back((clock.nsecsElapsed() - t0) / 1e6);
    };
    for (char c : QByteArray("pattern 1234")) press(Qt::Key_unknown, c);
    const int found = int(page->view().size());
    press(Qt::Key_Escape, 0);
    tick.stop();
    std::vector<double> sorted = keyMs;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-28s %d of %d\n", "\"pattern 1234\" finds", found, page->grid()->count());
    std::printf("%-28s median %.1f ms, slowest %.1f ms (%zu keys; grep finds the words in %.0f ms)\n",
                "key to grid updated", sorted[sorted.size() / 2], sorted.back(), sorted.size(), grepMs);
    std::printf("%-28s %.1f ms, UI thread busy %.1f ms of it (target: under 50 ms)\n", "longest stall while typing",
                longest / 1e6, longestCpu / 1e6);
    std::printf("%-28s %.1f ms\n", "most UI-thread work in a gap", busiest / 1e6);

    // The worker's share of a key: the search itself, in CPU time (the wall time
    // above also holds the waits of a machine shared with other work).
    const LibraryIndex index = LibraryIndex::build(page->state()._documents);
    qint64 slowestCpu = 0;
    QString typed;
    for (char c : QByteArray("pattern 1234")) {
        typed += QLatin1Char(c);
        LibraryQuery query;
        query.text = typed;
        const qint64 c0 = threadCpuNs();
        const std::vector<int> result = filterLibrary(index, LibraryMarks(), query);
        slowestCpu = std::max(slowestCpu, threadCpuNs() - c0);
        if (result.size() > size_t(page->grid()->count()) + 160000) return 1; // keeps the call
    }
    std::printf("%-28s %.1f ms of CPU at most (grep: %.0f ms)\n", "search of 160,000 titles", slowestCpu / 1e6, grepMs);
    return 0;
}
