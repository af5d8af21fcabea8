// One file for the whole viewer screen: its cases share one set-up (the
// application harness, the fixture documents) and read as the screen's behaviour.
// The viewer screen, driven as a user would: route arguments, zoom (buttons,
// fit modes, Ctrl+wheel about the cursor), page controls and keys, the keyboard
// shortcut, both print actions with real one-page copies, the bookmark tree
// following the page, text search, the measure tool, and files the viewer
// cannot open.
#include "core/common/console.h"
#include "core/common/length_units.h"
#include "core/common/preferences.h"
#include "core/utils/path_utils.h"
#include "support/pdf_fixtures.h"
#include "support/test_pdf_builder.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/app/routes.h"
#include "ui/viewer/bookmark_row.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/viewer/pdf_preview_page.h"
#include "ui/viewer/print_button.h"

#include <QLabel>
#include <QProcess>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSet>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <optional>
#include <random>

using namespace vl;
using namespace vl::test;

namespace {

// Records one call to a print hook so a case can check what the viewer passed. The single-page
// hook has no page argument, so initTestCase stores 0 there; the multiple-pages hook stores the
// page it was given.
struct HookCall {
    QWidget* context = nullptr;
    QString path;
    QString id;
    int page = 0;
};

// A window with the real navigation stack: a stand-in library page below the viewer.
struct ViewerWindow {
    // Owns the whole window. The pages pushed onto it are handed to the stack, so destroying this
    // object at the end of a case tears the viewer and the library label down with it.
    std::unique_ptr<NavigationStack> stack;
    // A QPointer, so it turns null once the viewer widget is deleted; unreadableDocument and
    // closedWhileLoading wait on exactly that to know the screen has gone after a pop.
    QPointer<PdfPreviewPage> page;

    // Builds the app's real route table, then pushes a plain label named "library" first so that
    // back and pop have somewhere to land. It then opens "/pdf" with the given arguments and takes
    // the viewer from the stack's current page. With wait false the window is shown but not waited
    // on to become active, so the loading cases can attach their signal handlers before the first
    // load events run.
    explicit ViewerWindow(const QVariant& args, bool wait = true) {
        RouteTable routes;
        registerAppRoutes(routes);
        stack = std::make_unique<NavigationStack>(routes);
        auto* library = new QLabel(QStringLiteral("library"));
        library->setObjectName(QStringLiteral("library"));
        stack->push(library);
        stack->pushNamed(QStringLiteral("/pdf"), args);
        // qobject_cast gives null if the "/pdf" route produced something other than the viewer;
        // every case dereferences page, so a wrong route fails at once.
        page = qobject_cast<PdfPreviewPage*>(stack->currentPage());
        // A fixed size keeps fit zooms, scroll maxima and the cursor points used in the wheel and
        // measure cases repeatable from run to run.
        stack->resize(1100, 760);
        stack->show();
        if (wait) {
            // Keyboard cases (PgDn, Ctrl+P, Ctrl+F, M, Escape) need the window active so key
            // events reach the focused widgets.
            QApplication::setActiveWindow(stack.get());
            (void)QTest::qWaitForWindowActive(stack.get());
        }
    }
    template <typename T>
    T* find(const char* name) const {
        // Looks a child up by object name anywhere below the viewer. It returns null while the
        // child does not exist yet, which sidePanelComesWithTheFirstPage relies on to see that
        // controls are built later.
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    // Ready means all three loads have answered: the page engine, the bookmark reader and the
    // layer reader. Most cases wait on this before touching controls, since the page field and
    // print buttons only exist once the side panel is built.
    bool ready() const { return page->isViewerReady() && !page->isLoadingBookmarks() && page->hasReadLayers(); }
};

// The bookmark row shown as the current one, if any.
BookmarkRow* activeRow(PdfPreviewPage* page) {
    // Returns the first active row found; bookmarkScroll expects at most one.
    for (BookmarkRow* row : page->findChildren<BookmarkRow*>())
        if (row->isActive()) return row;
    return nullptr;
}

// The bookmark list's scroll is still moving.
bool animationRunning(PdfPreviewPage* page) {
    // Looks at every QVariantAnimation under the viewer, not only the list's own; bookmarkScroll
    // waits until none is running before reading the final scroll position.
    for (QVariantAnimation* a : page->findChildren<QVariantAnimation*>())
        if (a->state() == QAbstractAnimation::Running) return true;
    return false;
}

// The id defaults to "doc-42". Passing an invalid QVariant leaves the documentId key out entirely,
// which hooksWithoutId uses to reach the "unknown" fallback.
QVariantMap docArgs(const QString& path, const QVariant& id = QStringLiteral("doc-42")) {
    QVariantMap map{{QStringLiteral("documentPath"), path}};
    if (id.isValid()) map.insert(QStringLiteral("documentId"), id);
    return map;
}

} // namespace

// initTestCase writes every fixture once into a temporary directory and installs recording print
// hooks. init clears the recorded state before each case, and each case opens its own
// ViewerWindow, so cases share files but no screen.
class TestViewerPage : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Every line the app writes to its console, in order, as captured by the sink set in
    // initTestCase; cleared in init.
    QStringList _console;
    // The sink in place before this test ran, put back in cleanupTestCase.
    ConsoleSink _previousSink;
    // Calls recorded by the hooks, one entry per invocation; cleared in init so counts start at
    // zero in each case.
    QList<HookCall> _singleCalls;
    QList<HookCall> _multiCalls;
    // Absolute paths of the fixture files, filled by initTestCase; all of them live in _dir and go
    // with it.
    QString _fivePages, _onePage, _rotated, _bookmarked, _longList, _notPdf, _booklet, _bigBooklet, _measured, _slowPage;

