// The projector mode and actual size on two screens (the offscreen platform
// with a laptop and a 1920 x 1080 projector): the projector window shows the
// tool's frame, blackout, the activity record, setups across a restart, and
// the viewer's actual-size zoom following the stored calibration per screen.

#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/projection/projector_setups.h"
#include "platform/qsettings_preferences.h"
#include "support/test_pdf_builder.h"
#include "support/two_screens.h"
#include "ui/app/routes.h"
#include "ui/app/navigation_stack.h"
#include "ui/projector/projector_mode_page.h"
#include "ui/projector/projector_views.h"
#include "ui/projector/projector_window.h"
#include "ui/projector/screen_calibration.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>

using namespace vl;
using namespace vl::test;

namespace {

// Prefers the VL_BIN_DIR environment variable and falls back to the VL_BIN_DIR macro, so the
// helper programs (the sample-document writer and the pattern tool) can be run from another build
// directory without recompiling.
QString bin(const QString& name) { return qEnvironmentVariable("VL_BIN_DIR", QStringLiteral(VL_BIN_DIR)) + "/" + name; }

// Returns the share of pixels that differ exactly, from 0 to 1; images of different sizes count as
// wholly different (1). For example, on a 1920 x 1080 picture, 10,368 differing pixels give 0.005,
// the limit used against the pattern tool.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1;
    // Both images are compared in one pixel format, so a grab and a PNG read back with different
    // formats can still match pixel for pixel.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) differ += x.pixel(col, row) != y.pixel(col, row) ? 1 : 0;
    // The pixel count is taken in double before multiplying width by height.
    return double(differ) / (double(x.width()) * x.height());
}

