// Opens a PDF in the real viewer screen and reports, as one JSON line:
//   firstPageMs     from pushing "/pdf" to page N drawn on screen (pixels in the view)
//   bookmarksMs     from pushing "/pdf" to the bookmark tree ready
//   maxStallMs      the longest the event loop went without running (UI responsiveness)
//   rssMb / peakMb  resident memory at the end and its high-water mark
// With --page-through it then visits every page in turn, waiting for each to be
// drawn, and reports the resident memory along the way (rssAt<N>Mb).
// With --scroll-right it then scrolls one screen to the right and reports the time
// until the new screenful is sharp (scrollRightMs). With --scroll-through ZOOM it
// sets that zoom and visits the whole page screen by screen, reporting memory.
// With --search WORD it searches the whole document and reports the time until
// every match is known (searchMs, searchHits) and until every match's
// rectangles on its page are found too (searchBoxesMs).
// firstContentMs is the first paint showing any of the page; firstPageMs the
// moment every tile in view is drawn sharp.
// With --hold MS it keeps the window up that long; with --screenshot PNG it then
// saves what the display shows of the window (run it under Xvfb to look at it).
//
// With --warm it first does what the application does at start (the PDF engine
// warmed up) and opens and closes another small document (fonts and images
// loaded, as the earlier screens would have), so the figures are those of a
// customer opening a pattern rather than of the first screen of a new process.
//
// With --print-range it opens the multiple-pages print screen on page 1 instead,
// types a new range while the preview is drawn, closes the screen, and reports
// the longest stalls (typingStallMs, closeStallMs, closeWhileDrawingStallMs),
// and the UI thread's own processor time within the longest typing stall.
// --show-find WORD and --show-measure X1,Y1,X2,Y2 (page points) set the find bar
// or the measure tool up before a screenshot.
//
//   bench_viewer_open FILE [--page N] [--warm] [--page-through] [--scroll-right] [--scroll-through ZOOM]
//                     [--search WORD] [--hold MS] [--screenshot PNG] [--show-find WORD]
//                     [--show-measure X1,Y1,X2,Y2] [--trace]
//   bench_viewer_open FILE --print-range

#include "core/utils/path_utils.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/app/theme.h"
#include "ui/viewer/pdf_engine.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include "ui/components/page_view/pdf_page_view.h"
#include <QTemporaryDir>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>
#include <cstdio>
#include <random>
#include <ctime>

using namespace vl;

namespace {

qint64 threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// True when the view shows something other than its grey background and white
// paper. Reads the window's own buffer, the pixels as last painted, so polling
// costs no extra painting (a grab() would repaint the view each time).
bool pageDrawn(PdfPageView* view) {
    QWidget* window = view->window();
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    QImage grabbed;
    const QImage* image = nullptr;
    QRect area;
    if (device && device->devType() == QInternal::Image) {
        image = static_cast<const QImage*>(device);
        const qreal ratio = image->devicePixelRatio();
        const QRect logical(view->viewport()->mapTo(window, QPoint(0, 0)), view->viewport()->size());
        area = QRect((QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize())
                   .intersected(image->rect());
    } else {
        grabbed = view->viewport()->grab().toImage();
        image = &grabbed;
        area = grabbed.rect();
    }
    const int step = std::max(1, std::min(area.width(), area.height()) / 200);
    for (int y = area.top(); y <= area.bottom(); y += step)
        for (int x = area.left(); x <= area.right(); x += step) {
            const QRgb c = image->pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            const bool grey = std::abs(r - 0xEE) < 3 && std::abs(g - 0xEE) < 3 && std::abs(b - 0xEE) < 3;
            const bool white = r > 250 && g > 250 && b > 250;
            if (!grey && !white) return true;
        }
    return false;
}

// A page of width x height points with heavy vector content: `curves` stroked
// curves in many colours and widths, like a nested multi-size pattern sheet.
// `lightPages` plain pages follow it.
void writeHeavyPage(const QString& path, double width, double height, int curves, int lightPages) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string content;
    content.reserve(12 << 20);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, width), y(0, height), d(-60, 60), c(0, 1), w(0.2, 1.5);
    auto num = [&](double v) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
        content.append(buf, r.ptr);
        content.push_back(' ');
    };
    for (int i = 0; i < curves; ++i) {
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
    const std::string box = "<< /Type /Page /MediaBox [0 0 " + std::to_string(int(width)) + " " +
                            std::to_string(int(height)) + "] /Resources << >> >>";
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(box));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    for (int i = 0; i < lightPages; ++i) {
        QPDFObjectHandle light = pdf.makeIndirectObject(QPDFObjectHandle::parse(box));
        light.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 g 72 72 144 144 re f\n"));
        QPDFPageDocumentHelper(pdf).addPage(light, false);
    }
    const std::string name = path.toStdString();
    QPDFWriter writer(pdf, name.c_str());
    writer.setCompressStreams(true);
    writer.write();
}

