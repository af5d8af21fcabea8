// The tiled print screen driven through its widgets, offscreen: empty sheets
// start off, clicks switch sheets, a drag chooses the region, bad overlap is
// refused, and Print / Save as PDF send exactly the chosen sheets.
#include "core/common/console.h"
#include "core/utils/path_utils.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/primary_button.h"
#include "ui/components/secondary_button.h"
#include "ui/components/print/print_screen_parts.h"
#include "ui/print_single/print_preview_page.h"
#include "ui/print_tiled/print_tiled_page.h"
#include "ui/print_tiled/tile_preview_view.h"

#include "support/pdf_fixtures.h"
#include "support/print_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vl;

namespace {

int pageCountOf(const QByteArray& bytes, const QString& dir) {
    const QString path = QDir(dir).filePath(QStringLiteral("count.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return -1;
    f.write(bytes);
    f.close();
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None) return -1;
    return doc.pageCount();
}

// The two black squares of the A0 page, in points from its top-left corner.
const QList<QRectF> kA0Marks{QRectF(100, 100, 200, 200), QRectF(2000, 3000, 250, 250)};

// The sheets whose part of the page holds a mark: the ones that carry ink,
// worked out from where the marks are, not from the screen's own reading.
QStringList sheetsWithMarks(const TileLayout& layout) {
    QStringList labels;
    for (const TileSheet& s : layout.sheets) {
        const QRectF region(s.region.x, s.region.y, s.region.width, s.region.height);
        for (const QRectF& mark : kA0Marks)
            if (region.intersects(mark)) {
                labels << s.label;
                break;
            }
    }
    return labels;
}

QStringList enabledSheets(const TileLayout& layout) {
    QStringList labels;
    for (const TileSheet& s : layout.sheets)
        if (s.enabled) labels << s.label;
    return labels;
}

QString labelText(QWidget* p, const char* name) {
    auto* l = p->findChild<QLabel*>(QLatin1String(name));
    return l && l->isVisibleTo(p) ? l->text() : QString();
}

} // namespace

class PrintTiledScreenTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _a0;
    QWidget* _window = nullptr;
    NavigationStack* _stack = nullptr;
    printtest::FakePrintService* _printService = nullptr;

    PrintTiledPage* open() {
        auto* p = new PrintTiledPage(_a0, QStringLiteral("doc-13"), 1);
        _stack->push(p);
        // A small page can be read and drawn before the constructor returns:
        // wait on the state, not on the signal.
        if (!QTest::qWaitFor(
                [p] { return !p->state().isLoading && !p->state().isRendering && !p->state().layoutPending; },
                60000))
            return nullptr;
        if (!printtest::waitForPrinters(p)) return nullptr;
        return p;
    }
    static void clickSheet(PrintTiledPage* p, const QString& label) {
        for (const TileSheet& s : p->state().layout.sheets)
            if (s.label == label) {
                // Away from the overlaps, so the click is on this sheet only.
                const QRectF r = p->preview()->toWidget(s.region);
                QTest::mouseClick(p->preview(), Qt::LeftButton, {}, r.center().toPoint());
                return;
            }
        QFAIL("no such sheet");
    }
    static bool enabled(PrintTiledPage* p, const QString& label) {
        for (const TileSheet& s : p->state().layout.sheets)
            if (s.label == label) return s.enabled;
        return false;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        loadAppFonts();
        QDir().mkpath(_dir.filePath("docs"));
        setAppDocumentsDirectory(_dir.filePath("docs"));
        // An A0 sheet with two pieces: one near the top-left, one at the bottom right.
        _a0 = _dir.filePath(QStringLiteral("a0.pdf"));
        test::writeMarksPdf(_a0, 2384, 3370, kA0Marks);
        setConsoleSink([](const QString&) {});
    }
    void init() {
        MessageBar::clearHistory();
        _printService = printtest::installFakePrintService({QStringLiteral("Laser 400")});
        QVERIFY(printtest::showScreenWindow(_window, _stack, {1100, 800}));
    }
    void cleanup() {
        delete _window;
        _window = nullptr;
    }

