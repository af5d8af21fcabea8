// Library scan over a folder of many files: the time of the on-disk part of
// the scan (sort, hash, one listing, classification, console lines formatted)
// without the network.
//   bench_library_scan DIR COUNT [ROUNDS]
// Fills DIR (when empty) with COUNT files: a third current versions, a third
// older versions, a third belonging to no document, and scans COUNT documents.
// Prints the median time of ROUNDS scans in milliseconds.

#include "core/common/console.h"
#include "core/library/library_scan.h"
#include "core/utils/path_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vl;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_library_scan DIR COUNT [ROUNDS]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    QDir().mkpath(dir);

    QList<Document> documents;
    documents.reserve(count);
    for (int i = 0; i < count; ++i) {
        Document d;
        d.id = QString::number(100000 + i);
        d.title = QStringLiteral("Pattern %1").arg((i * 7919) % count); // not already sorted
        d.updatedAt = QStringLiteral("2024-05-01 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        documents.append(d);
    }
    if (QDir(dir).isEmpty()) {
        for (int i = 0; i < count; ++i) {
            const Document& d = documents[i];
            QString name;
            switch (i % 3) {
            case 0: name = _expectedFileName(d.id, d.updatedAt); break;
            case 1: name = d.id + QStringLiteral("-aaaaaaaa.pdf"); break;
            default: name = QStringLiteral("other-%1.pdf").arg(i); break;
            }
            QFile f(dir + QLatin1Char('/') + name);
            if (!f.open(QIODevice::WriteOnly)) return 1;
        }
    }

    // Console lines are formatted and handed to a sink, as in the application,
    // but not written to a terminal (whose speed is not the scan's).
    qsizetype chars = 0;
    setConsoleSink([&chars](const QString& line) { chars += line.size(); });
    std::vector<double> times;
    int downloaded = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const LibraryScanResult result = classifyDocuments(documents, dir);
        times.push_back(t.nsecsElapsed() / 1e6);
        downloaded = int(result.downloaded.size());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f\n", times[times.size() / 2]);
    std::fprintf(stderr, "scan of %d documents: %d downloaded, %lld console characters\n", count, downloaded,
                 static_cast<long long>(chars / rounds));
    return 0;
}