// A one-page document with a little text, opened before the measured one with --warm.
void writeSmallDocument(const QString& path) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1"
        " /BaseFont /Helvetica >> >> >> >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "BT /F1 24 Tf 72 700 Td (Warm-up) Tj ET\n"));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    const std::string name = path.toStdString();
    QPDFWriter writer(pdf, name.c_str());
    writer.write();
}

// Watches the view's paints. Once armed (after the page was asked for), it
// looks at the window's pixels right after each paint and notes the time the
// page first shows, so the figure does not depend on how often anyone polls.
class PageWatch : public QObject {
public:
    PageWatch(PdfPageView* view, const QElapsedTimer* clock, bool trace) : _view(view), _clock(clock), _trace(trace) {
        view->viewport()->installEventFilter(this);
    }
    qint64 drawnAt = -1;
    qint64 contentAt = -1;
    void arm() {
        _armed = true;
        ++_generation;
        drawnAt = -1;
        contentAt = -1;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (_trace) std::fprintf(stderr, "%6lld ms  view painted\n", _clock->elapsed());
        // Runs as soon as this paint has reached the window's buffer.
        // Only paints made after arming count.
        if (_armed) QTimer::singleShot(0, this, [this, generation = _generation] {
            // The view's own word that the page's image is in, and the pixels to prove it is
            // painted (a slow page's "Drawing page..." note is not the page).
            if (!_armed || generation != _generation) return;
            const bool content = pageDrawn(_view);
            // "Drawing page..." on blank paper is not the page.
            if (content && contentAt < 0 && !_view->isDrawingSlowly()) contentAt = _clock->elapsed();
            if (_view->isCurrentPageShown() && content) {
                drawnAt = _clock->elapsed();
                _armed = false;
            }
        });
        return false;
    }

private:
    PdfPageView* _view;
    const QElapsedTimer* _clock;
    bool _trace;
    bool _armed = false;
    int _generation = 0;
};

struct Options {
    int page = 1;
    bool pageThrough = false;
    bool scrollRight = false;
    double scrollThroughZoom = 0;
    QString search;
    bool trace = false;
};

