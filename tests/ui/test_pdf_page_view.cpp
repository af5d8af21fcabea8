// One file for the page view on its own: its cases share one PDF writer, one
// view set-up and the pixel probes, and read as the view's behaviour.
// The page view on its own: the page drawn where and as large as the zoom
// says (one point of the page is 1/72 inch on screen), quarter-turned pages,
// and a page that takes seconds to draw leaving the window free to resize,
// zoom and change page, with only the newest wish drawn after it. Large pages
// are drawn in tiles, only where the view shows them, kept within a memory
// limit and reused when scrolling back; fit modes, panning and arrow keys;
// search matches and where they lie on upright, turned and cropped pages;
// the render session opening the engine's document afresh as pages go by.
// Kept as one file over 600 lines: every case builds its pages with the same
// writers above and drives the same view.
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/components/page_view/paper_white.h"
#include "ui/components/page_view/render_session.h"
#include "support/pdf_fixtures.h"

#include <QApplication>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPromise>
#include <QPdfPageNavigator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QPainter>
#include <QThreadPool>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>
#include <sys/resource.h>
#include <optional>
#include <random>

using namespace vl;

namespace {

// A page with a black rectangle; `curves` adds that many stroked curves, in
// light grey, to make the page slow to draw.
struct TestPage {
    double width = 612, height = 792;
    int rotate = 0;
    QRectF black; // in points, from the bottom-left corner
    int curves = 0;
};

void writePdf(const QString& path, const QList<TestPage>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    for (const TestPage& p : pages) {
        std::string content;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> x(0, p.width), y(0, p.height), d(-40, 40);
        auto num = [&](double v) {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
            content.append(buf, r.ptr);
            content.push_back(' ');
        };
        if (p.curves > 0) content += "0.85 G 0.5 w\n";
        for (int i = 0; i < p.curves; ++i) {
            const double x0 = x(random), y0 = y(random);
            num(x0), num(y0), content += "m ";
            for (int k = 0; k < 3; ++k)
                num(x0 + d(random)), num(y0 + d(random));
            content += "c S\n";
        }
        if (!p.black.isEmpty()) {
            content += "0 g ";
            num(p.black.x()), num(p.black.y()), num(p.black.width()), num(p.black.height());
            content += "re f\n";
        }
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(p.width) + " " + std::to_string(p.height) +
            "] /Resources << >> /Rotate " + std::to_string(p.rotate) + " >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        QPDFPageDocumentHelper(pdf).addPage(page, false);
    }
    const std::string name = path.toStdString();
    QPDFWriter writer(pdf, name.c_str());
    writer.write();
}

// Pages with the same lines of text in a standard font; each page's boxes and
// turn differ.
struct TextPage {
    QRectF media{0, 0, 612, 792}; // from the bottom-left corner, as in the file
    std::optional<QRectF> crop;
    int rotate = 0;
};

void writeTextPdf(const QString& path, const QList<TextPage>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    const std::string content = "BT /F1 14 Tf 72 700 Td (Stitch the seam) Tj ET\n"
                                "BT /F1 11 Tf 72 660 Td (Press the SEAM open, then stitch it again) Tj ET\n"
                                "BT /F1 9 Tf 300 400 Td (Stitching line) Tj ET\n";
    auto box = [](const QRectF& r) {
        return "[" + std::to_string(r.left()) + " " + std::to_string(r.top()) + " " + std::to_string(r.right()) +
               " " + std::to_string(r.bottom()) + "]";
    };
    for (const TextPage& p : pages) {
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox " + box(p.media) + (p.crop ? " /CropBox " + box(*p.crop) : std::string()) +
            " /Rotate " + std::to_string(p.rotate) +
            " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        QPDFPageDocumentHelper(pdf).addPage(page, false);
    }
    const std::string name = path.toStdString();
    QPDFWriter writer(pdf, name.c_str());
    writer.write();
}

// Where the engine itself puts the matches of `text` on an upright page whose
// boxes start at 0, 0 (there its boxes are right), in page order.
QList<QRectF> engineMatches(const QString& path, int page, const QString& text) {
    QPdfDocument document;
    document.load(path);
    QList<QRectF> found;
    const QString all = document.getAllText(page).text();
    for (qsizetype at = all.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
         at = all.indexOf(text, at + text.size(), Qt::CaseInsensitive)) {
        QRectF box;
        for (const QPolygonF& polygon : document.getSelectionAtIndex(page, int(at), int(text.size())).bounds())
            box |= polygon.boundingRect();
        found.append(box);
    }
    return found;
}

// The same highlight: nearly the same place and size (the two text readers
// measure glyphs a little differently: up to a point or two at these sizes).
bool sameHighlight(const QRectF& a, const QRectF& b) {
    const QRectF common = a & b;
    const qreal overlap = common.width() * common.height() /
                          (a.width() * a.height() + b.width() * b.height() - common.width() * common.height());
    return QLineF(a.center(), b.center()).length() <= 2.5 && overlap >= 0.6;
}

// Bounding box of the dark pixels of the view, in viewport coordinates.
QRect darkArea(PdfPageView& view) {
    const QImage image = view.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 60) box |= QRect(x, y, 1, 1);
    return QRect((QPointF(box.topLeft()) / ratio).toPoint(), (QSizeF(box.size()) / ratio).toSize());
}