    void emptySheetsStartOffAndClicksSwitchThem() {
        PrintTiledPage* p = open();
        QVERIFY(p);
        const TileLayout& layout = p->state().layout;
        QCOMPARE(layout.sheets.size(), size_t(25)); // 5 x 5 Letter sheets, auto
        // Exactly the sheets the marks fall on start on; the empty ones start off.
        const QStringList inked = sheetsWithMarks(layout);
        QVERIFY(inked.contains(QStringLiteral("A1")) && inked.contains(QStringLiteral("E5")));
        QCOMPARE(enabledSheets(layout), inked);
        QVERIFY(!enabled(p, "C3"));
        const int on = int(inked.size());
        QCOMPARE(labelText(p, "sheetsLine"), QStringLiteral("Sheets to print: %1 of 25").arg(on));
        clickSheet(p, "C3");
        QVERIFY(enabled(p, "C3"));
        QCOMPARE(p->state().layout.enabledCount(), on + 1);
        clickSheet(p, "A1");
        QVERIFY(!enabled(p, "A1"));
        if (!qEnvironmentVariableIsEmpty("VL_SHOTS")) {
            clickSheet(p, "A1");
            clickSheet(p, "C3");
            _window->grab().save(qEnvironmentVariable("VL_SHOTS") + "/tiled-screen.png");
        }
    }

    void printSendsTheChosenSheetsAsOneJob() {
        PrintTiledPage* p = open();
        QVERIFY(p);
        auto* copies = p->findChild<QLineEdit*>(QStringLiteral("copiesField"));
        copies->selectAll();
        QTest::keyClicks(copies, QStringLiteral("2"));
        // The job holds one page per sheet a mark falls on.
        const int on = int(sheetsWithMarks(p->state().layout).size());
        auto* print = p->findChild<PrimaryButton*>(QStringLiteral("printButton"));
        QTRY_VERIFY(print->isPressable());
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(_printService->jobs.size(), qsizetype(1), 30000);
        const auto& job = _printService->jobs.first();
        QCOMPARE(job.printer, QStringLiteral("Laser 400"));
        QCOMPARE(job.copies, 2);
        QCOMPARE(pageCountOf(job.bytes, _dir.path()), on);
        QTRY_VERIFY(MessageBar::history().contains(QStringLiteral("Print job sent!")));
        // The working file goes once the job has it.
        QTRY_VERIFY(QDir(_dir.filePath("docs")).entryList({"tiles_*.pdf"}).isEmpty());
    }

    void aDragChoosesTheRegionAndWholePageUndoesIt() {
        PrintTiledPage* p = open();
        QVERIFY(p);
        TilePreviewView* view = p->preview();
        const QRectF box = view->boxRect();
        printtest::drag(view, (box.topLeft() + QPointF(5, 5)).toPoint(),
                        (box.topLeft() + QPointF(box.width() / 3, box.height() / 4)).toPoint());
        QVERIFY(p->state().region.has_value());
        QTRY_VERIFY(!p->state().layoutPending);
        const PlanRect& area = p->state().layout.area;
        QVERIFY(area.width < 2384 / 2.0 && area.height < 3370 / 2.0);
        QVERIFY(p->state().layout.sheets.size() < 25);
        auto* whole = p->findChild<SecondaryButton*>(QStringLiteral("wholePageButton"));
        QVERIFY(whole->isVisibleTo(p));
        QTest::mouseClick(whole, Qt::LeftButton);
        QVERIFY(!p->state().region.has_value());
        QTRY_VERIFY(!p->state().layoutPending);
        QCOMPARE(p->state().layout.sheets.size(), size_t(25));
    }

    void overlapOutsideItsLimitsIsRefused() {
        PrintTiledPage* p = open();
        QVERIFY(p);
        auto* overlap = p->findChild<QLineEdit*>(QStringLiteral("overlapField"));
        overlap->selectAll();
        QTest::keyClicks(overlap, QStringLiteral("3"));
        QCOMPARE(labelText(p, "tilesNote"), QStringLiteral("The overlap must be between 0 and 2 inches"));
        QVERIFY(!p->findChild<PrimaryButton*>(QStringLiteral("printButton"))->isPressable());
        // Laying the sheets out again for another reason keeps the field's error.
        auto* paper = p->findChild<QComboBox*>(QStringLiteral("paperDropdown"));
        paper->setCurrentIndex(paper->findText(QStringLiteral("A4")));
        Q_EMIT paper->textActivated(QStringLiteral("A4"));
        QCOMPARE(p->state().paper, QStringLiteral("A4"));
        QTRY_VERIFY(!p->state().layoutPending);
        QCOMPARE(labelText(p, "tilesNote"), QStringLiteral("The overlap must be between 0 and 2 inches"));
        QVERIFY(!p->findChild<PrimaryButton*>(QStringLiteral("printButton"))->isPressable());
        overlap->selectAll();
        QTest::keyClicks(overlap, QStringLiteral("1"));
        QTRY_VERIFY(!p->state().layoutPending);
        QVERIFY(!p->state().layoutError);
        QCOMPARE(p->state().layout.overlap, 72.0);
    }