// For screenshots: the find bar with a word, or a measured line between two page points.
struct ShowOptions {
    QString find;
    QLineF measure; // points on the shown page
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--make-heavy-a0") {
        // An A0 sheet (2384 x 3370 pt) with 120,000 curves.
        writeHeavyPage(QString::fromLocal8Bit(argv[2]), 2384, 3370, 120000, 0);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--make-heavy-letter") {
        // A Letter page with 150,000 curves (small enough to be printed as it is
        // by the multiple-pages screen) and two light pages after it.
        writeHeavyPage(QString::fromLocal8Bit(argv[2]), 612, 792, 150000, 2);
        return 0;
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_viewer_open FILE [--page N] [--warm] [--page-through] [--hold MS] [--screenshot PNG] [--trace]\n");
        return 2;
    }
    const QString file = args[1];
    Options options;
    int holdMs = 0;
    bool warm = false;
    bool printRange = false;
    QString screenshot;
    ShowOptions show;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == u"--page" && i + 1 < args.size()) options.page = args[++i].toInt();
        else if (args[i] == u"--hold" && i + 1 < args.size()) holdMs = args[++i].toInt();
        else if (args[i] == u"--page-through") options.pageThrough = true;
        else if (args[i] == u"--scroll-right") options.scrollRight = true;
        else if (args[i] == u"--scroll-through" && i + 1 < args.size()) options.scrollThroughZoom = args[++i].toDouble();
        else if (args[i] == u"--search" && i + 1 < args.size()) options.search = args[++i];
        else if (args[i] == u"--warm") warm = true;
        else if (args[i] == u"--screenshot" && i + 1 < args.size()) screenshot = args[++i];
        else if (args[i] == u"--trace") options.trace = true;
        else if (args[i] == u"--show-find" && i + 1 < args.size()) show.find = args[++i];
        else if (args[i] == u"--show-measure" && i + 1 < args.size()) {
            const QStringList v = args[++i].split(u',');
            if (v.size() == 4) show.measure = QLineF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
        }
        else if (args[i] == u"--print-range") printRange = true;
    }
    // Fonts and the look of every widget as the application sets them at start.
    loadAppFonts();
    applyAppTheme(app);
    QTemporaryDir docs;
    setAppDocumentsDirectory(docs.path());

    RouteTable routes;
    registerAppRoutes(routes);
    NavigationStack stack(routes);
    stack.resize(1280, 820);
    stack.show();

    // Event-loop responsiveness: a 10 ms timer notes the longest gap between its
    // runs. (A faster one keeps the UI thread so busy that it slows the render
    // worker down measurably, which a real, idle window would not.)
    QElapsedTimer tick;
    qint64 maxStall = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // Also the UI thread's own processor time within the longest gap: on a busy
    // machine a gap can be the scheduler's (the thread was ready but not run);
    // work done on the UI thread shows here, waiting for the scheduler does not.
    qint64 maxBusyUs = 0, lastCpuUs = threadCpuUs();
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 gap = tick.restart(), cpu = threadCpuUs();
        if (gap >= maxStall) {
            maxStall = gap;
            maxBusyUs = cpu - lastCpuUs;
        }
        lastCpuUs = cpu;
    });
    // It also wakes the waits below at least that often.
    tick.start();
    heartbeat.start();

    QElapsedTimer deadline;
    auto spinUntil = [&](const std::function<bool()>& done, int timeoutMs) {
        deadline.restart();
        while (!done() && deadline.elapsed() < timeoutMs) app.processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    };
    auto settle = [&] {
        QElapsedTimer quiet;
        quiet.start();
        spinUntil([&] { return quiet.elapsed() >= 300; }, 1000);
    };
    deadline.start();

    // Opens FILE in the viewer and waits until PAGE is drawn and the bookmark tree is ready.
    QElapsedTimer clock;
    auto open = [&](const QString& path, const Options& o, QJsonObject& result) -> PdfPreviewPage* {
        clock.start();
        tick.restart();
        maxStall = 0;
        stack.pushNamed(QStringLiteral("/pdf"),
                        QVariantMap{{"documentPath", path}, {"documentId", QStringLiteral("bench")}});
        auto* viewer = qobject_cast<PdfPreviewPage*>(stack.currentPage());
        const qint64 screenMs = clock.elapsed();
        PageWatch watch(viewer->viewer(), &clock, o.trace);
        watch.arm();
        qint64 bookmarks = -1;
        QObject::connect(viewer, &PdfPreviewPage::bookmarksLoaded, viewer, [&] {
            bookmarks = clock.elapsed();
            if (o.trace) std::fprintf(stderr, "%6lld ms  bookmark tree ready\n", bookmarks);
        });
        if (!spinUntil([&] { return viewer->isViewerReady() || viewer->viewerError(); }, 60000) ||
            viewer->viewerError()) {
            std::fprintf(stderr, "viewer could not open the document\n");
            return nullptr;
        }
        const qint64 readyMs = clock.elapsed();
        if (o.trace) std::fprintf(stderr, "%6lld ms  document open in the viewer\n", readyMs);
        if (o.page > 1) {
            viewer->viewer()->pageNavigator()->jump(o.page - 1, {}, 0);
            watch.arm();
        }
        spinUntil([&] { return watch.drawnAt >= 0; }, 120000);
        const qint64 firstPage = watch.drawnAt;
        const qint64 firstContent = watch.contentAt;
        if (o.trace) std::fprintf(stderr, "%6lld ms  page %d drawn\n", firstPage, o.page);
        spinUntil([&] { return bookmarks >= 0; }, 120000);

        result.insert("file", path);
        result.insert("page", o.page);
        result.insert("firstPageMs", firstPage);
        result.insert("firstContentMs", firstContent);
        result.insert("screenMs", screenMs);
        result.insert("documentOpenMs", readyMs);
        result.insert("bookmarksMs", bookmarks);
        result.insert("bookmarkCount", int(viewer->bookmarks().size()));
        result.insert("pages", viewer->totalPages());
        result.insert("maxStallMs", maxStall);

        PdfPageView* view = viewer->viewer();
        if (o.scrollRight) {
            // One screen to the right, as soon as the first screenful is sharp.
            const qint64 start = clock.elapsed();
            const int maxStallBefore = int(maxStall);
            maxStall = 0;
            tick.restart();
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + view->viewport()->width());
            watch.arm();
            spinUntil([&] { return watch.drawnAt >= 0; }, 120000);
            result.insert("scrollRightMs", watch.drawnAt - start);
            result.insert("scrollStallMs", maxStall);
            maxStall = std::max<qint64>(maxStall, maxStallBefore);
        }
        if (o.scrollThroughZoom > 0) {
            view->setZoomFactor(o.scrollThroughZoom);
            QScrollBar* h = view->horizontalScrollBar();
            QScrollBar* v = view->verticalScrollBar();
            spinUntil([&] { return view->isCurrentPageShown(); }, 120000);
            int screens = 0;
            for (int y = 0;; y += v->pageStep()) {
                v->setValue(y);
                for (int x = 0;; x += h->pageStep()) {
                    h->setValue(x);
                    spinUntil([&] { return view->isCurrentPageShown(); }, 120000);
                    ++screens;
                    if (h->value() >= h->maximum()) break;
                }
                if (v->value() >= v->maximum()) break;
            }
            result.insert("screens", screens);
            result.insert("tileCacheMb", qRound(view->cachedTileBytes() / 1048576.0));
        }
        if (!o.search.isEmpty()) {
            spinUntil([&] { return !view->isBusy(); }, 120000);
            qint64 counted = -1, finished = -1;
            const qint64 start = clock.elapsed();
            QObject::connect(view, &PdfPageView::searchCounted, view, [&] { counted = clock.elapsed() - start; });
            QObject::connect(view, &PdfPageView::searchFinished, view, [&] { finished = clock.elapsed() - start; });
            tick.restart();
            maxStall = 0;
            view->startSearch(o.search);
            spinUntil([&] { return finished >= 0; }, 300000);
            // Every match known (the count final, the page in view highlighted) ...
            result.insert("searchMs", counted);
            // ... and every match's rectangles found.
            result.insert("searchBoxesMs", finished);
            result.insert("searchHits", int(view->searchHits().size()));
            result.insert("searchStallMs", maxStall);
        }
        if (o.pageThrough) {
            QPdfPageNavigator* nav = viewer->viewer()->pageNavigator();
            const int total = viewer->totalPages();
            double highest = 0;
            const qint64 start = clock.elapsed();
            for (int p = 1; p <= total; ++p) {
                nav->jump(p - 1, {}, 0);
                watch.arm();
                spinUntil([&] { return watch.drawnAt >= 0; }, 20000);
                const double rss = statusMb("VmRSS:");
                if (p >= 50) highest = std::max(highest, rss);
                if (p == 1 || p == 50 || p == 100 || p == 200 || p == total)
                    result.insert(QStringLiteral("rssAt%1Mb").arg(p), qRound(rss));
            }
            // The most resident memory seen on any page from the 50th on, and the time per page.
            result.insert("rssMaxFrom50Mb", qRound(highest));
            result.insert("msPerPage", double(clock.elapsed() - start) / std::max(total, 1));
        }
        return viewer;
    };

    if (printRange) {
        // The multiple-pages screen on page 1 of FILE: the preview of page 1 is
        // being drawn when "3" is typed into To; then the screen is closed.
        warmUpPdfEngine();
        settle();
        QJsonObject result;
        clock.start();
        auto* screen = new PrintPreviewMultiplePage(file, QStringLiteral("bench"), 1);
        stack.push(screen);
        if (!spinUntil([&] { return screen->previewView() != nullptr; }, 60000)) {
            std::fprintf(stderr, "no preview was made\n");
            return 1;
        }
        result.insert("firstPreviewMadeMs", clock.elapsed());
        settle();
        auto* to = screen->findChild<QLineEdit*>(QStringLiteral("toField"));
        to->setFocus();
        to->selectAll();
        tick.restart();
        maxStall = 0;
        maxBusyUs = 0;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
        QApplication::sendEvent(to, &press);
        QApplication::sendEvent(to, &release);
        const qint64 keyMs = clock.elapsed();
        // Until the new preview's first page shows its first (coarse) picture...
        const bool pictured = spinUntil(
            [&] {
                PdfPageView* view = screen->previewView();
                return screen->state().toPage == 3 && !screen->state().isGeneratingPreview && view &&
                       view->hasPagePicture(0);
            },
            180000);
        result.insert("firstPictureMs", pictured ? clock.elapsed() : -1);
        // ...and until it is on screen sharp.
        const bool drawn = spinUntil(
            [&] {
                PdfPageView* view = screen->previewView();
                return screen->state().toPage == 3 && !screen->state().isGeneratingPreview && view &&
                       view->isCurrentPageShown();
            },
            180000);
        result.insert("keystrokeMs", keyMs);
        result.insert("newPreviewMs", drawn ? clock.elapsed() : -1);
        result.insert("typingStallMs", maxStall);
        result.insert("typingStallUiCpuMs", maxBusyUs / 1000.0);
        if (!screenshot.isEmpty()) stack.grab().save(screenshot);
        // Closing while nothing is being drawn, and again while the heavy page is.
        tick.restart();
        maxStall = 0;
        clock.start();
        stack.pop();
        settle();
        result.insert("closeStallMs", maxStall);
        auto* again = new PrintPreviewMultiplePage(file, QStringLiteral("bench"), 1);
        stack.push(again);
        spinUntil([&] { return again->previewView() != nullptr; }, 60000);
        tick.restart();
        maxStall = 0;
        stack.pop();
        settle();
        result.insert("closeWhileDrawingStallMs", maxStall);
        result.insert("peakMb", qRound(statusMb("VmHWM:")));
        std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        return 0;
    }

    // Let the empty window settle first: only the document's own work is measured.
    if (warm) warmUpPdfEngine(); // as the application does at start
    settle();
    if (warm) {
        const QString small = docs.filePath(QStringLiteral("warm-up.pdf"));
        writeSmallDocument(small);
        QJsonObject ignored;
        if (!open(small, Options{}, ignored)) return 1;
        stack.pop();
        settle();
    }
    QJsonObject result;
    PdfPreviewPage* viewer = open(file, options, result);
    if (!viewer) return 1;
    result.insert("warm", warm);
    result.insert("rssMb", qRound(statusMb("VmRSS:")));
    result.insert("peakMb", qRound(statusMb("VmHWM:")));

    if (!show.find.isEmpty()) {
        viewer->openFind();
        auto* field = viewer->findChild<QLineEdit*>(QStringLiteral("findField"));
        field->setText(show.find);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &enter);
        spinUntil([&] { return !viewer->viewer()->isSearching(); }, 120000);
    }
    if (!show.measure.isNull()) {
        viewer->setMeasuring(true);
        PdfPageView* view = viewer->viewer();
        for (const QPointF page : {show.measure.p1(), show.measure.p2()}) {
            const QPointF at = view->pageToViewport(page);
            QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &release);
        }
    }
    if (holdMs > 0 || !screenshot.isEmpty()) {
        QElapsedTimer hold;
        hold.start();
        const int wait = std::max(holdMs, 500); // lets the bookmark list finish scrolling
        spinUntil([&] { return hold.elapsed() >= wait; }, wait + 1000);
    }
    // What the display server shows (under Xvfb, a real screenshot of the window).
    if (!screenshot.isEmpty() && !QGuiApplication::primaryScreen()->grabWindow(stack.winId()).save(screenshot)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(screenshot));
        return 1;
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