// Width in pixels of the dark run through the middle row of `image`.
int darkRun(const QImage& image, int y) {
    // `run` counts the current stretch of dark pixels and `best` keeps the longest. A row of 120
    // dark pixels broken by one light pixel and then 5 more dark ones gives 120; a row with no
    // pixel darker than gray 100 gives 0.
    int best = 0, run = 0;
    for (int x = 0; x < image.width(); ++x) {
        run = qGray(image.pixel(x, y)) < 100 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Projector-pixel corners of a keystoned area inside the 1920 x 1080 projector. Index i is the
// corner moved by moveCorner(i), the order flattened into the tool's --corners argument, and the
// image of table corners (0,0), (24,0), (24,18), (0,18) in measureInTableUnits.
const Quad kQuad{QPointF(330, 70), QPointF(1590, 110), QPointF(1850, 1040), QPointF(80, 1000)};

} // namespace

class TestProjectorMode : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // `_layered` is the fixture written by the sample-documents program; `_square` is the Letter
    // page with the 1 in square, used by the actual-size test.
    QString _layered, _square;
    // Owned here and handed to Preferences as a raw pointer. Each call to usePreferences opens
    // prefs.ini in the same temporary directory, so a second call reads back what the first
    // stored, as a restart would.
    std::unique_ptr<QSettingsPreferences> _prefs;
    // Pairs of "action documentId" and the UTF-8 JSON of the details, appended by the activity
    // logger set in initTestCase; blackoutAndRecord clears it before counting.
    QList<QPair<QString, QString>> _records;

    void usePreferences() {
        _prefs = std::make_unique<QSettingsPreferences>(_dir.filePath("prefs.ini"));
        Preferences::setInstance(_prefs.get());
    }

    // Defaults to `_layered` when no path is given. Layer names are always resolved against
    // `_layered`, even when another path is shown, and names it does not know are collected and
    // dropped. The caller owns the returned page, which is already shown at 1200 x 760.
    std::unique_ptr<ProjectorModePage> openMode(const QStringList& layerNames = {}, QString path = {}) {
        if (path.isEmpty()) path = _layered;
        PrintLayers layers;
        if (!layerNames.isEmpty()) {
            layers.layers = readLayersFromFile(_layered);
            QStringList unknown;
            layers.choice = layers.layers.choiceFromNames(layerNames, &unknown);
        }
        auto page = std::make_unique<ProjectorModePage>(
            QVariantMap{{"path", path}, {"documentId", "doc-7"}, {"page", 1}, {"layers", QVariant::fromValue(layers)}});
        page->resize(1200, 760);
        page->show();
        return page;
    }

    // Waits up to 20 s until the source is read and the renderer is idle. Tests call it before
    // grabbing the projector picture and again at their end, so no render is still under way when
    // the page is destroyed.
    static bool settle(ProjectorModePage* page) {
        return QTest::qWaitFor([page] { return page->isSourceReady() && !page->renderer()->isBusy(); }, 20000);
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        setConsoleSink([](const QString&) {});
        // The PROJECTOR screen is set up by main; every test that projects depends on it.
        QVERIFY(screenNamed("PROJECTOR"));
        _layered = _dir.filePath("layered.pdf");
        // The sample-documents program must exit with 0, or the layered fixture cannot be trusted.
        QCOMPARE(QProcess::execute(bin("vellmora-sample-documents"), {"--fixture", "layered", _layered}), 0);
        // A Letter page with a 1 in black square 2 in from the left, 3 in from the top.
        test::TestPdfBuilder b(1);
        // Fills a 72 x 72 pt square at x 144, y 504 from the bottom-left origin of a 792 pt high
        // Letter page: its left edge is 144/72 = 2 in, its top is (792 - 576)/72 = 3 in down, and
        // its middle row is 3.5 in down, the row darkRun reads.
        b.page(0).replaceKey("/Contents",
                             QPDFObjectHandle::newStream(&b.pdf(), std::string("0 0 0 rg 144 504 72 72 re f\n")));
        _square = b.write(_dir.filePath("square.pdf"));
        // The logger finishes at once and only records, so blackoutAndRecord can count the entries
        // right after settle.
        ProjectorModePage::setActivityLogger([this](QString action, QString id, JsonFields details) -> QCoro::Task<> {
            _records << qMakePair(action + " " + id, QString::fromUtf8(details.encode()));
            co_return;
        });
        usePreferences();
    }

    // Each row holds the options given to the pattern tool and the layer names for openMode. The
    // test parses the same options to set the page's placement and look, so page and tool render
    // with equal settings.
    void windowShowsTheToolsFrame_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("layers");
        QTest::newRow("one size, inverted, moved and turned")
            << QStringList{"--layers", "M,Cutting lines", "--invert", "--offset", "4,2", "--rotate", "15"}
            << QStringList{"M", "Cutting lines"};
        QTest::newRow("as printed, mirrored, thicker")
            << QStringList{"--offset", "12,3", "--rotate", "90", "--mirror", "--line-weight", "3"} << QStringList{};
    }
    void windowShowsTheToolsFrame() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, layers);
        auto page = openMode(layers);
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        // The projector window must match the tool's --screen 1920x1080, or differingShare would
        // return 1 on size alone.
        QCOMPARE(page->projectorWindow()->pixelSize(), QSize(1920, 1080));
        for (int i = 0; i < 4; ++i) page->moveCorner(i, kQuad[size_t(i)]);
        page->setSurface(QSizeF(24, 18));
        // Both rows carry --offset and --rotate, so these indexes are found. "4,2" becomes the
        // offset (4, 2).
        const int offsetAt = int(options.indexOf("--offset"));
        const QStringList offset = options[offsetAt + 1].split(',');
        const int rotateAt = int(options.indexOf("--rotate"));
        page->setPlacement(ProjectionPlacement{QPointF(offset[0].toDouble(), offset[1].toDouble()),
                                               options[rotateAt + 1].toDouble(), options.contains("--mirror")});
        // With no --line-weight, indexOf returns -1 and the weight is 0; the second row gives 3.
        const int weightAt = int(options.indexOf("--line-weight"));
        page->setLook(ProjectionLook{options.contains("--invert"), weightAt >= 0 ? options[weightAt + 1].toInt() : 0});
        QVERIFY(settle(page.get()));
        QVERIFY(QTest::qWaitForWindowExposed(page->projectorWindow()));
        QCOMPARE(page->projectorWindow()->screen()->name(), QStringLiteral("PROJECTOR"));
        const QImage shown = page->projectorWindow()->grab().toImage();

        const QString png = _dir.filePath("tool.png");
        QProcess tool;
        // The corners are kQuad flattened in order, and the surface is the same 24 x 18 set on the
        // page, with the row's options appended.
        tool.start(bin("vellmora-pattern"),
                   QStringList{"project", _layered, "--page", "1", "--screen", "1920x1080", "--corners",
                               "330,70,1590,110,1850,1040,80,1000", "--surface", "24,18", "--out", png} +
                       options);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const double share = differingShare(shown, QImage(png));
        // At most 0.5 % of the projector's pixels may differ from the tool's PNG.
        QVERIFY2(share < 0.005, qPrintable(QString::number(share)));
    }

    void blackoutAndRecord() {
        _records.clear();
        auto page = openMode();
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        QVERIFY(settle(page.get()));
        // Settling after the screen is chosen leaves exactly one record, for page 1 of doc-7, with
        // the surface size in its details.
        QCOMPARE(_records.size(), 1);
        QCOMPARE(_records[0].first, QStringLiteral("PROJECT doc-7"));
        QVERIFY2(_records[0].second.startsWith("{\"page\":1,\"surface_width\":"), qPrintable(_records[0].second));
        QVERIFY(_records[0].second.contains("\"surface_height\":"));
        // B blanks the projector, B again brings the page back.
        QTest::keyClick(page->projectorWindow(), Qt::Key_B);
        QVERIFY(page->projectorWindow()->isBlackout());
        QImage dark = page->projectorWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage black(dark.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        // During blackout not a single pixel may differ from pure black.
        QCOMPARE(differingShare(dark, black), 0.0);
        QTest::keyClick(page.get(), Qt::Key_B);
        QVERIFY(!page->projectorWindow()->isBlackout());
        // Back from blackout, more than 0.1 % of the pixels must no longer be black.
        QVERIFY(differingShare(page->projectorWindow()->grab().toImage(), black) > 0.001);
    }

    // Arrow keys: the page moves 1/8 in (Shift: 1 in); calibrating, the selected corner 1 px (Shift: 10).
    void arrowKeys() {
        auto page = openMode();
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        QTest::keyClick(page.get(), Qt::Key_Right);
        QTest::keyClick(page.get(), Qt::Key_Down, Qt::ShiftModifier);
        // Right moves 1/8 in along x and Shift+Down moves 1 in along y, giving (0.125, 1).
        QCOMPARE(page->placement().offset, QPointF(0.125, 1));
        page->setCalibrating(true);
        page->selectCorner(2);
        const QPointF before = page->calibration().corners[2];
        QTest::keyClick(page.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(page.get(), Qt::Key_Up);
        // Shift+Left moves corner 2 by -10 px and Up by -1 px; the offset check below shows that
        // calibrating moves the corner instead of the page.
        QCOMPARE(page->calibration().corners[2], before + QPointF(-10, -1));
        QCOMPARE(page->placement().offset, QPointF(0.125, 1));
        QVERIFY(settle(page.get()));
    }

    // "Go to" lists the page's bookmarks (not the other pages'), and choosing
    // one puts its point under the middle of the projected area.
    void goToBookmarkMovesThePiece() {
        // A 12 x 10 in page 1 with a piece at 2 in, 3 in (an /XYZ destination) and
        // one that shows the whole page; page 2's bookmark is not offered.
        test::TestPdfBuilder b(2, 864, 720);
        // 864 x 720 pt is 12 x 10 in. The destination's x 144 pt is 2 in, and its y of 504 pt from
        // the bottom is (720 - 504)/72 = 3 in from the top, the expected point (2, 3).
        QPDFObjectHandle piece = QPDFObjectHandle::parse("[0 /XYZ 144 504 0]");
        // A destination array names its page by the page object, so the placeholder 0 is replaced
        // with page 1's object.
        piece.setArrayItem(0, b.pdf().getAllPages()[0]);
        auto a = b.item("Collar");
        a.replaceKey("/Dest", piece);
        // The third item points to page index 1, which is the second page, so the list must hold
        // only the first two.
        b.setOutline({a, b.itemToPage("Whole sheet", 0), b.itemToPage("Other page", 1)});
        const QString path = b.write(_dir.filePath("pieces.pdf"));
        auto page = openMode({}, path);
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        for (int i = 0; i < 4; ++i) page->moveCorner(i, kQuad[size_t(i)]);
        page->setSurface(QSizeF(24, 18));
        page->turn(90);
        QSignalSpy ready(page.get(), &ProjectorModePage::bookmarksReady);
        // Passes whether the signal arrives during the wait or has already been counted by the
        // spy.
        QVERIFY(ready.wait(20000) || ready.count() == 1);
        auto* list = page->findChild<QComboBox*>("projectorGoTo");
        QVERIFY(list && list->isEnabled());
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("Collar"));
        QCOMPARE(list->itemText(1), QStringLiteral("Whole sheet"));
        const ProjectorCalibration cal = page->calibration();
        const QPointF screenCentre(960, 540);
        const QList<QPointF> expected = {QPointF(2, 3), QPointF(6, 5)};
        for (int entry = 0; entry < 2; ++entry) {
            // By keyboard, as the operator would pick it.
            list->setFocus();
            // Home selects entry 0; for entry 1, Down moves on from it.
            QTest::keyClick(list, entry == 0 ? Qt::Key_Home : Qt::Key_Down);
            QCOMPARE(list->currentIndex(), entry);
            QCOMPARE(page->placement().rotation, 90.0); // the turn stays
            // The bookmark point goes from page inches to table inches through the placement of
            // the 12 x 10 in page, then to projector pixels through the calibration. It must land
            // within 1e-6 px of the screen centre (960, 540); the whole-sheet entry uses the page
            // middle (6, 5).
            const QPointF lit = cal.tableToProjector()->map(page->placement().pageToTable(QSizeF(12, 10)).map(expected[entry]));
            QVERIFY2(QLineF(lit, screenCentre).length() < 1e-6,
                     qPrintable(QStringLiteral("entry %1 lit at %2,%3").arg(entry).arg(lit.x()).arg(lit.y())));
        }
        QVERIFY(settle(page.get()));
    }

    // Measuring on the projector's picture gives lengths on the table, in the unit chosen.
    void measureInTableUnits_data() {
        QTest::addColumn<LengthUnit>("unit");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("inches") << LengthUnit::Inches << QStringLiteral(" in");
        QTest::newRow("centimetres") << LengthUnit::Centimetres << QStringLiteral(" cm");
    }
    void measureInTableUnits() {
        QFETCH(LengthUnit, unit);
        QFETCH(QString, symbol);
        auto page = openMode();
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        for (int i = 0; i < 4; ++i) page->moveCorner(i, kQuad[size_t(i)]);
        page->setSurface(QSizeF(24, 18));
        page->setUnit(unit);
        QVERIFY(settle(page.get()));
        auto* measure = page->findChild<QCheckBox*>("measure");
        QVERIFY(measure);
        measure->click();
        ProjectorPreview* preview = page->preview();
        QVERIFY(preview->isMeasuring());
        // From table point 2,3 to 20,15 (21.63 in) on the keystoned quad, dragged on the picture.
        QTransform tableToPixels;
        // Maps the 24 x 18 in table onto kQuad in projector pixels; the preview's toView then
        // takes projector pixels to the widget where the mouse acts.
        QVERIFY(QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(24, 0), QPointF(24, 18), QPointF(0, 18)}),
                                       QPolygonF({kQuad[0], kQuad[1], kQuad[2], kQuad[3]}), tableToPixels));
        const QTransform toView = preview->toView();
        const QPoint from = toView.map(tableToPixels.map(QPointF(2, 3))).toPoint();
        const QPoint to = toView.map(tableToPixels.map(QPointF(20, 15))).toPoint();
        QTest::mousePress(preview, Qt::LeftButton, {}, from);
        // The midway move makes the drag pass through a move event before it reaches its end.
        QTest::mouseMove(preview, (from + to) / 2);
        QTest::mouseMove(preview, to);
        QTest::mouseRelease(preview, Qt::LeftButton, {}, to);
        const QString text = page->findChild<QLabel*>("measureResult")->text();
        QVERIFY2(text.endsWith(symbol), qPrintable(text));
        // chopped drops the unit, so "21.60 in" yields 21.60.
        const double shown = text.chopped(symbol.size()).toDouble();
        // sqrt(18² + 12²) = sqrt(468) ≈ 21.63 in, or about 54.95 cm.
        const double expected = toUnit(QLineF(QPointF(2, 3), QPointF(20, 15)).length(), unit);
        // The picture is about a third of the projector's size: a view pixel is about 0.05 in.
        QVERIFY2(std::abs(shown - expected) < toUnit(0.15, unit), qPrintable(text));
        // Switching the unit shows the same line in the other unit.
        const LengthUnit other = unit == LengthUnit::Inches ? LengthUnit::Centimetres : LengthUnit::Inches;
        page->setUnit(other);
        const QString again = page->findChild<QLabel*>("measureResult")->text();
        // section takes the number before the space. The first value is taken back to inches and
        // then into the other unit; for example, 21.60 in becomes 54.86 cm, which must agree
        // within 0.02.
        QVERIFY2(std::abs(again.section(' ', 0, 0).toDouble() - toUnit(toInches(shown, unit), other)) < 0.02,
                 qPrintable(again));
        // Leaving the tool clears the line.
        measure->click();
        QVERIFY(!preview->measureLine());
        QVERIFY(page->findChild<QLabel*>("measureResult")->text().isEmpty());
        QVERIFY(settle(page.get()));
    }

    // The map shows the page's picture where the page lies, not only its outline.
    void mapShowsThePage() {
        auto page = openMode();
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        QSignalSpy picture(page.get(), &ProjectorModePage::pictureReady);
        QVERIFY(picture.wait(30000) || picture.count() == 1);
        QVERIFY(!page->map()->picture.isNull());
        QVERIFY(settle(page.get()));
        const QImage shot = page->map()->grab().toImage();
        // The map's page area holds the pattern's coloured lines, not a plain fill.
        const QSizeF inches = page->map()->pageInches;
        // Composes page inches to table inches with the map's own view transform, giving the
        // page's rectangle in map pixels; intersecting with the grab keeps sampling inside the
        // image.
        const QTransform pt = page->placement().pageToTable(inches) * page->map()->toView();
        const QRect area = pt.mapRect(QRectF(QPointF(0, 0), inches)).toAlignedRect().intersected(shot.rect());
        QSet<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2) colours.insert(shot.pixel(x, y));
        // Every second pixel in both directions is sampled; more than 20 distinct colours means
        // the page's picture is drawn, not just an outline or a flat fill.
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    }

    void setupsSurviveARestart() {
        {
            // The inner block destroys this page before the preferences are reopened.
            auto page = openMode();
            page->setProjectorScreen(screenNamed("PROJECTOR"));
            for (int i = 0; i < 4; ++i) page->moveCorner(i, kQuad[size_t(i)]);
            page->setSurface(QSizeF(24, 18));
            QVERIFY(page->saveSetup("Cutting table"));
            QVERIFY(settle(page.get()));
        }
        // A setup of a projector that is not connected now.
        ProjectorSetup gone{"Studio", {"GONE", QSize(1280, 800)}, kQuad, QSizeF(30, 20), LengthUnit::Centimetres};
        QVERIFY(saveProjectorSetup(gone));
        // A new store on the same file, as the next start reads it.
        usePreferences();
        auto page = openMode();
        // With no screen chosen, the page starts from the setup of the remembered projector.
        QCOMPARE(page->calibration().corners, kQuad); // started calibrated for the remembered projector
        QCOMPARE(page->calibration().surface, QSizeF(24, 18));
        auto* setups = page->findChild<QComboBox*>("projectorSetups");
        QVERIFY(setups);
        QCOMPARE(setups->count(), 2);
        QCOMPARE(setups->itemText(0), QStringLiteral("Cutting table"));
        QCOMPARE(setups->itemText(1), QStringLiteral("Studio (not connected)"));
        setups->setCurrentIndex(1);
        QCOMPARE(page->setupNotice(), QStringLiteral("Screen GONE is not connected"));
        // Using a setup whose screen is absent fails and leaves the current corners as they are.
        QVERIFY(!page->useSetup("Studio"));
        QCOMPARE(page->calibration().corners, kQuad);
        QVERIFY(page->useSetup("Cutting table"));
        QVERIFY(settle(page.get()));
    }

    // With a stored calibration the 1-in square is that many pixels, on each screen.
    void actualSizeFollowsTheScreen() {
        // 120 px/in for the laptop and 80 px/in for the projector, keyed by each screen's
        // identity.
        storeScreenPixelsPerInch(screenIdentity(screenNamed("LAPTOP")), 120);
        storeScreenPixelsPerInch(screenIdentity(screenNamed("PROJECTOR")), 80);
        RouteTable routes;
        registerAppRoutes(routes);
        NavigationStack stack(routes);
        stack.pushNamed(QStringLiteral("/pdf"), QVariantMap{{"documentPath", _square}, {"documentId", "sq"}});
        auto* viewer = qobject_cast<PdfPreviewPage*>(stack.currentPage());
        QVERIFY(viewer);
        stack.setGeometry(QRect(50, 50, 1100, 740));
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QTRY_VERIFY_WITH_TIMEOUT(viewer->isViewerReady() && viewer->hasReadLayers(), 20000);
        // Ctrl+1 switches the viewer to actual size.
        QTest::keyClick(viewer, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(viewer->isActualSize());
        // Scrolls to the top-left so the page's top is in view, then grabs the viewport. Pixels
        // per inch come from the page height over Letter's 11 in, and the dark run is read 3.5 in
        // down, through the square. Returns -1 if the page is not shown within 10 s.
        auto measure = [&] {
            PdfPageView* view = viewer->viewer();
            view->horizontalScrollBar()->setValue(0);
            view->verticalScrollBar()->setValue(0);
            QTest::qWait(50);
            if (!QTest::qWaitFor([view] { return view->isCurrentPageShown(); }, 10000)) return -1;
            const QImage g = view->viewport()->grab().toImage();
            const QRect page = view->pageRect();
            // The square's middle row: 3.5 in down the page.
            const double ppi = page.height() / 11.0;
            return darkRun(g, int(page.top() + 3.5 * ppi));
        };
        const int onLaptop = measure();
        // The 1 in square must be 120 px wide, within 1 px.
        QVERIFY2(std::abs(onLaptop - 120) <= 1, qPrintable(QString::number(onLaptop)));
        // Moved to the projector's screen: 80 px/in there.
        stack.windowHandle()->setScreen(screenNamed("PROJECTOR"));
        stack.setGeometry(QRect(1330, 50, 1100, 740));
        QTRY_VERIFY(viewer->isActualSize());
        const int onProjector = measure();
        QVERIFY2(std::abs(onProjector - 80) <= 1, qPrintable(QString::number(onProjector)));
        // Zooming otherwise ends actual size.
        viewer->zoomIn();
        QVERIFY(!viewer->isActualSize());
    }

    // The calibration dialog: a card measured at 337 px wide, or a 480 px line measured at 10.16 cm.
    void calibrationDialogStoresPerScreen() {
        QScreen* laptop = screenNamed("LAPTOP");
        ScreenCalibrationDialog card(laptop);
        card.setCardWidthPixels(337);
        QVERIFY(card.save());
        // A card 85.60 mm wide is 3.370 in, so 337 px gives about 100.0 px/in.
        QCOMPARE(*storedScreenPixelsPerInch(screenIdentity(laptop)), 337 / (85.60 / 25.4));
        ScreenCalibrationDialog ruler(laptop);
        ruler.setRulerMode(true);
        ruler.setRulerMeasurement("10.16", LengthUnit::Centimetres);
        QVERIFY(ruler.save());
        // 10.16 cm is 4 in, and the dialog's 480 px line over 4 in is 120 px/in.
        QCOMPARE(*storedScreenPixelsPerInch(screenIdentity(laptop)), 120.0);
        ruler.setRulerMeasurement("0.1", LengthUnit::Inches); // 4800 px/in: a slip, not a screen
        QVERIFY(!ruler.save());
        // The refused measurement leaves the stored value unchanged.
        QCOMPARE(*storedScreenPixelsPerInch(screenIdentity(laptop)), 120.0);
        // The other screen keeps its own.
        QVERIFY(storedScreenPixelsPerInch(screenIdentity(screenNamed("PROJECTOR"))) != 120.0);
    }
};

int main(int argc, char** argv) {
    QTemporaryDir screens;
    // The two screens are set up before QApplication exists, and the test exits with 1 if they
    // cannot be. The temporary directory lives for the whole run.
    if (!vl::test::useLaptopAndProjectorScreens(screens)) return 1;
    QApplication app(argc, argv);
    TestProjectorMode test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_projector_mode.moc"