    void saveAsPdfWritesTheChosenSheets() {
        PrintTiledPage* p = open();
        QVERIFY(p);
        const QString target = _dir.filePath(QStringLiteral("saved.pdf"));
        savePdfChooser() = [target](QWidget*, std::function<void(QString)> chosen) { chosen(target); };
        QSignalSpy saved(p, &PrintTiledPage::saveFinished);
        auto* save = p->findChild<SecondaryButton*>(QStringLiteral("saveButton"));
        QTRY_VERIFY(save->isPressable());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().first().toBool(), true);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(pageCountOf(f.readAll(), _dir.path()), int(sheetsWithMarks(p->state().layout).size()));
    }

    void singlePageScreenSavesThePageAsItIs() {
        // A rotated page with an offset CropBox, saved from the single-page screen:
        // the file shows the same page at the same size.
        const QString page = _dir.filePath(QStringLiteral("rotated.pdf"));
        test::FixturePage fp;
        fp.media = {-100, 50, 1400, 1000};
        fp.crop = test::FixtureBox{-50, 80, 1300, 950};
        fp.rotate = 90;
        fp.seed = 3;
        test::writeFixturePdf(page, {fp});
        auto* screen = new PrintPreviewPage(page, QStringLiteral("doc-13"));
        _stack->push(screen);
        const QString target = _dir.filePath(QStringLiteral("page-copy.pdf"));
        savePdfChooser() = [target](QWidget*, std::function<void(QString)> chosen) { chosen(target); };
        QSignalSpy saved(screen, &PrintPreviewPage::pageSaved);
        QTest::mouseClick(screen->findChild<SecondaryButton*>(QStringLiteral("savePageButton")), Qt::LeftButton);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().first().toBool(), true);
        QString error;
        const QImage want = test::renderPage(page, 1, 24, &error), got = test::renderPage(target, 1, 24, &error);
        QVERIFY2(!got.isNull(), qPrintable(error));
        QCOMPARE(got.size(), want.size());
        QVERIFY(test::mismatchRatio(got, want) < 0.003);
    }

    // Sheets switched by hand name parts of the page on one grid: a change
    // that lays the page out on another grid clears them and says so; one
    // that keeps the grid keeps them.
    void handChoicesFollowTheGrid_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("orientation") << "orientation" << true;
        QTest::newRow("paper") << "paper" << true;
        QTest::newRow("overlap") << "overlap" << true;
        QTest::newRow("printer with other margins") << "printer margins" << true;
        QTest::newRow("printer with the same margins") << "printer" << false;
    }
    void handChoicesFollowTheGrid() {
        QFETCH(QString, change);
        QFETCH(bool, cleared);
        _printService->printers << QStringLiteral("Office 2");
        PrintTiledPage* p = open();
        QVERIFY(p);
        QVERIFY(!enabled(p, "C3"));
        clickSheet(p, "C3");
        QVERIFY(enabled(p, "C3"));
        const QString told = QStringLiteral(
            "The sheets were laid out again: sheets switched on or off by hand are back as they started.");
        auto* overlap = p->findChild<QLineEdit*>(QStringLiteral("overlapField"));
        if (change == "orientation") {
            auto* o = p->findChild<QComboBox*>(QStringLiteral("orientationDropdown"));
            o->setCurrentIndex(2);
            Q_EMIT o->activated(2);
        } else if (change == "paper") {
            auto* paper = p->findChild<QComboBox*>(QStringLiteral("paperDropdown"));
            paper->setCurrentIndex(paper->findText(QStringLiteral("A4")));
            Q_EMIT paper->textActivated(QStringLiteral("A4"));
        } else if (change == "overlap") {
            overlap->selectAll();
            QTest::keyClicks(overlap, QStringLiteral("1"));
        } else {
            if (change == "printer margins") _printService->margins = PrintableMargins{36, 36, 36, 36};
            auto* printers = p->findChild<QComboBox*>(QStringLiteral("printerDropdown"));
            const int office = printers->findText(QStringLiteral("Office 2"));
            QVERIFY(office >= 0);
            printers->setCurrentIndex(office);
            Q_EMIT printers->activated(office);
            if (change == "printer margins") QTRY_VERIFY(p->state().printerMargins.has_value());
            else QTest::qWait(50); // the margins' answer (none) comes back through the event loop
        }
        QTRY_VERIFY(!p->state().layoutPending);
        if (cleared) {
            QTRY_VERIFY(MessageBar::history().contains(told));
            QVERIFY(p->state().switched.empty());
            // Every sheet starts again from its ink.
            for (size_t i = 0; i < p->state().layout.sheets.size(); ++i)
                QCOMPARE(p->state().layout.sheets[i].enabled,
                         p->state().layout.fitsOneSheet() || bool(p->state().ink[i]));
        } else {
            QVERIFY(!MessageBar::history().contains(told));
            QVERIFY(enabled(p, "C3"));
            QCOMPARE(p->state().switched.size(), size_t(1));
        }
    }

    // The sheets are laid out on a worker after every change: until the grid
    // of the current choices is there, a click on a sheet, Print and Save do
    // nothing, and of several quick changes only the last one's grid is shown.
    void nothingActsOnAStaleGrid() {
        PrintTiledPage* p = open();
        QVERIFY(p);
        const QRectF c3 = [&] {
            for (const TileSheet& s : p->state().layout.sheets)
                if (s.label == QStringLiteral("C3")) return p->preview()->toWidget(s.region);
            return QRectF();
        }();
        QSignalSpy applied(p, &PrintTiledPage::layoutApplied);
        auto* orientation = p->findChild<QComboBox*>(QStringLiteral("orientationDropdown"));
        for (int choice : {1, 2}) { // portrait, then landscape
            orientation->setCurrentIndex(choice);
            Q_EMIT orientation->activated(choice);
        }
        auto* overlap = p->findChild<QLineEdit*>(QStringLiteral("overlapField"));
        overlap->selectAll();
        QTest::keyClicks(overlap, QStringLiteral("1"));
        // The new grid can only arrive through the event loop.
        QVERIFY(p->state().layoutPending);
        auto* print = p->findChild<PrimaryButton*>(QStringLiteral("printButton"));
        auto* save = p->findChild<SecondaryButton*>(QStringLiteral("saveButton"));
        QVERIFY(!print->isPressable());
        QVERIFY(!save->isPressable());
        const int before = p->state().layout.enabledCount();
        QTest::mouseClick(p->preview(), Qt::LeftButton, {}, c3.center().toPoint());
        QVERIFY(p->state().switched.empty());
        QCOMPARE(p->state().layout.enabledCount(), before);
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().layoutPending, 30000);
        QCOMPARE(applied.count(), 1);
        // The grid of the last choices: landscape, 1 in overlap.
        QVERIFY(p->state().layout.landscape);
        QCOMPARE(p->state().layout.overlap, 72.0);
        QVERIFY(p->state().switched.empty());
        // Its sheets start from their own ink.
        QCOMPARE(p->state().ink.size(), p->state().layout.sheets.size());
        for (size_t i = 0; i < p->state().layout.sheets.size(); ++i)
            QCOMPARE(p->state().layout.sheets[i].enabled, bool(p->state().ink[i]));
        QTRY_VERIFY(print->isPressable());
        QVERIFY(_printService->jobs.isEmpty());
    }

    // Pages no one can tile or read are refused with a message before any
    // work on them, and nothing can be printed.
    void hostilePagesAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("message");
        QTest::newRow("200,000 in square") << "huge" << "tilesNote"
                                           << "This would need more than 2000 sheets of this paper. Choose a smaller "
                                              "region to print.";
        QTest::newRow("10^13 pt wide") << "wide" << "tilesNote"
                                       << "This would need more than 2000 sheets of this paper. Choose a smaller "
                                          "region to print.";
        QTest::newRow("content unpacking to 300 MB")
            << "inflating" << "previewMessage"
            << "The page could not be read: This page's content unpacks to more than 256 MB, too much to read safely";
    }
    void hostilePagesAreRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, where);
        QFETCH(QString, message);
        const QString file = _dir.filePath(kind + QStringLiteral(".pdf"));
        if (kind == "huge") test::writeBarePagePdf(file, 14400, 14400, 1000);
        else if (kind == "wide") test::writeBarePagePdf(file, 1e13, 792);
        else test::writeInflatingPdf(file, 300LL * 1024 * 1024);
        auto* p = new PrintTiledPage(file, QStringLiteral("doc-13"), 1);
        _stack->push(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().isLoading, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(p, where.toLatin1().constData()), message, 60000);
        QVERIFY(!p->findChild<PrimaryButton*>(QStringLiteral("printButton"))->isPressable());
        QVERIFY(!p->findChild<SecondaryButton*>(QStringLiteral("saveButton"))->isPressable());
    }
};

QTEST_MAIN(PrintTiledScreenTest)
#include "test_print_tiled_screen.moc"