    // Paths inside the temporary directory, which lasts for the whole run because _dir is a
    // member.
    QString file(const QString& name) const { return _dir.filePath(name); }

private slots:
    void initTestCase() {
        // A failed QVERIFY in initTestCase stops the whole run, so no case runs without the app's
        // fonts.
        QVERIFY(loadAppFonts());
        // The current-page copy is written into this directory. Pointing it inside the temporary
        // directory lets currentPageCopy list exactly what is there.
        setAppDocumentsDirectory(file(QStringLiteral("docs")));
        // setConsoleSink returns the sink it replaces. Capturing this is sound because
        // cleanupTestCase puts the old sink back before the object goes.
        _previousSink = setConsoleSink([this](const QString& line) { _console.append(line); });

        // Plain five-page and one-page documents, used for zoom, page controls and printing.
        _fivePages = TestPdfBuilder(5).write(file(QStringLiteral("five.pdf")));
        _onePage = TestPdfBuilder(1).write(file(QStringLiteral("one.pdf")));

        // Page 2 is a quarter-turned sheet of another size.
        writeFixturePdf(file(QStringLiteral("rotated.pdf")),
                        {FixturePage{{0, 0, 612, 792}, std::nullopt, 0, false, 1.0, 1},
                         FixturePage{{0, 0, 400, 700}, std::nullopt, 90, false, 1.0, 2}});
        // The value writeFixturePdf returns is not used, so the path is built again.
        _rotated = file(QStringLiteral("rotated.pdf"));

        // A 12-page outline tree. Page indices given to itemToPage are zero-based: Intro is on
        // page 1, Front and Front A are on page 3, Front B is on 4, Back is on 5, Back A is on 6,
        // Detail is on 7, and Sleeve and Sleeve bis are both on 9. "No target" has no destination.
        // Pages 2, 8 and 10 to 12 carry no entry, so the highlight cases can check that the last
        // entry before such a page stays active.
        TestPdfBuilder b(12);
        auto intro = b.itemToPage("Intro", 0);
        auto front = b.itemToPage("Front", 2), frontA = b.itemToPage("Front A", 2), frontB = b.itemToPage("Front B", 3);
        auto back = b.itemToPage("Back", 4), backA = b.itemToPage("Back A", 5), detail = b.itemToPage("Detail", 6);
        auto none = b.item("No target");
        auto sleeve = b.itemToPage("Sleeve", 8), sleeve2 = b.itemToPage("Sleeve bis", 8);
        b.setChildren(front, {frontA, frontB});
        b.setChildren(backA, {detail});
        b.setChildren(back, {backA});
        b.setOutline({intro, front, back, none, sleeve, sleeve2});
        _bookmarked = b.write(file(QStringLiteral("bookmarked.pdf")));

        // Forty flat entries, "Sheet N" on page N, so the list is long enough to scroll in
        // bookmarkScroll.
        TestPdfBuilder l(40);
        QList<QPDFObjectHandle> items;
        for (int i = 0; i < 40; ++i) items.append(l.itemToPage(QStringLiteral("Sheet %1").arg(i + 1), i));
        l.setOutline(items);
        _longList = l.write(file(QStringLiteral("long.pdf")));

        // Booklets with known words (page N says "Step N"; each page names every verb once).
        for (auto [pages, name] : {std::pair{12, "booklet.pdf"}, std::pair{400, "booklet-400.pdf"}}) {
            // The booklets come from a separate sample-documents tool in the build's binary
            // directory. The two-minute wait covers the 400-page one, and a non-zero exit code
            // fails the run.
            QProcess tool;
            tool.start(QStringLiteral(VL_BIN_DIR "/vellmora-sample-documents"),
                       {"--fixture", "booklet", file(QString::fromLatin1(name)), "--pages", QString::number(pages)});
            QVERIFY(tool.waitForFinished(120000));
            QCOMPARE(tool.exitCode(), 0);
        }
        // Rebuilt from the same names that were passed to the tool.
        _booklet = file(QStringLiteral("booklet.pdf"));
        _bigBooklet = file(QStringLiteral("booklet-400.pdf"));

        // Pages whose inch on screen differs from their inch in points: turned,
        // a /UserUnit of 2, and turned with a crop box and a /UserUnit of 1.5.
        writeFixturePdf(file(QStringLiteral("measured.pdf")),
                        {FixturePage{{0, 0, 612, 792}, std::nullopt, 0, false, 1.0, 1},
                         FixturePage{{0, 0, 612, 792}, std::nullopt, 90, false, 1.0, 2},
                         FixturePage{{0, 0, 400, 300}, std::nullopt, 0, false, 2.0, 3},
                         FixturePage{{0, 0, 500, 400}, FixtureBox{50, 60, 450, 360}, 270, false, 1.5, 4}});
        // The expected length on each of these four pages is worked out in measure_data.
        _measured = file(QStringLiteral("measured.pdf"));

        // A page that takes the engine a while (well over a second): 12,000 stroked curves.
        {
            // Built directly with qpdf: an empty document, one 612 by 792 page and a content
            // stream written by hand.
            QPDF pdf;
            pdf.emptyPDF();
            // A fixed seed gives the same 12,000 curves on every run, so the drawing time stays
            // comparable between runs.
            std::mt19937 random(3);
            // Coordinates stay between 20 and 590, which lies inside both the 612-point width and
            // the 792-point height of the media box.
            std::uniform_real_distribution<double> at(20, 590);
            // Line width 0.2 is set once. Each curve then adds an "m" move, a cubic "c" with three
            // points and an "S" stroke.
            std::string content = "0.2 w\n";
            for (int i = 0; i < 12000; ++i)
                content += std::to_string(at(random)) + ' ' + std::to_string(at(random)) + " m " +
                           std::to_string(at(random)) + ' ' + std::to_string(at(random)) + ' ' +
                           std::to_string(at(random)) + ' ' + std::to_string(at(random)) + ' ' +
                           std::to_string(at(random)) + ' ' + std::to_string(at(random)) + " c S\n";
            // /Resources is empty because the content uses only path operators, which need none.
            QPDFObjectHandle page = pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
            // false appends the page at the end of the empty document.
            QPDFPageDocumentHelper(pdf).addPage(page, false);
            _slowPage = file(QStringLiteral("slow.pdf"));
            // The writer keeps the name, not a copy: it must outlive write().
            const QByteArray name = _slowPage.toLocal8Bit();
            QPDFWriter writer(pdf, name.constData());
            writer.write();
        }

        // The file starts with a real PDF header but has no body, so it fails inside the engine
        // rather than on the file type; unreadableDocument expects the engine's exception text.
        QFile junk(file(QStringLiteral("junk.pdf")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("%PDF-1.7\nthis is not really a PDF\n");
        junk.close();
        _notPdf = junk.fileName();

        // Both hooks only record what they were given and ignore the PrintLayers argument. Cases
        // that want other behaviour swap them out and put these back.
        openPrintPreviewPage() = [this](QWidget* context, const QString& path, const QString& id, const PrintLayers&) {
            _singleCalls.append({context, path, id, 0});
        };
        openPrintPreviewMultiplePage() = [this](QWidget* context, const QString& path, const QString& id, int page,
                                                const PrintLayers&) {
            _multiCalls.append({context, path, id, page});
        };
    }
    // Restores the console sink and empties the hooks and the documents directory, so nothing set
    // here outlives the test object.
    void cleanupTestCase() {
        setConsoleSink(_previousSink);
        openPrintPreviewPage() = nullptr;
        openPrintPreviewMultiplePage() = nullptr;
        setAppDocumentsDirectory(QString());
    }
    // Runs before every case so the console, the hook calls and the message bar history start
    // empty, and exact comparisons such as QCOMPARE(_console, log) see only the current case.
    void init() {
        _console.clear();
        _singleCalls.clear();
        _multiCalls.clear();
        MessageBar::clearHistory();
    }

    // ---- arguments -------------------------------------------------------

    void arguments_data() {
        // Each row gives route arguments the viewer cannot use, together with the exact console
        // lines it must log. A path that is missing, empty or not text leads to the "Nessun
        // documentPath" line, and the documentId line appears only when the id is text; the
        // integer 7 logs none.
        QTest::addColumn<QVariant>("args");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("none") << QVariant() << QStringList{};
        QTest::newRow("not a map") << QVariant(QStringLiteral("/tmp/x.pdf")) << QStringList{};
        QTest::newRow("a list") << QVariant(QVariantList{QStringLiteral("/tmp/x.pdf")}) << QStringList{};
        QTest::newRow("id 7, empty path")
            << QVariant(QVariantMap{{"documentId", "7"}, {"documentPath", ""}})
            << QStringList{"documentId: 7", "Nessun documentPath fornito negli arguments."};
        QTest::newRow("no path at all") << QVariant(QVariantMap{{"documentId", "a1"}})
                                        << QStringList{"documentId: a1", "Nessun documentPath fornito negli arguments."};
        QTest::newRow("path not text, id not text")
            << QVariant(QVariantMap{{"documentId", 7}, {"documentPath", 12}})
            << QStringList{"Nessun documentPath fornito negli arguments."};
    }
    // Whatever the arguments, the screen must end in its empty state. That means no path, the "No
    // document loaded" label, disabled print and page controls, an empty page field and a count of
    // "/ 1".
    void arguments() {
        QFETCH(QVariant, args);
        QFETCH(QStringList, log);
        ViewerWindow w(args);
        // Exact comparison, so any extra log line from the viewer fails the row.
        QCOMPARE(_console, log);
        QVERIFY(!w.page->documentPath());
        QVERIFY(w.find<QLabel>("noDocumentLabel")->isVisible());
        QCOMPARE(w.find<QLabel>("noDocumentLabel")->text(), QStringLiteral("No document loaded"));
        QVERIFY(!w.find<QWidget>("loadingCover")->isVisible());
        QVERIFY(!w.find<PrintButton>("currentPageButton")->isEnabledState());
        QVERIFY(!w.find<PrintButton>("multiplePagesButton")->isEnabledState());
        QVERIFY(!w.find<QLabel>("navigationHeading")->isVisible());
        QCOMPARE(w.find<QLineEdit>("pageField")->text(), QString());
        QCOMPARE(w.find<QLabel>("totalPagesLabel")->text(), QStringLiteral("/ 1"));
        QVERIFY(!w.find<QToolButton>("previousPageButton")->isEnabled());
        QVERIFY(!w.find<QToolButton>("nextPageButton")->isEnabled());
        // Zoom still answers; it only changes the screen's value.
        QTest::mouseClick(w.find<QToolButton>("zoomInButton"), Qt::LeftButton);
        // One step from 100% gives 125% even without a document.
        QCOMPARE(w.find<QLabel>("zoomLabel")->text(), QStringLiteral("125%"));
        // Ctrl+P has nothing to copy.
        QTest::keyClick(w.page, Qt::Key_P, Qt::ControlModifier);
        // QTRY because the message bar entry may arrive after a queued step.
        QTRY_COMPARE(MessageBar::history(), QStringList{"No document loaded!"});
        QCOMPARE(_console.last(), QStringLiteral("No PDF loaded"));
        QVERIFY(_singleCalls.isEmpty());
        // Arguments are read once: the screen keeps its first answer.
        QVERIFY(!w.page->documentPath());
    }

    // ---- zoom ------------------------------------------------------------

    void zoomSteps_data() {
        // Zoom moves in steps of 0.25 between 0.5 and 3.0, starting from 1.0. Five steps in give
        // 1.0 + 5 × 0.25 = 2.25, and eight reach 3.0, where the in button disables, so extra
        // clicks change nothing. Two steps out reach 0.5. Ten in stop at 3.0, and three out from
        // there give 2.25.
        QTest::addColumn<int>("ins");
        QTest::addColumn<int>("outs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("inEnabled");
        QTest::addColumn<bool>("outEnabled");
        QTest::newRow("start") << 0 << 0 << "100%" << true << true;
        QTest::newRow("five in") << 5 << 0 << "225%" << true << true;
        QTest::newRow("up to the top") << 8 << 0 << "300%" << false << true;
        QTest::newRow("past the top") << 12 << 0 << "300%" << false << true;
        QTest::newRow("one out") << 0 << 1 << "75%" << true << true;
        QTest::newRow("down to the bottom") << 0 << 2 << "50%" << true << false;
        QTest::newRow("past the bottom") << 0 << 6 << "50%" << true << false;
        QTest::newRow("top then down") << 10 << 3 << "225%" << true << true;
    }
    void zoomSteps() {
        QFETCH(int, ins);
        QFETCH(int, outs);
        QFETCH(QString, label);
        QFETCH(bool, inEnabled);
        QFETCH(bool, outEnabled);
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        auto* zoomIn = w.find<QToolButton>("zoomInButton");
        auto* zoomOut = w.find<QToolButton>("zoomOutButton");
        for (int i = 0; i < ins; ++i) QTest::mouseClick(zoomIn, Qt::LeftButton);
        for (int i = 0; i < outs; ++i) QTest::mouseClick(zoomOut, Qt::LeftButton);
        QCOMPARE(w.find<QLabel>("zoomLabel")->text(), label);
        QCOMPARE(zoomIn->isEnabled(), inEnabled);
        QCOMPARE(zoomOut->isEnabled(), outEnabled);
        // The view's own zoom must equal the screen's after the clicks.
        QCOMPARE(w.page->viewer()->zoomFactor(), w.page->zoom());
    }

    void zoomLabelRounding_data() {
        // zoomLabel multiplies by 100 and rounds half away from zero. 0.625 gives 62.5, shown as
        // 63%, and 2.125 gives 212.5, shown as 213%.
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.5") << 0.5 << "50%";
        QTest::newRow("half rounds away from zero") << 0.625 << "63%";
        QTest::newRow("2.125") << 2.125 << "213%";
        QTest::newRow("3.0") << 3.0 << "300%";
    }
    void zoomLabelRounding() {
        QFETCH(double, zoom);
        QFETCH(QString, label);
        QCOMPARE(PdfPreviewPage::zoomLabel(zoom), label);
    }

    // The viewer's own zoom changes are overruled at the next page change.
    void zoomSurvivesPageChanges() {
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        QTest::mouseClick(w.find<QToolButton>("zoomInButton"), Qt::LeftButton);
        // Setting the view's zoom directly bypasses the screen, so the label keeps 125%. The next
        // page change puts the view back to the screen's 1.25.
        w.page->viewer()->setZoomFactor(2.7);
        QCOMPARE(w.find<QLabel>("zoomLabel")->text(), QStringLiteral("125%"));
        QTest::mouseClick(w.find<QToolButton>("nextPageButton"), Qt::LeftButton);
        QCOMPARE(w.page->currentPage(), 2);
        QCOMPARE(w.page->viewer()->zoomFactor(), 1.25);
    }

    // Fit width and fit page: the zoom follows the view and the page (a
    // quarter-turned page of another size here), the label with it; the zoom
    // buttons leave the fit for the next step.
    void fitButtons() {
        // In the rotated fixture, page 2 is 400 by 700 turned a quarter, so it shows 700 wide and
        // 400 tall, against 612 by 792 on page 1. Fit width must therefore give a different zoom
        // on page 2.
        ViewerWindow w(docArgs(_rotated));
        QTRY_VERIFY(w.ready());
        PdfPageView* view = w.page->viewer();
        QTest::mouseClick(w.find<QToolButton>("fitWidthButton"), Qt::LeftButton);
        const qreal width1 = view->fitZoom(PdfPageView::FitMode::Width);
        QCOMPARE(view->zoomFactor(), width1);
        QCOMPARE(w.page->zoom(), width1);
        QCOMPARE(w.find<QLabel>("zoomLabel")->text(), PdfPreviewPage::zoomLabel(width1));
        // Fitted to the width, there is nothing to scroll sideways.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QTest::mouseClick(w.find<QToolButton>("nextPageButton"), Qt::LeftButton);
        // 700 pt wide instead of 612 (once the page's size is read).
        QTRY_VERIFY(std::abs(view->zoomFactor() - width1) > 0.05);
        const qreal width2 = view->fitZoom(PdfPageView::FitMode::Width);
        QCOMPARE(view->zoomFactor(), width2);
        QCOMPARE(w.find<QLabel>("zoomLabel")->text(), PdfPreviewPage::zoomLabel(width2));

        QTest::mouseClick(w.find<QToolButton>("fitPageButton"), Qt::LeftButton);
        // Fit page leaves no scrolling in either direction. After the window grows, the zoom must
        // follow the new fit.
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        w.stack->resize(1300, 900);
        QTRY_COMPARE(view->zoomFactor(), view->fitZoom(PdfPageView::FitMode::Page));
        QCOMPARE(w.page->zoom(), view->zoomFactor());

        // From a fitted zoom, the buttons go to the neighbouring step and the fit ends.
        const double fitted = w.page->zoom();
        QTest::mouseClick(w.find<QToolButton>("zoomInButton"), Qt::LeftButton);
        // From a fitted zoom, the next step is the grid step above it. A fit of 1.37 gives
        // floor(1.37 / 0.25) × 0.25 + 0.25 = 1.25 + 0.25 = 1.5. Afterwards the fit mode is None,
        // so a later resize leaves the zoom alone.
        QCOMPARE(w.page->zoom(), std::floor(fitted / 0.25) * 0.25 + 0.25);
        QCOMPARE(view->fitMode(), PdfPageView::FitMode::None);
        w.stack->resize(1000, 700);
        // processEvents lets the resize reach the view before its zoom is read.
        QApplication::processEvents();
        QCOMPARE(view->zoomFactor(), w.page->zoom());
    }

    void steppedZoom_data() {
        // steppedZoom snaps to the 0.25 grid before stepping: 0.83 lies between 0.75 and 1.0, so
        // one step in gives 1.0 and one step out gives 0.75. Results clamp to the range 0.5 to
        // 3.0. From 0.2, one step in gives 0.5. From 2.75, four steps would reach 3.75 but give
        // 3.0. From 0.75, five steps out give 0.5.
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("expected");
        QTest::newRow("on a step, in") << 1.0 << 1 << 1.25;
        QTest::newRow("on a step, out") << 1.0 << -1 << 0.75;
        QTest::newRow("between steps, in") << 0.83 << 1 << 1.0;
        QTest::newRow("between steps, out") << 0.83 << -1 << 0.75;
        QTest::newRow("below the range, in") << 0.2 << 1 << 0.5;
        QTest::newRow("three at once") << 1.0 << 3 << 1.75;
        QTest::newRow("past the top") << 2.75 << 4 << 3.0;
        QTest::newRow("past the bottom") << 0.75 << -5 << 0.5;
    }
    void steppedZoom() {
        QFETCH(double, zoom);
        QFETCH(int, steps);
        QFETCH(double, expected);
        QCOMPARE(PdfPreviewPage::steppedZoom(zoom, steps), expected);
    }

    // Ctrl+wheel zooms in the buttons' steps and keeps the page point under
    // the cursor where it was; the wheel alone scrolls.
    void wheelZoomAboutTheCursor_data() {
        // Each wheel notch of 120 is one zoom step, so 240 gives two steps (150%). Four clicks in
        // (200%) followed by -120 give 175%. The last row has no Ctrl, so the zoom stays at 100%
        // and the view scrolls down instead.
        QTest::addColumn<int>("clicksIn");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("label");
        QTest::newRow("in, middle") << 0 << QPoint(420, 360) << 120 << true << "125%";
        QTest::newRow("in two notches, near a corner") << 0 << QPoint(150, 120) << 240 << true << "150%";
        QTest::newRow("out, lower right") << 4 << QPoint(700, 560) << -120 << true << "175%";
        QTest::newRow("no Ctrl: scrolls") << 0 << QPoint(420, 360) << -120 << false << "100%";
    }
    void wheelZoomAboutTheCursor() {
        QFETCH(int, clicksIn);
        QFETCH(QPoint, cursor);
        QFETCH(int, delta);
        QFETCH(bool, ctrl);
        QFETCH(QString, label);
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        for (int i = 0; i < clicksIn; ++i) QTest::mouseClick(w.find<QToolButton>("zoomInButton"), Qt::LeftButton);
        PdfPageView* view = w.page->viewer();
        // Starting a third of the way down keeps the view off its top and bottom edges, so the
        // scroll can be corrected in either direction after the zoom.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 3);
        // The page point under the cursor is read before the wheel event and mapped back
        // afterwards; it must land within 1.5 pixels of the cursor on both axes.
        const QPointF under = view->viewportToPage(cursor);
        const int scrolled = view->verticalScrollBar()->value();
        QWheelEvent wheel(cursor, view->viewport()->mapToGlobal(cursor), QPoint(), QPoint(0, delta), Qt::NoButton,
                          ctrl ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the wheel at once, so the checks below see its result without
        // waiting.
        QApplication::sendEvent(view->viewport(), &wheel);
        QCOMPARE(w.find<QLabel>("zoomLabel")->text(), label);
        QCOMPARE(view->zoomFactor(), w.page->zoom());
        if (ctrl) {
            const QPointF now = view->pageToViewport(under);
            QVERIFY2(std::abs(now.x() - cursor.x()) <= 1.5 && std::abs(now.y() - cursor.y()) <= 1.5,
                     qPrintable(QStringLiteral("the point moved to %1,%2 (scroll %3 of %4, view %5, page at %6)")
                                    .arg(now.x()).arg(now.y()).arg(view->horizontalScrollBar()->value())
                                    .arg(view->horizontalScrollBar()->maximum()).arg(view->viewport()->width())
                                    .arg(view->pageRect().x())));
        } else {
            // A negative delta scrolls down, so the bar's value grows.
            QVERIFY(view->verticalScrollBar()->value() > scrolled);
        }
    }

    // ---- page controls ---------------------------------------------------

    // PgUp/PgDn/Home/End change pages from the screen, from the page view and
    // from the page field; the field and the bookmark highlight follow.
    void pageKeys_data() {
        // Each row starts on page 5 of the bookmarked fixture. PgDn goes to page 6 (Back A) and
        // PgUp to page 4 (Front B). Home goes to page 1 (Intro), and End goes to page 12, where
        // Sleeve bis stays active as the last entry before it. The target names which widget gets
        // the key: the screen, the page view or the page field.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("active");
        QTest::newRow("PgDn") << "screen" << int(Qt::Key_PageDown) << 6 << "Back A";
        QTest::newRow("PgUp") << "screen" << int(Qt::Key_PageUp) << 4 << "Front B";
        QTest::newRow("Home") << "view" << int(Qt::Key_Home) << 1 << "Intro";
        QTest::newRow("End") << "view" << int(Qt::Key_End) << 12 << "Sleeve bis";
        QTest::newRow("PgDn in the page field") << "field" << int(Qt::Key_PageDown) << 6 << "Back A";
    }
    void pageKeys() {
        QFETCH(QString, target);
        QFETCH(int, key);
        QFETCH(int, page);
        QFETCH(QString, active);
        ViewerWindow w(docArgs(_bookmarked));
        QTRY_VERIFY(w.ready());
        // The navigator counts from zero, so 4 is page 5.
        w.page->viewer()->pageNavigator()->jump(4, {}, 0);
        QWidget* receiver = target == u"view"    ? static_cast<QWidget*>(w.page->viewer())
                            : target == u"field" ? static_cast<QWidget*>(w.find<QLineEdit>("pageField"))
                                                 : w.page.data();
        // Focus goes to that widget first so the key reaches the one the row names.
        receiver->setFocus();
        QTest::keyClick(receiver, Qt::Key(key));
        QCOMPARE(w.page->currentPage(), page);
        QCOMPARE(w.find<QLineEdit>("pageField")->text(), QString::number(page));
        // Every active row is collected, so the check also fails when two rows are highlighted at
        // once.
        QStringList activeRows;
        for (BookmarkRow* row : w.page->bookmarkList()->findChildren<BookmarkRow*>())
            if (row->isActive()) activeRows.append(row->node()->title);
        QCOMPARE(activeRows, QStringList{active});
    }

    // With the screen holding the keyboard, the arrows scroll the page.
    void arrowKeysScroll() {
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        // One zoom step makes the page taller, leaving the bar room for two arrow steps. Each
        // arrow moves the bar by exactly its single step and never changes the page.
        QTest::mouseClick(w.find<QToolButton>("zoomInButton"), Qt::LeftButton);
        QScrollBar* bar = w.page->viewer()->verticalScrollBar();
        QTest::keyClick(w.page, Qt::Key_Down);
        QTest::keyClick(w.page, Qt::Key_Down);
        QCOMPARE(bar->value(), 2 * bar->singleStep());
        QTest::keyClick(w.page, Qt::Key_Up);
        QCOMPARE(bar->value(), bar->singleStep());
        QCOMPARE(w.page->currentPage(), 1);
    }

    void pageField_data() {
        // Each row first goes to page 3, then types a value. Values that are not a whole page
        // number from 1 to 5 (0, -3, 2.5, text, empty, 6) leave the page at 3 and put "3" back in
        // the field. "03" reads as 3 and is shown as "3".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::newRow("0") << "0" << 3 << "3";
        QTest::newRow("-3") << "-3" << 3 << "3";
        QTest::newRow("abc") << "abc" << 3 << "3";
        QTest::newRow("empty") << "" << 3 << "3";
        QTest::newRow("above the count") << "6" << 3 << "3";
        QTest::newRow("2.5") << "2.5" << 3 << "3";
        QTest::newRow("2 of 5") << "2" << 2 << "2";
        QTest::newRow("last") << "5" << 5 << "5";
        QTest::newRow("same page, leading zero") << "03" << 3 << "3";
    }
    void pageField() {
        QFETCH(QString, typed);
        QFETCH(int, page);
        QFETCH(QString, field);
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        auto* edit = w.find<QLineEdit>("pageField");
        edit->setText(QStringLiteral("3"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(w.page->currentPage(), 3);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(w.page->currentPage(), page);
        // The navigator's page is zero-based, one below the screen's.
        QCOMPARE(w.page->viewer()->pageNavigator()->currentPage(), page - 1);
        QCOMPARE(edit->text(), field);
    }

    void pageButtons_data() {
        // Next is clicked clicksNext times, and clicks past the last page do nothing, so seven
        // clicks on five pages end on page 5. On the one-page document both buttons are disabled
        // and the click changes nothing.
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("clicksNext");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("previousEnabled");
        QTest::addColumn<bool>("nextEnabled");
        QTest::newRow("first page") << "five" << 0 << 1 << false << true;
        QTest::newRow("middle") << "five" << 2 << 3 << true << true;
        QTest::newRow("last page") << "five" << 4 << 5 << true << false;
        QTest::newRow("next on the last does nothing") << "five" << 7 << 5 << true << false;
        QTest::newRow("one-page document") << "one" << 1 << 1 << false << false;
    }
    void pageButtons() {
        QFETCH(QString, which);
        QFETCH(int, clicksNext);
        QFETCH(int, page);
        QFETCH(bool, previousEnabled);
        QFETCH(bool, nextEnabled);
        ViewerWindow w(docArgs(which == u"one" ? _onePage : _fivePages));
        QTRY_VERIFY(w.ready());
        for (int i = 0; i < clicksNext; ++i) QTest::mouseClick(w.find<QToolButton>("nextPageButton"), Qt::LeftButton);
        QCOMPARE(w.page->currentPage(), page);
        QCOMPARE(w.find<QLineEdit>("pageField")->text(), QString::number(page));
        QCOMPARE(w.find<QLabel>("totalPagesLabel")->text(), QStringLiteral("/ %1").arg(which == u"one" ? 1 : 5));
        QCOMPARE(w.find<QToolButton>("previousPageButton")->isEnabled(), previousEnabled);
        QCOMPARE(w.find<QToolButton>("nextPageButton")->isEnabled(), nextEnabled);
        // When previous is enabled, one click goes back exactly one page.
        if (previousEnabled) {
            QTest::mouseClick(w.find<QToolButton>("previousPageButton"), Qt::LeftButton);
            QCOMPARE(w.page->currentPage(), page - 1);
        }
    }

    // ---- loading ---------------------------------------------------------

    // Before the viewer and the bookmark reader have answered: cover up, Ctrl+P
    // finds no document yet. The side panel's controls come with the first page,
    // before the bookmark reader has answered: print buttons enabled, spinner
    // in place of the tree.
    void shortcutWhileLoading() {
        // No waiting for activation, so the load cannot finish before the checks. The handler
        // records the screen's state at the very moment the side panel is built.
        ViewerWindow w(docArgs(_fivePages), false);
        bool panelMade = false, printEnabled = false, spinnerShown = false;
        // Connected before the window is activated, so the signal cannot be missed.
        connect(w.page, &PdfPreviewPage::sidePanelBuilt, this, [&] {
            panelMade = true;
            printEnabled = w.find<PrintButton>("currentPageButton")->isEnabledState();
            spinnerShown = w.page->isLoadingBookmarks() && w.find<QWidget>("bookmarkSpinner")->isVisible();
        });
        QApplication::setActiveWindow(w.stack.get());
        QVERIFY(w.find<QWidget>("loadingCover")->isVisible());
        // Ctrl+P before the load has answered must report the missing document on the message bar
        // and the console, and must call no hook.
        QTest::keyClick(w.page, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(MessageBar::history(), QStringList{"No document loaded!"});
        QVERIFY(_console.contains(QStringLiteral("No PDF loaded")));
        QTRY_VERIFY(w.ready());
        // Once everything has answered, the cover is gone and the values captured inside the
        // handler are checked.
        QVERIFY(!w.find<QWidget>("loadingCover")->isVisible());
        QVERIFY(panelMade);
        QVERIFY(printEnabled);
        QVERIFY(spinnerShown);
        QVERIFY(_singleCalls.isEmpty());
    }

    // The page comes first: the side panel's controls are made right after the
    // paint that shows the first page, and a page slow to draw holds them up
    // for a moment only (they come before it).
    void sidePanelComesWithTheFirstPage_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("pageFirst");
        QTest::newRow("booklet") << QStringLiteral("booklet") << true;
        QTest::newRow("page slow to draw") << QStringLiteral("slow") << false;
    }
    void sidePanelComesWithTheFirstPage() {
        QFETCH(QString, which);
        QFETCH(bool, pageFirst);
        // Straight after opening, the side panel container exists but its controls (print button,
        // page field) do not; find gives null for them.
        ViewerWindow w(docArgs(which == u"slow" ? _slowPage : _booklet), false);
        QVERIFY(w.find<QWidget>("sidePanel"));
        QVERIFY(!w.find<PrintButton>("currentPageButton"));
        QVERIFY(!w.find<QLineEdit>("pageField"));
        // Empty until sidePanelBuilt fires. It then holds whether the first page was already on
        // screen at that moment: true for the booklet, false for the slow page.
        std::optional<bool> pageShown;
        connect(w.page, &PdfPreviewPage::sidePanelBuilt, this,
                [&] { pageShown = w.page->viewer()->isCurrentPageShown(); });
        QTRY_VERIFY(pageShown.has_value());
        QCOMPARE(*pageShown, pageFirst);
        QVERIFY(w.find<PrintButton>("currentPageButton")->isVisible());
        QVERIFY(w.find<PrintButton>("currentPageButton")->isEnabledState());
        // Long timeouts because the slow page can take well over a second to draw.
        QTRY_VERIFY_WITH_TIMEOUT(w.ready(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(w.page->viewer()->isCurrentPageShown(), 60000);
        QCOMPARE(w.find<QLineEdit>("pageField")->text(), QStringLiteral("1"));
        QCOMPARE(w.find<QLabel>("totalPagesLabel")->text(), QStringLiteral("/ %1").arg(which == u"slow" ? 1 : 12));
    }

    // A file the viewer cannot open: the cover goes, the reason shows, back works.
    void unreadableDocument() {
        // The junk fixture: the engine's error must be set and the bookmark load must stop.
        ViewerWindow w(docArgs(_notPdf));
        QTRY_VERIFY(w.page->viewerError().has_value());
        QTRY_VERIFY(!w.page->isLoadingBookmarks());
        QVERIFY(!w.find<QWidget>("loadingCover")->isVisible());
        auto* error = w.find<QLabel>("viewerErrorLabel");
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().startsWith(QStringLiteral("The document could not be opened.")), qPrintable(error->text()));
        // The message bar and console texts are the viewer's own messages; the console line
        // carries the engine's exception text after "Exception: ".
        QTRY_VERIFY(MessageBar::history().contains(QStringLiteral("Errore nel caricamento del documento")));
        QVERIFY(std::any_of(_console.begin(), _console.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("Errore durante il caricamento del PDF da arguments: Exception: "));
        }));
        QVERIFY(w.page->bookmarks().isEmpty());
        // Back pops the viewer. The library label becomes current and the QPointer clears once the
        // viewer is deleted.
        QTest::mouseClick(w.find<QToolButton>("backButton"), Qt::LeftButton);
        QTRY_COMPARE(w.stack->currentPage()->objectName(), QStringLiteral("library"));
        QTRY_VERIFY(w.page.isNull());
    }

    // Closing the screen while the workers still read changes nothing and crashes nothing.
    void closedWhileLoading() {
        // The long-list fixture gives the bookmark reader forty entries to read.
        ViewerWindow w(docArgs(_longList), false);
        // Closed the moment the bookmarks and layers start being read: their
        // workers end after the screen has gone.
        NavigationStack* stack = w.stack.get();
        // The pop runs from inside sidePanelBuilt, so the screen goes the moment its readers have
        // started.
        connect(w.page, &PdfPreviewPage::sidePanelBuilt, stack, [stack] { stack->pop(); });
        QTRY_VERIFY_WITH_TIMEOUT(w.page.isNull(), 20000);
        // Waits up to 30 seconds for every job of the global pool, then delivers any events those
        // jobs posted. Any result sent to the deleted screen is therefore processed before the
        // checks below.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(MessageBar::history().isEmpty());
        // Nothing is reported for a screen that has gone.
        QVERIFY(!_console.filter(QStringLiteral("Errore")).size());
        QCOMPARE(w.stack->currentPage()->objectName(), QStringLiteral("library"));
    }

    // ---- print actions ---------------------------------------------------

    void currentPageCopy() {
        // The rotated fixture with id "R-9"; the case moves to page 2, the turned page, before
        // printing.
        ViewerWindow w(docArgs(_rotated, QStringLiteral("R-9")));
        QTRY_VERIFY(w.ready());
        QTest::mouseClick(w.find<QToolButton>("nextPageButton"), Qt::LeftButton);
        // Counts finished current-page actions. Each action writes the copy and then calls the
        // hook.
        QSignalSpy done(w.page, &PdfPreviewPage::currentPageActionFinished);
        QTest::mouseClick(w.find<PrintButton>("currentPageButton"), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        // The copy is always written as preview_page_temp.pdf in the documents directory set in
        // initTestCase.
        const QString expected = QDir(getAppDocumentsDirectory()).filePath(QStringLiteral("preview_page_temp.pdf"));
        QCOMPARE(_singleCalls.size(), 1);
        QCOMPARE(_singleCalls[0].context, w.page.data());
        QCOMPARE(_singleCalls[0].path, expected);
        QCOMPARE(_singleCalls[0].id, QStringLiteral("R-9"));
        QVERIFY(_console.contains(QStringLiteral("Temporary PDF for preview created at: ") + expected));

        // One page, same rotation and size as the source page, same drawing.
        auto check = [&](int sourcePage, int rotate, QSizeF size) {
            QPDF copy;
            copy.processFile(expected.toStdString().c_str());
            QCOMPARE(copy.getAllPages().size(), size_t(1));
            QPDFObjectHandle page = copy.getAllPages().front();
            QCOMPARE(page.getKey("/Rotate").isInteger() ? int(page.getKey("/Rotate").getIntValue()) : 0, rotate);
            QPdfDocument shown;
            QCOMPARE(shown.load(expected), QPdfDocument::Error::None);
            QCOMPARE(shown.pagePointSize(0), size);
            QString error;
            const QImage source = renderPage(_rotated, sourcePage, 36, &error);
            const QImage copied = renderPage(expected, 1, 36, &error);
            QVERIFY2(!source.isNull() && !copied.isNull(), qPrintable(error));
            QVERIFY(mismatchRatio(source, copied) < 0.01);
        };
        // Page 2 of the source: rotation 90, shown 700 by 400.
        check(2, 90, QSizeF(700, 400));

        // Again from page 1 with Ctrl+P, from inside the page field: same file, new content.
        QTest::mouseClick(w.find<QToolButton>("previousPageButton"), Qt::LeftButton);
        auto* field = w.find<QLineEdit>("pageField");
        // Ctrl+P typed inside the line edit must still print, not be taken by the field.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(_singleCalls.size(), 2);
        QCOMPARE(_singleCalls[1].path, expected);
        check(1, 0, QSizeF(612, 792));
        // The second copy replaced the first, so the directory holds only one file.
        QCOMPARE(QDir(getAppDocumentsDirectory()).entryList(QDir::Files), QStringList{"preview_page_temp.pdf"});

        // Meta+P does the same.
        QTest::keyClick(w.page, Qt::Key_P, Qt::MetaModifier);
        QTRY_COMPARE(done.size(), 3);
        QVERIFY(MessageBar::history().isEmpty());
    }

    // Ctrl+P held down opens one print screen: the keyboard's repeats, and a
    // second press while the copy is still being written, open no other.
    void heldShortcutOpensOnePrintScreen() {
        // The first simulateEvent is a real press and the next three are auto-repeats (last
        // argument true); only the press may start a copy. Repeats sent after the copy finished
        // must also open nothing, and so must the release.
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        QSignalSpy done(w.page, &PdfPreviewPage::currentPageActionFinished);
        auto* field = w.find<QLineEdit>("pageField");
        field->setFocus();
        QTest::simulateEvent(field, true, Qt::Key_P, Qt::ControlModifier, QString(), false);
        for (int repeat = 0; repeat < 3; ++repeat)
            QTest::simulateEvent(field, true, Qt::Key_P, Qt::ControlModifier, QString(), true);
        QTRY_COMPARE(done.size(), 1);
        for (int repeat = 0; repeat < 3; ++repeat) {
            QTest::simulateEvent(field, true, Qt::Key_P, Qt::ControlModifier, QString(), true);
            QCoreApplication::processEvents();
        }
        QTest::simulateEvent(field, false, Qt::Key_P, Qt::ControlModifier, QString(), false);
        // The 200 ms wait gives any wrongly started action time to finish before counting.
        QTest::qWait(200);
        QCOMPARE(done.size(), 1);
        QCOMPARE(_singleCalls.size(), 1);

        // Two presses in a row, the second before the first copy is written.
        QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(done.size(), 2);
        QTest::qWait(200);
        QCOMPARE(_singleCalls.size(), 2);
        // The presses typed nothing into the field, so it still shows page 1.
        QCOMPARE(field->text(), QStringLiteral("1"));
    }

    // Without hooks the print actions open nothing and break nothing.
    void emptyPrintHooksDoNothing() {
        // Saves the recording hooks and clears them. They are put back before the first QCOMPARE,
        // because a failing compare returns from the case and would leave the hooks empty for the
        // cases after it.
        const OpenPrintPreviewPage single = openPrintPreviewPage();
        const OpenPrintPreviewMultiplePage multiple = openPrintPreviewMultiplePage();
        openPrintPreviewPage() = nullptr;
        openPrintPreviewMultiplePage() = nullptr;
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        QSignalSpy done(w.page, &PdfPreviewPage::currentPageActionFinished);
        QTest::mouseClick(w.find<PrintButton>("currentPageButton"), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        QTest::keyClick(w.page, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(done.size(), 2);
        QTest::mouseClick(w.find<PrintButton>("multiplePagesButton"), Qt::LeftButton);
        // The multiple-pages action emits no finished signal, so a short wait lets it run before
        // the checks.
        QTest::qWait(50);
        openPrintPreviewPage() = single;
        openPrintPreviewMultiplePage() = multiple;
        QCOMPARE(w.stack->count(), 2); // the library and the viewer, nothing on top
        QCOMPARE(w.stack->currentPage(), w.page.data());
        QVERIFY(_singleCalls.isEmpty() && _multiCalls.isEmpty());
        QVERIFY(MessageBar::history().isEmpty());
        QVERIFY(_console.filter(QStringLiteral("Error generating temporary PDF: ")).isEmpty());
    }

    // Without a documentId both hooks are told "unknown"; Multiple Pages opens at the page shown.
    void hooksWithoutId() {
        // An invalid QVariant as the id drops the documentId key.
        ViewerWindow w(docArgs(_fivePages, QVariant()));
        QTRY_VERIFY(w.ready());
        // Goes to page 4 through the field. The multiple-pages hook is checked right after the
        // click, with the source path itself and the page shown.
        w.find<QLineEdit>("pageField")->setText(QStringLiteral("4"));
        QTest::keyClick(w.find<QLineEdit>("pageField"), Qt::Key_Return);
        QTest::mouseClick(w.find<PrintButton>("multiplePagesButton"), Qt::LeftButton);
        QCOMPARE(_multiCalls.size(), 1);
        QCOMPARE(_multiCalls[0].path, _fivePages);
        QCOMPARE(_multiCalls[0].id, QStringLiteral("unknown"));
        QCOMPARE(_multiCalls[0].page, 4);
        QSignalSpy done(w.page, &PdfPreviewPage::currentPageActionFinished);
        QTest::mouseClick(w.find<PrintButton>("currentPageButton"), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(_singleCalls.size(), 1);
        QCOMPARE(_singleCalls[0].id, QStringLiteral("unknown"));
    }

    // Both hooks throw. Each failure must appear once on the message bar, in click order, and once
    // in the console with "Exception: " followed by the exception's text. The hooks are put back
    // before the compares so a failure cannot leave them throwing.
    void failingHooks() {
        ViewerWindow w(docArgs(_fivePages));
        QTRY_VERIFY(w.ready());
        const auto savedSingle = openPrintPreviewPage();
        const auto savedMulti = openPrintPreviewMultiplePage();
        openPrintPreviewMultiplePage() = [](QWidget*, const QString&, const QString&, int, const PrintLayers&) {
            throw std::runtime_error("no printers");
        };
        openPrintPreviewPage() = [](QWidget*, const QString&, const QString&, const PrintLayers&) {
            throw std::runtime_error("boom");
        };
        QTest::mouseClick(w.find<PrintButton>("multiplePagesButton"), Qt::LeftButton);
        // Created after the multiple-pages click, since only the current-page action emits this
        // signal.
        QSignalSpy done(w.page, &PdfPreviewPage::currentPageActionFinished);
        QTest::mouseClick(w.find<PrintButton>("currentPageButton"), Qt::LeftButton);
        QTRY_COMPARE(done.size(), 1);
        openPrintPreviewPage() = savedSingle;
        openPrintPreviewMultiplePage() = savedMulti;
        QCOMPARE(MessageBar::history(),
                 (QStringList{"Impossibile aprire la stampa multipagina", "Error generating temporary document!"}));
        QVERIFY(_console.contains(QStringLiteral("Errore apertura multipagina: Exception: no printers")));
        QVERIFY(_console.contains(QStringLiteral("Error generating temporary PDF: Exception: boom")));
    }

    // The source file vanished after opening: the copy fails with its message, nothing opens.
    void copyOfVanishedFile() {
        // A private copy is deleted instead of the shared fixture, which the other cases still
        // need.
        const QString path = file(QStringLiteral("vanishing.pdf"));
        QVERIFY(QFile::copy(_fivePages, path));
        ViewerWindow w(docArgs(path));
        QTRY_VERIFY(w.ready());
        // Removed after the viewer has loaded, so only the copy step meets the missing file.
        QVERIFY(QFile::remove(path));
        QSignalSpy done(w.page, &PdfPreviewPage::currentPageActionFinished);
        QTest::keyClick(w.page, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(done.size(), 1);
        QVERIFY(_singleCalls.isEmpty());
        QCOMPARE(MessageBar::history(), QStringList{"Error generating temporary document!"});
    }

    // ---- search ----------------------------------------------------------

    // Matches in page order across pages, any case, counted "n of N" from the
    // first match on or after the page being read; Enter, Shift+Enter and the
    // buttons step through them (wrapping), each on its page and highlighted.
    void search_data() {
        // The booklet's page N carries "Step N", so "Step 1" also matches inside Step 10, 11 and
        // 12. From page 11 those hits are pages 1, 10, 11 and 12, and the first on or after page
        // 11 is the third, giving "3 of 4". "Step 2" from page 5 has its only hit before the
        // start, so the count wraps to "1 of 1". "TOPSTITCH" matches once on each of the 12 pages
        // regardless of case.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("count");
        QTest::newRow("across pages") << "Step 1" << 1 << QList<int>{1, 10, 11, 12} << "1 of 4";
        QTest::newRow("from a later page") << "step 1" << 11 << QList<int>{1, 10, 11, 12} << "3 of 4";
        QTest::newRow("any case, one a page")
            << "TOPSTITCH" << 1 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << "1 of 12";
        QTest::newRow("inside other words") << "step 12" << 5 << QList<int>{12} << "1 of 1";
        QTest::newRow("past the last match") << "Step 2" << 5 << QList<int>{2} << "1 of 1";
        QTest::newRow("no match") << "zebra" << 1 << QList<int>{} << "No matches";
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(int, fromPage);
        QFETCH(QList<int>, pages);
        QFETCH(QString, count);
        ViewerWindow w(docArgs(_booklet));
        QTRY_VERIFY(w.ready());
        // The jump comes before find opens, so the count starts from that page.
        w.page->viewer()->pageNavigator()->jump(fromPage - 1, {}, 0);
        QTest::keyClick(w.page, Qt::Key_F, Qt::ControlModifier);
        auto* field = w.find<QLineEdit>("findField");
        QVERIFY(w.page->isFindOpen());
        // Ctrl+F must move focus into the field; QTRY because the focus change may be queued.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // Waits for the search to end and the count text to settle before reading the hits.
        QTRY_VERIFY(!w.page->viewer()->isSearching());
        QTRY_COMPARE(w.page->findCountText(), count);
        QList<int> found;
        for (const PdfSearchHit& hit : w.page->viewer()->searchHits()) {
            // Hit pages are zero-based, so one is added to compare with the rows.
            found.append(hit.page + 1);
            QVERIFY(!hit.rects.isEmpty());
        }
        QCOMPARE(found, pages);
        // With no match the page is left where it was.
        if (pages.isEmpty()) {
            QCOMPARE(w.page->currentPage(), fromPage);
            return;
        }
        // The current match is shown on its page, in view.
        auto check = [&](int index) {
            QCOMPARE(w.page->viewer()->currentSearchHit(), index);
            QCOMPARE(w.page->findCountText(), QStringLiteral("%1 of %2").arg(index + 1).arg(pages.size()));
            QCOMPARE(w.page->currentPage(), pages[index]);
            const QRectF r = w.page->viewer()->searchHits()[index].rects.first();
            QVERIFY(w.page->viewer()->viewport()->rect().contains(
                w.page->viewer()->pageToViewport(r.center()).toPoint()));
        };
        const int first = w.page->viewer()->currentSearchHit();
        check(first);
        const int n = int(pages.size());
        // Enter goes forward, Shift+Enter goes back, and the buttons do the same. With n hits,
        // going back from index 0 wraps to n−1 and going forward from n−1 wraps to 0. On one-hit
        // rows every step lands on the same hit.
        QTest::keyClick(field, Qt::Key_Return);
        check((first + 1) % n);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        check(first);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        check((first + n - 1) % n);
        QTest::mouseClick(w.find<QToolButton>("findNextButton"), Qt::LeftButton);
        check(first);
        QTest::mouseClick(w.find<QToolButton>("findPreviousButton"), Qt::LeftButton);
        check((first + n - 1) % n);

        // Escape closes the field and takes the highlights away.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!w.page->isFindOpen());
        QVERIFY(w.page->viewer()->searchHits().isEmpty());
    }

    // A 400-page booklet: the window keeps running while the search reads the
    // pages, and the first matches show before the search has ended.
    void searchStreamsResults() {
        ViewerWindow w(docArgs(_bigBooklet));
        QTRY_VERIFY(w.ready());
        PdfPageView* view = w.page->viewer();
        bool searchingAtFirstHit = false;
        // When the hit list first holds exactly one hit, records whether the search was still
        // running; it is still running only if results arrive before the search ends.
        connect(view, &PdfPageView::searchHitsChanged, this, [&] {
            if (!view->searchHits().isEmpty() && view->searchHits().size() <= 1) searchingAtFirstHit = view->isSearching();
        });
        w.page->openFind();
        QTest::keyClicks(w.find<QLineEdit>("findField"), QStringLiteral("Step 39"));
        QTest::keyClick(w.find<QLineEdit>("findField"), Qt::Key_Return);
        QVERIFY(view->isSearching());
        int ticks = 0;
        // A 5 ms timer counts how often the event loop ran during the search. More than three
        // ticks means the window was not blocked.
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isSearching(), 120000);
        QVERIFY(searchingAtFirstHit);
        QVERIFY2(ticks > 3, "the window did not run while the search read the pages");
        QList<int> pages;
        for (const PdfSearchHit& hit : view->searchHits()) pages.append(hit.page + 1);
        // "Step 39" matches page 39 and, inside longer numbers, pages 390 to 399: 11 hits. The
        // first one at or after page 1 is page 39.
        QCOMPARE(pages, (QList<int>{39, 390, 391, 392, 393, 394, 395, 396, 397, 398, 399}));
        QCOMPARE(w.page->findCountText(), QStringLiteral("1 of 11"));
        QCOMPARE(w.page->currentPage(), 39);
    }

    // ---- measure ---------------------------------------------------------

    // Two clicks, or a drag, give the length at real size: turned pages,
    // /UserUnit and crop boxes taken into account. M starts the tool, Escape ends it.
    void measure_data() {
        // Lengths count 72 points per inch, multiplied by any /UserUnit. Upright across, 252 − 36
        // = 216 pt gives 3 in, and the diagonal of 144 by 108 pt is 180 pt, giving 2.5 in. On the
        // turned page, 216 pt across gives 3 in and 144 pt down gives 2 in. With UserUnit 2, 108
        // pt × 2 = 216 gives 3 in. Turned and cropped with UserUnit 1.5, 144 by 108 gives 180 pt,
        // and 180 × 1.5 = 270 gives 3.75 in.
        QTest::addColumn<int>("page");
        QTest::addColumn<QPointF>("from"); // points on the shown page (the engine's, without /UserUnit)
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("drag");
        QTest::addColumn<double>("inches");
        QTest::newRow("upright, across") << 1 << QPointF(36, 36) << QPointF(252, 36) << false << 3.0;
        QTest::newRow("upright, dragged diagonally") << 1 << QPointF(72, 72) << QPointF(216, 180) << true << 2.5;
        QTest::newRow("turned, across") << 2 << QPointF(36, 100) << QPointF(252, 100) << false << 3.0;
        QTest::newRow("turned, down") << 2 << QPointF(100, 36) << QPointF(100, 180) << true << 2.0;
        QTest::newRow("UserUnit 2") << 3 << QPointF(36, 36) << QPointF(144, 36) << false << 3.0;
        QTest::newRow("turned, cropped, UserUnit 1.5")
            << 4 << QPointF(20, 20) << QPointF(164, 128) << false << 3.75;
    }
    void measure() {
        QFETCH(int, page);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(bool, drag);
        QFETCH(double, inches);
        ViewerWindow w(docArgs(_measured));
        QTRY_VERIFY(w.ready());
        w.page->viewer()->pageNavigator()->jump(page - 1, {}, 0);
        // Waits until the page is drawn, so pageToViewport maps onto the page actually shown.
        QTRY_VERIFY(w.page->viewer()->isCurrentPageShown());
        QTest::keyClick(w.page, Qt::Key_M);
        QVERIFY(w.page->isMeasuring());
        QVERIFY(w.find<QToolButton>("measureButton")->isChecked());
        PdfPageView* view = w.page->viewer();
        QWidget* port = view->viewport();
        QApplication::processEvents(); // scroll bars settle (Qt shows them on a queued call)
        const QPoint a = view->pageToViewport(from).toPoint(), b = view->pageToViewport(to).toPoint();
        // The sum of both bars' values before measuring; it is compared afterwards to show the
        // page did not move.
        const int scrolled = view->horizontalScrollBar()->value() + view->verticalScrollBar()->value();
        if (drag) {
            QTest::mousePress(port, Qt::LeftButton, {}, a);
            QTest::mouseMove(port, (a + b) / 2);
            QTest::mouseMove(port, b);
            QTest::mouseRelease(port, Qt::LeftButton, {}, b);
        } else {
            QTest::mouseClick(port, Qt::LeftButton, {}, a);
            // After the first click alone there is no length yet.
            QVERIFY(!w.page->measuredInches());
            QTest::mouseMove(port, b);
            QTest::mouseClick(port, Qt::LeftButton, {}, b);
        }
        // Measuring never pans the page.
        QCOMPARE(view->horizontalScrollBar()->value() + view->verticalScrollBar()->value(), scrolled);
        QVERIFY(w.page->measuredInches());
        // A 0.02 in tolerance absorbs rounding of the click points to whole pixels.
        QVERIFY2(std::abs(*w.page->measuredInches() - inches) < 0.02,
                 qPrintable(QString::number(*w.page->measuredInches())));
        QCOMPARE(w.page->measureText(), formatLength(*w.page->measuredInches(), LengthUnit::Inches));
        {
            // The length follows the unit the customer chose in the print screens.
            MemoryPreferences prefs;
            Preferences* before = Preferences::instance();
            Preferences::setInstance(&prefs);
            setPreferredLengthUnit(LengthUnit::Centimetres);
            const QString shown = w.page->measureText();
            Preferences::setInstance(before);
            QCOMPARE(shown, formatLength(*w.page->measuredInches(), LengthUnit::Centimetres));
        }

        // Escape ends the tool, clears the length and unchecks the button.
        QTest::keyClick(w.page, Qt::Key_Escape);
        QVERIFY(!w.page->isMeasuring());
        QVERIFY(!w.page->measuredInches());
        QVERIFY(!w.find<QToolButton>("measureButton")->isChecked());
    }

    void lengthText_data() {
        // Two decimals, rounded: 2.4949 gives 2.49. One inch is 2.54 cm, so 40 in gives 101.60 cm.
        QTest::addColumn<double>("inches");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("inches") << 3.0 << int(LengthUnit::Inches) << "3.00 in";
        QTest::newRow("inches, rounded") << 2.4949 << int(LengthUnit::Inches) << "2.49 in";
        QTest::newRow("centimetres") << 1.0 << int(LengthUnit::Centimetres) << "2.54 cm";
        QTest::newRow("centimetres, long") << 40.0 << int(LengthUnit::Centimetres) << "101.60 cm";
    }
    void lengthText() {
        QFETCH(double, inches);
        QFETCH(int, unit);
        QFETCH(QString, text);
        QCOMPARE(formatLength(inches, LengthUnit(unit)), text);
    }

    // ---- bookmarks -------------------------------------------------------

    void bookmarkHighlightFollowsPage_data() {
        // The active entry is the last one at or before the page, and when a parent and its child
        // share a page the child wins. The ancestors of the active entry are opened so its row is
        // listed. Page 12, past the last entry, keeps Sleeve bis.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QStringList>("expanded");
        QTest::newRow("page 1") << 1 << "Intro" << QStringList{};
        QTest::newRow("page 2 keeps the earlier one") << 2 << "Intro" << QStringList{};
        QTest::newRow("parent and child on one page") << 3 << "Front A" << QStringList{"Front"};
        QTest::newRow("grandchild") << 7 << "Detail" << QStringList{"Back", "Back A"};
        QTest::newRow("two siblings: the second") << 9 << "Sleeve bis" << QStringList{};
        QTest::newRow("past the last") << 12 << "Sleeve bis" << QStringList{};
    }
    void bookmarkHighlightFollowsPage() {
        QFETCH(int, page);
        QFETCH(QString, active);
        QFETCH(QStringList, expanded);
        ViewerWindow w(docArgs(_bookmarked));
        QTRY_VERIFY(w.ready());
        // The heading shows only when the document has bookmarks.
        QVERIFY(w.find<QLabel>("navigationHeading")->isVisible());
        // Start somewhere else so every case is a real page change.
        w.page->viewer()->pageNavigator()->jump(page == 5 ? 0 : 4, {}, 0);
        w.page->viewer()->pageNavigator()->jump(page - 1, {}, 0);
        QCOMPARE(w.page->currentPage(), page);
        QStringList activeRows;
        QStringList shownRows;
        for (BookmarkRow* row : w.page->bookmarkList()->findChildren<BookmarkRow*>()) {
            shownRows.append(row->node()->title);
            if (row->isActive()) activeRows.append(row->node()->title);
        }
        QCOMPARE(activeRows, QStringList{active});
        // Each ancestor that must be open has to be among the listed rows.
        for (const QString& title : expanded) QVERIFY2(shownRows.contains(title), qPrintable(title));
        // The active entry's own children stay closed.
        if (active == u"Front A") QVERIFY(shownRows.contains(QStringLiteral("Front B")));
        // expandedNodes maps nodes to their open flag, and no open node may carry the active
        // title.
        for (auto it = w.page->expandedNodes().cbegin(); it != w.page->expandedNodes().cend(); ++it)
            if (it.value() && it.key()->title == active) QFAIL("the active node was expanded");
    }

    void bookmarkTaps() {
        ViewerWindow w(docArgs(_bookmarked));
        QTRY_VERIFY(w.ready());
        // Returns null for a row that is not listed, meaning it sits under a closed parent.
        auto row = [&](const QString& title) -> BookmarkRow* {
            for (BookmarkRow* r : w.page->bookmarkList()->findChildren<BookmarkRow*>())
                if (r->node()->title == title) return r;
            return nullptr;
        };
        QVERIFY(row("Front"));
        QVERIFY(row("Front")->expander());
        QVERIFY(!row("Intro")->expander());
        QVERIFY(!row("Front A")); // collapsed at first

        _console.clear();
        // A tap logs the title and then the one-based page jumped to.
        QTest::mouseClick(row("Sleeve"), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(w.page->currentPage(), 9);
        QCOMPARE(_console, (QStringList{"Tap su bookmark: Sleeve", "Salto a pagina: 9"}));
        // Two entries on one page: the second stays highlighted after tapping the first.
        QVERIFY(row("Sleeve bis")->isActive());
        QVERIFY(!row("Sleeve")->isActive());

        _console.clear();
        QTest::mouseClick(row("No target"), Qt::LeftButton, {}, QPoint(20, 20));
        // A tap on an entry without a destination logs that and leaves the page on 9.
        QCOMPARE(_console, (QStringList{"Tap su bookmark: No target", "Bookmark senza destinazione"}));
        QCOMPARE(w.page->currentPage(), 9);

        // Expander opens and closes; the follow-up re-opens a closed branch on the next page change.
        QTest::mouseClick(row("Back")->expander(), Qt::LeftButton);
        QVERIFY(row("Back A"));
        QTest::mouseClick(row("Back A"), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(w.page->currentPage(), 6);
        QVERIFY(row("Back A")->isActive());
        QTest::mouseClick(row("Back")->expander(), Qt::LeftButton);
        QVERIFY(!row("Back A"));
        QVERIFY(!row("Detail"));
        // Page 7 is Detail's page. The follow-up opens Back and Back A again, and the indents show
        // the depth: 1 for Back A, 2 for Detail.
        QTest::mouseClick(w.find<QToolButton>("nextPageButton"), Qt::LeftButton);
        QCOMPARE(w.page->currentPage(), 7);
        QVERIFY(row("Detail"));
        QVERIFY(row("Detail")->isActive());
        QCOMPARE(row("Detail")->indent(), 2);
        QCOMPARE(row("Back A")->indent(), 1);
    }

    // The list scrolls, animated, until the active row is at its top; near
    // the end, until the end of the list is in view with the row.
    void bookmarkScroll_data() {
        // Page 10 can be scrolled to the top of the list. Page 40 is near the end, so the bar
        // stops at its maximum with the row fully in view. Page 1 brings the list back to the top.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("atTop");
        QTest::newRow("10th row") << 10 << QStringLiteral("Sheet 10") << true;
        QTest::newRow("last row") << 40 << QStringLiteral("Sheet 40") << false;
        QTest::newRow("back to the top") << 1 << QStringLiteral("Sheet 1") << true;
    }
    void bookmarkScroll() {
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(bool, atTop);
        ViewerWindow w(docArgs(_longList));
        QTRY_VERIFY(w.ready());
        QScrollArea* list = w.page->bookmarkList();
        QScrollBar* bar = list->verticalScrollBar();
        // Starts far from the target: page 1 before pages 10 and 40, page 21 before page 1. The
        // 400 ms wait lets that first scroll end before its position is taken.
        w.page->viewer()->pageNavigator()->jump(page == 1 ? 20 : 0, {}, 0);
        QTest::qWait(400);
        const int before = bar->value();
        w.page->viewer()->pageNavigator()->jump(page - 1, {}, 0);
        // More than 360 pixels of scrolling must be available, so the animated move is long enough
        // to sample.
        QVERIFY(bar->maximum() > 360);
        BookmarkRow* active = nullptr;
        QTRY_VERIFY((active = activeRow(w.page)) && active->node()->title == title);
        // Animated: the bar passes through values between the two ends.
        QSet<int> seen{bar->value()};
        // The comma expression records the bar's value on every poll, then waits until no
        // animation runs and the value has changed.
        QTRY_VERIFY_WITH_TIMEOUT((seen.insert(bar->value()), !animationRunning(w.page) && bar->value() != before), 2000);
        QVERIFY2(seen.size() > 2, qPrintable(QStringLiteral("%1 positions").arg(seen.size())));
        // The row's top edge in the list's viewport coordinates; 0 means it sits exactly at the
        // top.
        const int top = active->mapTo(list->viewport(), QPoint(0, 0)).y();
        if (atTop) {
            QCOMPARE(top, 0);
        } else {
            QCOMPARE(bar->value(), bar->maximum());
            QVERIFY(top >= 0 && top + active->height() <= list->viewport()->height());
        }
    }
};

// Creates the application object and runs every private slot in order, each data row as its own
// run.
QTEST_MAIN(TestViewerPage)
#include "test_viewer_page.moc"
