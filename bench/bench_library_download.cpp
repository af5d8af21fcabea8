// One document download through the application's download code (details,
// streamed GET over TLS, flush, rename), for comparison with curl.
//   bench_library_download BASE_URL CA_FILE TOKEN DOCUMENT_ID UPDATED_AT FOLDER
// Prints "<seconds> <bytes> <peak memory growth in KiB>".

#include "core/library/api_download_services.h"
#include "core/library/library_scan.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "core/common/console.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <cstdio>

using namespace vl;

namespace {
// "VmRSS" (now) or "VmHWM" (peak) of this process, in KiB.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: bench_library_download BASE_URL CA_FILE TOKEN DOCUMENT_ID UPDATED_AT FOLDER\n");
        return 2;
    }
    ApiService::setServerConfig(QString::fromLocal8Bit(argv[1]),
                                QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2])));
    setAppDocumentsDirectory(QString::fromLocal8Bit(argv[6]));
    setConsoleSink([](const QString&) {});
    QCoro::waitFor(SessionStore::instance()->setString(QStringLiteral("token"), QString::fromLocal8Bit(argv[3])));

    Document document;
    document.id = QString::fromLocal8Bit(argv[4]);
    document.title = QStringLiteral("Bench");
    document.updatedAt = QString::fromLocal8Bit(argv[5]);

    DownloadServices services = apiDownloadServices();

    // Warm up TLS and the client once with a small request, so that the
    // baseline memory holds what any download needs anyway.
    QCoro::waitFor(ApiService::getDocumentDetails(document.id));
    const long before = statusKb("VmRSS:");

    bool failed = false;
    DownloadHooks hooks;
    hooks.failed = [&failed](const QString& message) {
        failed = true;
        std::fprintf(stderr, "%s\n", qPrintable(message));
    };
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(downloadDocument(document, services, hooks));
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = statusKb("VmHWM:");
    const qint64 bytes = QFileInfo(buildFilePath(getAppDocumentsDirectory(), _expectedFileName(document))).size();
    std::printf("%.3f %lld %ld\n", seconds, static_cast<long long>(bytes), peak - before);
    return failed ? 1 : 0;
}
