// Opens a PDF in the real viewer screen and reports, as one JSON line:
//   firstPageMs     from pushing "/pdf" to page N drawn on screen (pixels in the view)
//   bookmarksMs     from pushing "/pdf" to the bookmark tree ready
//   maxStallMs      the longest the event loop went without running (UI responsiveness)
//   rssMb / peakMb  resident memory at the end and its high-water mark
// With --page-through it then visits every page in turn, waiting for each to be
// drawn, and reports the resident memory along the way (rssAt<N>Mb).
// With --hold MS it keeps the window up that long (for screenshots under Xvfb).
//
//   bench_viewer_open FILE [--page N] [--page-through] [--hold MS]

#include "core/utils/path_utils.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QTemporaryDir>
#include <QTimer>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>
#include <cstdio>
#include <random>

using namespace vl;

namespace {

double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// True when the view shows something other than its grey background and white paper.
bool pageDrawn(QPdfView* view) {
    const QImage image = view->viewport()->grab().toImage();
    const int step = std::max(1, std::min(image.width(), image.height()) / 200);
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step) {
            const QRgb c = image.pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            const bool grey = std::abs(r - 0xEE) < 3 && std::abs(g - 0xEE) < 3 && std::abs(b - 0xEE) < 3;
            const bool white = r > 250 && g > 250 && b > 250;
            if (!grey && !white) return true;
        }
    return false;
}

// An A0 sheet (2384 x 3370 pt) with heavy vector content: 120,000 stroked
// curves in many colours and widths, like a nested multi-size pattern sheet.
void writeHeavyA0(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string content;
    content.reserve(12 << 20);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 2384), y(0, 3370), d(-60, 60), c(0, 1), w(0.2, 1.5);
    auto num = [&](double v) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
        content.append(buf, r.ptr);
        content.push_back(' ');
    };
    for (int i = 0; i < 120000; ++i) {
        if (i % 500 == 0) {
            num(c(random)); num(c(random)); num(c(random));
            content += "RG ";
            num(w(random));
            content += "w\n";
        }
        const double x0 = x(random), y0 = y(random);
        num(x0); num(y0); content += "m ";
        for (int k = 0; k < 3; ++k) {
            num(x0 + d(random));
            num(y0 + d(random));
        }
        content += "c S\n";
    }
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 2384 3370] /Resources << >> >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    const std::string name = path.toStdString();
    QPDFWriter writer(pdf, name.c_str());
    writer.setCompressStreams(true);
    writer.write();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--make-heavy-a0") {
        writeHeavyA0(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_viewer_open FILE [--page N] [--page-through] [--hold MS]\n");
        return 2;
    }
    const QString file = args[1];
    int page = 1;
    int holdMs = 0;
    bool pageThrough = false;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == u"--page" && i + 1 < args.size()) page = args[++i].toInt();
        else if (args[i] == u"--hold" && i + 1 < args.size()) holdMs = args[++i].toInt();
        else if (args[i] == u"--page-through") pageThrough = true;
    }
    loadAppFonts();
    QTemporaryDir docs;
    setAppDocumentsDirectory(docs.path());

    RouteTable routes;
    registerAppRoutes(routes);
    NavigationStack stack(routes);
    stack.resize(1280, 820);
    stack.show();

    // Event-loop responsiveness: a 1 ms timer notes the longest gap between its runs.
    QElapsedTimer tick;
    qint64 maxStall = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        maxStall = std::max(maxStall, tick.restart());
    });

    // Let the empty window settle first: only the document's own work is measured.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) app.processEvents(QEventLoop::AllEvents, 5);

    QElapsedTimer clock;
    clock.start();
    tick.start();
    heartbeat.start();
    stack.pushNamed(QStringLiteral("/pdf"),
                    QVariantMap{{"documentPath", file}, {"documentId", QStringLiteral("bench")}});
    auto* viewer = qobject_cast<PdfPreviewPage*>(stack.currentPage());

    QJsonObject result{{"file", file}, {"page", page}};
    qint64 firstPage = -1, bookmarks = -1;
    QObject::connect(viewer, &PdfPreviewPage::bookmarksLoaded, [&] { bookmarks = clock.elapsed(); });

    // Wait for the viewer, go to the page, wait for it to be drawn.
    QElapsedTimer deadline;
    deadline.start();
    auto spinUntil = [&](const std::function<bool()>& done, int timeoutMs) {
        while (!done() && deadline.elapsed() < timeoutMs) app.processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    if (!spinUntil([&] { return viewer->isViewerReady() || viewer->viewerError(); }, 60000)) {
        std::fprintf(stderr, "viewer did not open the document\n");
        return 1;
    }
    if (page > 1) viewer->viewer()->pageNavigator()->jump(page - 1, {}, 0);
    QElapsedTimer poll;
    poll.start();
    spinUntil([&] {
        if (viewer->viewerError()) return true;
        if (poll.elapsed() < 4) return false;
        poll.restart();
        return pageDrawn(viewer->viewer());
    }, 120000);
    firstPage = clock.elapsed();
    if (viewer->viewerError()) {
        std::fprintf(stderr, "viewer could not open the document\n");
        return 1;
    }
    spinUntil([&] { return bookmarks >= 0; }, 120000);

    result.insert("firstPageMs", firstPage);
    result.insert("bookmarksMs", bookmarks);
    result.insert("bookmarkCount", int(viewer->bookmarks().size()));
    result.insert("pages", viewer->totalPages());
    result.insert("maxStallMs", maxStall);

    if (pageThrough) {
        QPdfPageNavigator* nav = viewer->viewer()->pageNavigator();
        const int total = viewer->totalPages();
        for (int p = 1; p <= total; ++p) {
            nav->jump(p - 1, {}, 0);
            deadline.restart();
            spinUntil([&] { return pageDrawn(viewer->viewer()); }, 20000);
            if (p == 1 || p == 50 || p == 100 || p == 200 || p == total)
                result.insert(QStringLiteral("rssAt%1Mb").arg(p), qRound(statusMb("VmRSS:")));
        }
        result.insert("pageThroughMaxStallMs", maxStall);
    }
    result.insert("rssMb", qRound(statusMb("VmRSS:")));
    result.insert("peakMb", qRound(statusMb("VmHWM:")));

    if (holdMs > 0) {
        deadline.restart();
        spinUntil([] { return false; }, holdMs);
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