qreal pixelsPerPoint() {
    return QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
}

// Shows `view` and opens `path` in it; true once the document is read.
bool showAndOpen(PdfPageView& view, const QString& path) {
    view.show();
    QSignalSpy ready(&view, &PdfPageView::documentReady);
    view.open(path);
    return QTest::qWaitFor([&ready] { return ready.size() == 1; });
}

} // namespace

class TestPdfPageView : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    QString file(const QString& name) const { return _dir.filePath(name); }

private slots:
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // The black rectangle lands where the page's geometry and the zoom put it.
    void trueScale_data() {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSizeF>("pageOnScreen"); // in points: the page as it is shown
        QTest::addColumn<QRectF>("expected");     // in points, from the top-left of the shown page
        // The rectangle: 72 pt in from the left, 144 pt up from the bottom, 1 in x 2 in.
        QTest::newRow("upright, 100 %")
            << 0 << 1.0 << QSizeF(612, 792) << QRectF(72, 792 - 144 - 144, 72, 144);
        QTest::newRow("upright, 200 %")
            << 0 << 2.0 << QSizeF(612, 792) << QRectF(72, 792 - 144 - 144, 72, 144);
        QTest::newRow("upright, 50 %")
            << 0 << 0.5 << QSizeF(612, 792) << QRectF(72, 792 - 144 - 144, 72, 144);
        // Turned a quarter clockwise: the page's bottom edge becomes its left edge.
        QTest::newRow("turned 90") << 90 << 1.0 << QSizeF(792, 612) << QRectF(144, 72, 144, 72);
    }
    void trueScale() {
        QFETCH(int, rotate);
        QFETCH(double, zoom);
        QFETCH(QSizeF, pageOnScreen);
        QFETCH(QRectF, expected);
        const QString path = file(QStringLiteral("scale-%1.pdf").arg(rotate));
        writePdf(path, {TestPage{612, 792, rotate, QRectF(72, 144, 72, 144), 0}});

        PdfPageView view;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(1400, 1000);
        view.setZoomFactor(zoom);
        view.show();
        QSignalSpy ready(&view, &PdfPageView::documentReady);
        view.open(path);
        QTRY_COMPARE(ready.size(), 1);
        QCOMPARE(ready[0][0].toInt(), 1); // the page count
        QTRY_VERIFY(view.isCurrentPageShown());
        QTRY_VERIFY(!view.isBusy());

        const qreal scale = pixelsPerPoint() * zoom;
        QCOMPARE(view.pageRect().size(), (pageOnScreen * scale).toSize());
        // Scrolled down where the page is taller than the view; the page moves with it.
        view.verticalScrollBar()->setValue(800);
        const QRect page = view.pageRect();
        QCOMPARE(page.top(), PdfPageView::kMargin - view.verticalScrollBar()->value());
        const QRect found = darkArea(view);
        const QRectF want(page.x() + expected.x() * scale, page.y() + expected.y() * scale,
                          expected.width() * scale, expected.height() * scale);
        QVERIFY2(std::abs(found.left() - want.left()) <= 1 && std::abs(found.top() - want.top()) <= 1 &&
                     std::abs(found.width() - want.width()) <= 2 &&
                     std::abs(found.height() - want.height()) <= 2,
                 qPrintable(QStringLiteral("found %1,%2 %3x%4, wanted %5,%6 %7x%8")
                                .arg(found.x())
                                .arg(found.y())
                                .arg(found.width())
                                .arg(found.height())
                                .arg(want.x())
                                .arg(want.y())
                                .arg(want.width())
                                .arg(want.height())));
    }

    // While the first page takes seconds to draw, the window is never held up:
    // resizing, zooming and paging all return at once, the page says it is
    // being drawn, and afterwards only the newest page asked for is drawn.
    void slowPageLeavesWindowFree() {
        const QString path = file(QStringLiteral("slow.pdf"));
        writePdf(path, {TestPage{612, 792, 0, QRectF(72, 144, 72, 144), 60000}, TestPage{612, 792, 0, {}, 0},
                        TestPage{612, 792, 0, {}, 0}, TestPage{612, 792, 0, QRectF(300, 300, 50, 50), 0}});
        PdfPageView view;
        view.resize(900, 700);
        view.show();
        QSignalSpy ready(&view, &PdfPageView::documentReady);
        QSignalSpy rendered(&view, &PdfPageView::pageRendered);
        view.open(path);
        QTRY_COMPARE(ready.size(), 1);
        QVERIFY(view.isBusy());

        // Every one of these would wait for the drawing if the window asked the engine anything.
        for (int i = 0; i < 5; ++i) {
            view.resize(900 + 40 * i, 700 - 20 * i);
            QApplication::processEvents();
        }
        view.setZoomFactor(1.5);
        QTRY_VERIFY(view.isDrawingSlowly());
        view.pageNavigator()->jump(1, {}, 0);
        view.pageNavigator()->jump(2, {}, 0);
        view.pageNavigator()->jump(3, {}, 0);
        QApplication::processEvents();
        QVERIFY2(view.isBusy() && rendered.isEmpty(),
                 "the first page finished drawing before the window was done");

        QTRY_VERIFY_WITH_TIMEOUT(view.isCurrentPageShown(), 60000);
        QTRY_VERIFY(!view.isBusy());
        QList<int> pages;
        for (const QList<QVariant>& call : rendered)
            pages.append(call[0].toInt());
        // The first page (already under way) and then only page 4, at the new zoom; pages 2 and 3 never.
        QCOMPARE(pages, (QList<int>{0, 3}));
        QVERIFY(!view.isDrawingSlowly());
        const qreal scale = pixelsPerPoint() * 1.5;
        QCOMPARE(view.pageRect().size(), (QSizeF(612, 792) * scale).toSize());
    }

    // The view can go while its page is still being drawn: it returns at once and nothing follows.
    void closedWhileDrawing() {
        const QString path = file(QStringLiteral("slow-close.pdf"));
        writePdf(path, {TestPage{612, 792, 0, {}, 40000}});
        auto view = std::make_unique<PdfPageView>();
        view->show();
        QSignalSpy ready(view.get(), &PdfPageView::documentReady);
        view->open(path);
        QTRY_COMPARE(ready.size(), 1);
        QVERIFY(view->isBusy());
        view.reset();
        QVERIFY2(QThreadPool::globalInstance()->activeThreadCount() > 0,
                 "the view waited for the drawing to end");
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    }

    // A sheet far larger than the view: one engine call draws the screenful in
    // view, and nothing more; a screenful elsewhere is drawn where it belongs;
    // coming back shows the kept tiles without drawing again.
    void drawsWhatIsInViewAndReusesIt() {
        const QString path = file(QStringLiteral("a0.pdf"));
        // A0, with a black 2 in x 1 in rectangle near the bottom-right corner.
        writePdf(path, {TestPage{2384, 3370, 0, QRectF(2000, 100, 144, 72), 0}});
        PdfPageView view;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(900, 700);
        view.setZoomFactor(2.0);
        QVERIFY(showAndOpen(view, path));
        QTRY_VERIFY(view.isCurrentPageShown());
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(view.renderCalls(), 1);
        const qreal ratio = view.devicePixelRatioF();
        const QSizeF viewDevice = QSizeF(view.viewport()->size()) * ratio;
        // The tiles cover the view and little more: nowhere near the 57-megapixel page.
        const qint64 tilePixels = view.cachedTileBytes() / 4;
        QVERIFY2(tilePixels <= qint64((viewDevice.width() + PdfPageView::kTileSize) *
                                      (viewDevice.height() + PdfPageView::kTileSize)),
                 qPrintable(QString::number(tilePixels)));
        QVERIFY(darkArea(view).isEmpty());

        // To the rectangle, in the bottom-right corner of the sheet.
        const QRectF mark(2000, 3370 - 100 - 72, 144, 72); // from the top-left, in points
        view.ensureVisible(mark);
        QVERIFY(!view.isCurrentPageShown());
        QTRY_VERIFY(view.isCurrentPageShown());
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(view.renderCalls(), 2);
        const QRect found = darkArea(view);
        const QRectF want(view.pageToViewport(mark.topLeft()), view.pageToViewport(mark.bottomRight()));
        QVERIFY2(std::abs(found.left() - want.left()) <= 1 && std::abs(found.top() - want.top()) <= 1 &&
                     std::abs(found.width() - want.width()) <= 2 && std::abs(found.height() - want.height()) <= 2,
                 qPrintable(QStringLiteral("found %1,%2 %3x%4, wanted %5,%6 %7x%8")
                                .arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())
                                .arg(want.x()).arg(want.y()).arg(want.width()).arg(want.height())));

        // Back to the top-left: shown at once from the kept tiles.
        view.horizontalScrollBar()->setValue(0);
        view.verticalScrollBar()->setValue(0);
        QVERIFY(view.isCurrentPageShown());
        QApplication::processEvents();
        QVERIFY(!view.isBusy());
        QCOMPARE(view.renderCalls(), 2);
    }

    // The engine keeps what it read of every page until its document closes:
    // after so many different pages the session opens the document afresh, and
    // every page still draws as before. Pages drawn again do not count. When the
    // file can no longer be opened, the session keeps drawing with what it has.
    void sessionOpensTheDocumentAfresh_data() {
        QTest::addColumn<bool>("fileRemoved");
        QTest::newRow("file in place") << false;
        QTest::newRow("file removed") << true;
    }
    void sessionOpensTheDocumentAfresh() {
        QFETCH(bool, fileRemoved);
        const int share = PdfRenderSession::kPagesPerDocument;
        // Page i has its black square i * 10 points further right.
        QList<TestPage> pages;
        for (int i = 0; i <= share; ++i) pages.append(TestPage{300, 200, 0, QRectF(10 + 10 * i, 80, 20, 20), 0});
        const QString path = file(QStringLiteral("afresh-%1.pdf").arg(fileRemoved));
        writePdf(path, pages);
        auto session = std::make_shared<PdfRenderSession>();
        session->path = path;
        QPromise<OpenResult> opening;
        opening.start();
        openDocument(opening, session, path, 0, 1.0, QSize(300, 200));
        QVERIFY(session->document);
        if (fileRemoved) QVERIFY(QFile::remove(path));

        auto drawsItsSquare = [&](int page) {
            const DrawnTiles drawn = drawRegion(*session, page, 1.0, QRect(0, 0, 300, 200), QSize(), -1);
            if (drawn.tiles.size() != 1) return false;
            const QImage& image = drawn.tiles.first().image;
            // Page points from the bottom-left; image pixels from the top-left.
            const int x = 20 + 10 * page, y = 200 - 90;
            return image.pixelColor(x, y) == QColor(Qt::black) && image.pixelColor(x - 15, y) == QColor(Qt::white) &&
                   image.pixelColor(x + 15, y) == QColor(Qt::white);
        };
        const QPdfDocument* first = session->document.get();
        for (int page = 0; page < share; ++page) QVERIFY2(drawsItsSquare(page), qPrintable(QString::number(page)));
        for (int page = 0; page < share; ++page) QVERIFY(drawsItsSquare(page));
        QCOMPARE(session->document.get(), first);
        QVERIFY(drawsItsSquare(share));
        QCOMPARE(session->document.get() != first, !fileRemoved);
        for (int page = 0; page <= share; ++page) QVERIFY2(drawsItsSquare(page), qPrintable(QString::number(page)));
    }

    // Scrolling down a long sheet keeps the tiles within the limit, the
    // screenful in view always whole; the oldest go first.
    void tileCacheStaysWithinItsLimit() {
        const QString path = file(QStringLiteral("a0-bound.pdf"));
        writePdf(path, {TestPage{2384, 3370, 0, QRectF(72, 72, 72, 72), 0}});
        PdfPageView view;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(900, 700);
        view.setZoomFactor(2.0);
        const qint64 limit = 14LL * 1024 * 1024;
        view.setTileCacheLimit(limit);
        QVERIFY(showAndOpen(view, path));
        QTRY_VERIFY(view.isCurrentPageShown());
        for (int screen = 1; screen <= 6; ++screen) {
            view.verticalScrollBar()->setValue(screen * view.viewport()->height());
            QTRY_VERIFY(view.isCurrentPageShown());
            QTRY_VERIFY(!view.isBusy());
            QVERIFY2(view.cachedTileBytes() <= limit, qPrintable(QString::number(view.cachedTileBytes())));
        }
        const int calls = view.renderCalls();
        view.verticalScrollBar()->setValue(0);
        QVERIFY2(!view.isCurrentPageShown(), "the first screenful was kept beyond the limit");
        QTRY_VERIFY(view.isCurrentPageShown());
        QCOMPARE(view.renderCalls(), calls + 1);
    }

    // Zooms asked for while a slow page is being drawn are dropped, all but
    // the last: only the drawing under way and the newest zoom reach the engine.
    void obsoleteZoomsAreNeverDrawn() {
        const QString path = file(QStringLiteral("slow-zoom.pdf"));
        writePdf(path, {TestPage{612, 792, 0, QRectF(72, 144, 72, 144), 60000}});
        PdfPageView view;
        view.resize(900, 700);
        QVERIFY(showAndOpen(view, path));
        QVERIFY(view.isBusy());
        for (qreal zoom : {1.25, 1.5, 0.75, 2.0}) {
            view.setZoomFactor(zoom);
            QApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(view.isCurrentPageShown(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isBusy(), 60000);
        QCOMPARE(view.renderCalls(), 2);
    }

    // Fit width fills the view's width (a vertical scroll bar allowed for when
    // the page is then taller than the view), fit page shows the whole page;
    // both follow the view's size and the page.
    void fitModes_data() {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<int>("mode");
        QTest::newRow("letter, width") << QSizeF(612, 792) << 0 << int(PdfPageView::FitMode::Width);
        QTest::newRow("letter, page") << QSizeF(612, 792) << 0 << int(PdfPageView::FitMode::Page);
        QTest::newRow("turned letter, page") << QSizeF(612, 792) << 90 << int(PdfPageView::FitMode::Page);
        QTest::newRow("A0, page") << QSizeF(2384, 3370) << 0 << int(PdfPageView::FitMode::Page);
        QTest::newRow("banner, width") << QSizeF(2000, 300) << 0 << int(PdfPageView::FitMode::Width);
    }
    void fitModes() {
        QFETCH(QSizeF, points);
        QFETCH(int, rotate);
        QFETCH(int, mode);
        const QString path = file(QStringLiteral("fit-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
        writePdf(path, {TestPage{points.width(), points.height(), rotate, {}, 0}});
        PdfPageView view;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(900, 700);
        QVERIFY(showAndOpen(view, path));
        view.setFitMode(PdfPageView::FitMode(mode));
        for (const QSize size : {QSize(900, 700), QSize(1300, 500)}) {
            view.resize(size);
            QApplication::processEvents();
            const QRect page = view.pageRect();
            const QSize area = view.viewport()->size() - QSize(2, 2) * PdfPageView::kMargin;
            const QString shown = QStringLiteral("page %1x%2 in %3x%4")
                                      .arg(page.width()).arg(page.height()).arg(area.width()).arg(area.height());
            QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
            if (mode == int(PdfPageView::FitMode::Width)) {
                QVERIFY2(std::abs(page.width() - area.width()) <= 2, qPrintable(shown));
            } else {
                QCOMPARE(view.verticalScrollBar()->maximum(), 0);
                QVERIFY2(page.width() <= area.width() && page.height() <= area.height(), qPrintable(shown));
                QVERIFY2(area.width() - page.width() <= 2 || area.height() - page.height() <= 2, qPrintable(shown));
            }
        }
        view.setFitMode(PdfPageView::FitMode::None);
        const qreal kept = view.zoomFactor();
        view.resize(700, 600);
        QApplication::processEvents();
        QCOMPARE(view.zoomFactor(), kept);
    }

    // Dragging moves the page with the mouse; the arrow keys scroll.
    void panAndArrowKeys() {
        const QString path = file(QStringLiteral("pan.pdf"));
        writePdf(path, {TestPage{2384, 3370, 0, {}, 0}});
        PdfPageView view;
        view.resize(900, 700);
        QVERIFY(showAndOpen(view, path));
        view.horizontalScrollBar()->setValue(500);
        view.verticalScrollBar()->setValue(500);
        QWidget* port = view.viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(400, 300));
        QTest::mouseMove(port, QPoint(300, 350));
        QTest::mouseMove(port, QPoint(250, 420));
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(250, 420));
        QCOMPARE(view.horizontalScrollBar()->value(), 650);
        QCOMPARE(view.verticalScrollBar()->value(), 380);

        view.setFocus();
        const int step = view.verticalScrollBar()->singleStep();
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.verticalScrollBar()->value(), 380 + step);
        QTest::keyClick(&view, Qt::Key_Left);
        QCOMPARE(view.horizontalScrollBar()->value(), 650 - step);

        // While another tool has the mouse, dragging does not pan.
        view.setPanEnabled(false);
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(400, 300));
        QTest::mouseMove(port, QPoint(300, 200));
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(view.horizontalScrollBar()->value(), 650 - step);
    }

    // Another file in the same view (the pattern made again with other layers):
    // its page replaces the old one at the same page and zoom, even when the
    // old document is still busy drawing a slow page.
    void anotherDocumentReplacesTheFirst() {
        const QString first = file(QStringLiteral("swap-a.pdf")), second = file(QStringLiteral("swap-b.pdf"));
        const QString slow = file(QStringLiteral("swap-slow.pdf"));
        writePdf(first, {TestPage{}, TestPage{612, 792, 0, QRectF(72, 144, 72, 144), 0}, TestPage{}});
        writePdf(second, {TestPage{}, TestPage{612, 792, 0, QRectF(300, 500, 100, 50), 0}, TestPage{}});
        writePdf(slow, {TestPage{}, TestPage{612, 792, 0, {}, 60000}, TestPage{}});
        PdfPageView view;
        view.setFrameShape(QFrame::NoFrame);
        view.resize(1000, 1200);
        view.setZoomFactor(1.25);
        view.show();
        QSignalSpy ready(&view, &PdfPageView::documentReady);
        auto markAt = [&](const QRectF& mark) { // mark: points from the bottom-left corner
            const QRectF shown(mark.x(), 792 - mark.bottom(), mark.width(), mark.height());
            const QRectF want(view.pageToViewport(shown.topLeft()), view.pageToViewport(shown.bottomRight()));
            const QRect found = darkArea(view);
            return std::abs(found.left() - want.left()) <= 1 && std::abs(found.top() - want.top()) <= 1 &&
                   std::abs(found.width() - want.width()) <= 2 && std::abs(found.height() - want.height()) <= 2;
        };
        view.open(first);
        QTRY_COMPARE(ready.size(), 1);
        view.pageNavigator()->jump(1, {}, 0);
        QTRY_VERIFY(view.isCurrentPageShown());
        QVERIFY(markAt(QRectF(72, 144, 72, 144)));

        view.open(slow);
        QTRY_COMPARE(ready.size(), 2);
        QTRY_VERIFY(view.isDrawingSlowly());
        // The engine finishes the slow drawing before it opens anything else.
        view.open(second);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 3, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(view.isCurrentPageShown(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isBusy(), 60000);
        QCOMPARE(view.pageNavigator()->currentPage(), 1);
        QCOMPARE(view.zoomFactor(), 1.25);
        QVERIFY(markAt(QRectF(300, 500, 100, 50)));
    }

    // Search finds the same matches on every page, and each highlight lies
    // where its text is shown: on the upright page where (and in the order) the
    // engine's own boxes put it, on turned pages and pages whose crop box does
    // not start at 0, 0 where that text is turned and moved to. The page in
    // view has its highlights as soon as the matches are known.
    void searchHighlightsWhereTheTextIs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("perPage");
        QTest::newRow("a word, three times a page, any case") << "stitch" << 3;
        QTest::newRow("across words") << "press the seam" << 1;
        QTest::newRow("inside a word") << "itchin" << 1;
        QTest::newRow("no match") << "zebra" << 0;
    }
    void searchHighlightsWhereTheTextIs() {
        QFETCH(QString, text);
        QFETCH(int, perPage);
        const QString path = file(QStringLiteral("text-pages.pdf"));
        const QList<TextPage> pages{
            TextPage{},
            TextPage{{0, 0, 612, 792}, std::nullopt, 90},
            TextPage{{0, 0, 612, 792}, std::nullopt, 180},
            TextPage{{0, 0, 612, 792}, std::nullopt, 270},
            TextPage{{0, 0, 900, 1100}, QRectF(54, 72, 612, 792), 0},
            TextPage{{-100, -100, 712, 892}, QRectF(-50, -50, 612, 792), 90},
        };
        writeTextPdf(path, pages);
        // The upright page: the engine's own boxes, in points from its top-left corner.
        const QList<QRectF> upright = engineMatches(path, 0, text);
        QCOMPARE(upright.size(), perPage);
        // The same text on another page, as it is shown there.
        auto shownOn = [&](const TextPage& page, QRectF r) {
            const QRectF visible = page.crop.value_or(page.media);
            // From the upright page (612 x 792 from 0, 0) to this page's visible box, then turned.
            r.translate(-visible.left(), -(792 - visible.bottom()));
            const qreal w = visible.width(), h = visible.height();
            switch (page.rotate) {
            case 90: return QRectF(h - r.bottom(), r.left(), r.height(), r.width());
            case 180: return QRectF(w - r.right(), h - r.bottom(), r.width(), r.height());
            case 270: return QRectF(r.top(), w - r.right(), r.height(), r.width());
            default: return r;
            }
        };

        PdfPageView view;
        view.resize(800, 600);
        QVERIFY(showAndOpen(view, path));
        view.pageNavigator()->jump(3, {}, 0);
        QSignalSpy counted(&view, &PdfPageView::searchCounted);
        QSignalSpy finished(&view, &PdfPageView::searchFinished);
        bool shownPageHighlightedWhenCounted = true;
        connect(&view, &PdfPageView::searchCounted, this, [&] {
            for (const PdfSearchHit& hit : view.searchHits())
                if (hit.page == 3 && hit.rects.isEmpty()) shownPageHighlightedWhenCounted = false;
        });
        view.startSearch(text);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(counted.size(), 1);
        QVERIFY(!view.isSearching());
        QVERIFY(shownPageHighlightedWhenCounted);
        const QList<PdfSearchHit>& hits = view.searchHits();
        QCOMPARE(hits.size(), perPage * pages.size());
        for (int page = 0; page < pages.size(); ++page) {
            // This page's hits, each on one of the places its text is shown; on the
            // upright page in the engine's order (top to bottom), on turned pages in
            // the order the turned lines read.
            QList<QRectF> places;
            for (const QRectF& r : upright) places.append(shownOn(pages[page], r));
            for (int i = page * perPage; i < (page + 1) * perPage; ++i) {
                QCOMPARE(hits[i].page, page);
                QCOMPARE(hits[i].rects.size(), 1);
                const QRectF found = hits[i].rects.first();
                const auto place = std::find_if(places.begin(), places.end(),
                                                [&](const QRectF& want) { return sameHighlight(found, want); });
                QVERIFY2(place != places.end(),
                         qPrintable(QStringLiteral("page %1, match %2 at %3,%4 %5x%6: no such text there")
                                        .arg(page + 1).arg(i - page * perPage + 1)
                                        .arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())));
                if (page == 0) QCOMPARE(place - places.begin(), 0); // the next in the engine's order
                places.erase(place);
            }
        }
    }

    void unreadableFile() {
        const QString path = file(QStringLiteral("junk.pdf"));
        QFile junk(path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("%PDF-1.7\nnot a document\n");
        junk.close();
        PdfPageView view;
        view.show();
        QSignalSpy failed(&view, &PdfPageView::documentFailed);
        view.open(path);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!view.isReady());
        QVERIFY(!view.isBusy());
        QCOMPARE(view.pageCount(), 0);
    }

    // A small file whose page unpacks past the bound: the page is refused with
    // the message shown on it, the next page is drawn, and the application's
    // memory never holds the unpacked content.
    void contentPastTheUnpackingBoundIsRefused() {
        const QString path = file(QStringLiteral("inflating.pdf"));
        test::writeInflatingPdf(path, 300LL * 1024 * 1024);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        PdfPageView view;
        view.resize(800, 600);
        view.show();
        view.open(path);
        QTRY_COMPARE_WITH_TIMEOUT(view.refusal(0),
                                  QStringLiteral("This page's content unpacks to more than 256 MB, too much to read safely"),
                                  60000);
        QTRY_VERIFY(!view.isBusy());
        QVERIFY(!view.isCurrentPageShown());
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 128 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 kB").arg(after.ru_maxrss - before.ru_maxrss)));
        // An ordinary page is drawn as before.
        const QString plain = file(QStringLiteral("plain-after-refusal.pdf"));
        test::writeMarksPdf(plain, 612, 792, {QRectF(100, 100, 72, 72)});
        QSignalSpy rendered(&view, &PdfPageView::pageRendered);
        view.open(plain);
        QVERIFY(rendered.wait(30000));
        QCOMPARE(view.refusal(0), QString());
    }

    // The engine's drawing laid on white gives the pixels the painter gives, in
    // runs of empty paper, solid ink and edges, at any width and offset (the
    // fast path takes four pixels at a time).
    void layOnWhiteGivesThePaintersPixels_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("part");
        QTest::addColumn<int>("pattern");
        QTest::newRow("whole, mixed") << 64 << 16 << QRect(0, 0, 64, 16) << 0;
        QTest::newRow("odd width, mixed") << 37 << 5 << QRect(0, 0, 37, 5) << 0;
        QTest::newRow("part off the origin") << 50 << 40 << QRect(3, 7, 29, 21) << 0;
        QTest::newRow("mostly paper, some ink") << 101 << 9 << QRect(1, 1, 99, 7) << 1;
        QTest::newRow("every alpha value") << 256 << 3 << QRect(0, 0, 256, 3) << 2;
        QTest::newRow("narrower than four") << 3 << 4 << QRect(0, 0, 3, 4) << 0;
    }
    void layOnWhiteGivesThePaintersPixels() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, part);
        QFETCH(int, pattern);
        QImage drawing(width, height, QImage::Format_ARGB32);
        std::mt19937 random(width * 31 + height);
        std::uniform_int_distribution<int> byte(0, 255), run(1, 9), kind(0, 2);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(drawing.scanLine(y));
            for (int x = 0; x < width;) {
                // Runs of one kind: transparent, opaque or part-covered.
                const int k = pattern == 1 ? (byte(random) < 230 ? 0 : kind(random)) : kind(random);
                for (int n = run(random); n > 0 && x < width; --n, ++x) {
                    const int a = pattern == 2 ? x : k == 0 ? 0 : k == 1 ? 255 : 1 + byte(random) % 254;
                    line[x] = qRgba(byte(random), byte(random), byte(random), a);
                }
            }
        }
        QImage expected(part.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.drawImage(QPoint(0, 0), drawing, part);
        }
        // Laid on white in the drawing's own pixels, and the part cut from
        // them, which keeps them alive once the whole is gone.
        QImage whole = drawing.copy();
        layOnWhite(whole);
        QCOMPARE(whole.format(), QImage::Format_RGB32);
        const QImage shared = sharedPart(whole, part);
        whole = QImage();
        QCOMPARE(shared.size(), part.size());
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (shared.pixel(x, y) != expected.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4 (drawn %5)")
                                         .arg(x).arg(y).arg(shared.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16)
                                         .arg(drawing.pixel(part.x() + x, part.y() + y), 8, 16)));
    }
};

QTEST_MAIN(TestPdfPageView)
#include "test_pdf_page_view.moc"
