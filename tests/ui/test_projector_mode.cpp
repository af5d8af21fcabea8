// The projector mode and actual size on two screens (the offscreen platform
// with a laptop and a 1920 x 1080 projector): the projector window shows the
// tool's frame, blackout, the activity record, setups across a restart, and
// the viewer's actual-size zoom following the stored calibration per screen.

#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/projection/projector_setups.h"
#include "platform/qsettings_preferences.h"
#include "support/test_pdf_builder.h"
#include "ui/app/routes.h"
#include "ui/app/navigation_stack.h"
#include "ui/projector/projector_mode_page.h"
#include "ui/projector/projector_window.h"
#include "ui/projector/screen_calibration.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QWindow>

using namespace vl;

namespace {

QString bin(const QString& name) { return qEnvironmentVariable("VL_BIN_DIR", QStringLiteral(VL_BIN_DIR)) + "/" + name; }

QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    return nullptr;
}

double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) differ += x.pixel(col, row) != y.pixel(col, row) ? 1 : 0;
    return double(differ) / (double(x.width()) * x.height());
}

// Width in pixels of the dark run through the middle row of `image`.
int darkRun(const QImage& image, int y) {
    int best = 0, run = 0;
    for (int x = 0; x < image.width(); ++x) {
        run = qGray(image.pixel(x, y)) < 100 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

const Quad kQuad{QPointF(330, 70), QPointF(1590, 110), QPointF(1850, 1040), QPointF(80, 1000)};

} // namespace

class TestProjectorMode : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _layered, _square;
    std::unique_ptr<QSettingsPreferences> _prefs;
    QList<QPair<QString, QString>> _records;

    void usePreferences() {
        _prefs = std::make_unique<QSettingsPreferences>(_dir.filePath("prefs.ini"));
        Preferences::setInstance(_prefs.get());
    }

    std::unique_ptr<ProjectorModePage> openMode(const QStringList& layerNames = {}) {
        PrintLayers layers;
        if (!layerNames.isEmpty()) {
            layers.layers = readLayersFromFile(_layered);
            QStringList unknown;
            layers.choice = layers.layers.choiceFromNames(layerNames, &unknown);
        }
        auto page = std::make_unique<ProjectorModePage>(
            QVariantMap{{"path", _layered}, {"documentId", "doc-7"}, {"page", 1}, {"layers", QVariant::fromValue(layers)}});
        page->resize(1200, 760);
        page->show();
        return page;
    }

    static bool settle(ProjectorModePage* page) {
        return QTest::qWaitFor([page] { return page->isSourceReady() && !page->renderer()->isBusy(); }, 20000);
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        setConsoleSink([](const QString&) {});
        QVERIFY(screenNamed("PROJECTOR"));
        _layered = _dir.filePath("layered.pdf");
        QCOMPARE(QProcess::execute(bin("vellmora-sample-documents"), {"--fixture", "layered", _layered}), 0);
        // A Letter page with a 1 in black square 2 in from the left, 3 in from the top.
        test::TestPdfBuilder b(1);
        b.page(0).replaceKey("/Contents",
                             QPDFObjectHandle::newStream(&b.pdf(), std::string("0 0 0 rg 144 504 72 72 re f\n")));
        _square = b.write(_dir.filePath("square.pdf"));
        ProjectorModePage::setActivityLogger([this](QString action, QString id, JsonFields details) -> QCoro::Task<> {
            _records << qMakePair(action + " " + id, QString::fromUtf8(details.encode()));
            co_return;
        });
        usePreferences();
    }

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
        QCOMPARE(page->projectorWindow()->pixelSize(), QSize(1920, 1080));
        for (int i = 0; i < 4; ++i) page->moveCorner(i, kQuad[size_t(i)]);
        page->setSurface(QSizeF(24, 18));
        const int offsetAt = int(options.indexOf("--offset"));
        const QStringList offset = options[offsetAt + 1].split(',');
        const int rotateAt = int(options.indexOf("--rotate"));
        page->setPlacement(ProjectionPlacement{QPointF(offset[0].toDouble(), offset[1].toDouble()),
                                               options[rotateAt + 1].toDouble(), options.contains("--mirror")});
        const int weightAt = int(options.indexOf("--line-weight"));
        page->setLook(ProjectionLook{options.contains("--invert"), weightAt >= 0 ? options[weightAt + 1].toInt() : 0});
        QVERIFY(settle(page.get()));
        QVERIFY(QTest::qWaitForWindowExposed(page->projectorWindow()));
        QCOMPARE(page->projectorWindow()->screen()->name(), QStringLiteral("PROJECTOR"));
        const QImage shown = page->projectorWindow()->grab().toImage();

        const QString png = _dir.filePath("tool.png");
        QProcess tool;
        tool.start(bin("vellmora-pattern"),
                   QStringList{"project", _layered, "--page", "1", "--screen", "1920x1080", "--corners",
                               "330,70,1590,110,1850,1040,80,1000", "--surface", "24,18", "--out", png} +
                       options);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const double share = differingShare(shown, QImage(png));
        QVERIFY2(share < 0.005, qPrintable(QString::number(share)));
    }

    void blackoutAndRecord() {
        _records.clear();
        auto page = openMode();
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        QVERIFY(settle(page.get()));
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
        QCOMPARE(differingShare(dark, black), 0.0);
        QTest::keyClick(page.get(), Qt::Key_B);
        QVERIFY(!page->projectorWindow()->isBlackout());
        QVERIFY(differingShare(page->projectorWindow()->grab().toImage(), black) > 0.001);
    }

    // Arrow keys: the page moves 1/8 in (Shift: 1 in); calibrating, the selected corner 1 px (Shift: 10).
    void arrowKeys() {
        auto page = openMode();
        page->setProjectorScreen(screenNamed("PROJECTOR"));
        QTest::keyClick(page.get(), Qt::Key_Right);
        QTest::keyClick(page.get(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(page->placement().offset, QPointF(0.125, 1));
        page->setCalibrating(true);
        page->selectCorner(2);
        const QPointF before = page->calibration().corners[2];
        QTest::keyClick(page.get(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(page.get(), Qt::Key_Up);
        QCOMPARE(page->calibration().corners[2], before + QPointF(-10, -1));
        QCOMPARE(page->placement().offset, QPointF(0.125, 1));
        QVERIFY(settle(page.get()));
    }

    void setupsSurviveARestart() {
        {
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
        QCOMPARE(page->calibration().corners, kQuad); // started calibrated for the remembered projector
        QCOMPARE(page->calibration().surface, QSizeF(24, 18));
        auto* setups = page->findChild<QComboBox*>("projectorSetups");
        QVERIFY(setups);
        QCOMPARE(setups->count(), 2);
        QCOMPARE(setups->itemText(0), QStringLiteral("Cutting table"));
        QCOMPARE(setups->itemText(1), QStringLiteral("Studio (not connected)"));
        setups->setCurrentIndex(1);
        QCOMPARE(page->setupNotice(), QStringLiteral("Screen GONE is not connected"));
        QVERIFY(!page->useSetup("Studio"));
        QCOMPARE(page->calibration().corners, kQuad);
        QVERIFY(page->useSetup("Cutting table"));
        QVERIFY(settle(page.get()));
    }

    // With a stored calibration the 1-in square is that many pixels, on each screen.
    void actualSizeFollowsTheScreen() {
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
        QTest::keyClick(viewer, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(viewer->isActualSize());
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
        QCOMPARE(*storedScreenPixelsPerInch(screenIdentity(laptop)), 337 / (85.60 / 25.4));
        ScreenCalibrationDialog ruler(laptop);
        ruler.setRulerMode(true);
        ruler.setRulerMeasurement("10.16", LengthUnit::Centimetres);
        QVERIFY(ruler.save());
        QCOMPARE(*storedScreenPixelsPerInch(screenIdentity(laptop)), 120.0);
        ruler.setRulerMeasurement("0.1", LengthUnit::Inches); // 4800 px/in: a slip, not a screen
        QVERIFY(!ruler.save());
        QCOMPARE(*storedScreenPixelsPerInch(screenIdentity(laptop)), 120.0);
        // The other screen keeps its own.
        QVERIFY(storedScreenPixelsPerInch(screenIdentity(screenNamed("PROJECTOR"))) != 120.0);
    }
};

int main(int argc, char** argv) {
    // Two screens side by side: the operator's laptop and the projector.
    QTemporaryDir screens;
    const QString config = screens.filePath("screens.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(R"({"screens": [
        {"name": "LAPTOP", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "dpr": 1},
        {"name": "PROJECTOR", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestProjectorMode test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_projector_mode.moc"
