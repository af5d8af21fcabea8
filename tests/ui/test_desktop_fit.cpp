// The window on small and scaled screens. Each row starts an X server of that size (Xvfb) whose free area
// leaves room for a panel at the bottom, and runs this program inside it with that QT_SCALE_FACTOR: the window
// opens through the application's own start-up path (window service and controller) and must lie inside the
// free area, and on every screen (sign-in, library, viewer, the three print screens) the footer and the main
// buttons must be whole: inside the window and not squeezed below their size, or brought into view by
// scrolling. A panel that grows while the window is open, and a move to a smaller screen (two offscreen
// screens), fit the window again.
#include "core/library/library_cache.h"
#include "core/services/api_service.h"
#include "core/services/window_service.h"
#include "core/utils/path_utils.h"
#include "platform/main_window_controller.h"
#include "support/api_session.h"
#include "support/app_harness.h"
#include "support/print_test_support.h"
#include "support/reference_server.h"
#include "support/test_pdf_builder.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/theme.h"
#include "ui/login/login_page.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/print_single/print_preview_page.h"
#include "ui/print_tiled/print_tiled_page.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstring>
#include <memory>

using namespace vl;
using namespace vl::test;

namespace {

// What the desktop says is free of panels, as a window manager announces it (Qt reads it on start and
// follows its changes). The connection stays open until the caller closes it: an X server clears its root
// window's properties when its last client leaves.
xcb_connection_t* setWorkArea(const QByteArray& display, QRect area) {
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char* name = "_NET_WORKAREA";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) {
        xcb_disconnect(c);
        return nullptr;
    }
    const uint32_t values[4] = {uint32_t(area.x()), uint32_t(area.y()), uint32_t(area.width()),
                                uint32_t(area.height())};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_CARDINAL, 32, 4, values);
    free(atom);
    // A round trip: the property is set once this returns.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return c;
}

using XConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// The smallest size a layout lets `w` take (what QLayout itself respects).
QSize smallestSize(const QWidget* w) {
    const QSizePolicy policy = w->sizePolicy();
    const QSize hint = w->sizeHint();
    const QSize minimumHint = w->minimumSizeHint();
    QSize s;
    if (policy.horizontalPolicy() != QSizePolicy::Ignored)
        s.setWidth(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag ? minimumHint.width()
                                                                       : std::max(hint.width(), minimumHint.width()));
    if (policy.verticalPolicy() != QSizePolicy::Ignored)
        s.setHeight(policy.verticalPolicy() & QSizePolicy::ShrinkFlag ? minimumHint.height()
                                                                      : std::max(hint.height(), minimumHint.height()));
    if (w->minimumWidth() > 0) s.setWidth(w->minimumWidth());
    if (w->minimumHeight() > 0) s.setHeight(w->minimumHeight());
    return s.expandedTo(QSize(0, 0));
}

// Empty when `w` can be seen whole, after scrolling every scrolling area around it to it; otherwise why not.
QString notWhole(QWidget* root, QWidget* w) {
    if (!w->isVisibleTo(root)) return QStringLiteral("hidden");
    for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 0, 0);
    QCoreApplication::processEvents();
    const QSize least = smallestSize(w);
    if (w->width() < least.width() || w->height() < least.height())
        return QStringLiteral("squeezed to %1x%2, needs %3x%4")
            .arg(w->width()).arg(w->height()).arg(least.width()).arg(least.height());
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect inside(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(inside))
            return QStringLiteral("cut by %1 (%2,%3 %4x%5 in %6x%7)")
                .arg(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName())
                .arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height())
                .arg(p->width()).arg(p->height());
        if (p == root) break;
    }
    return {};
}

QStringList notWholeParts(QWidget* root, QWidget* page, const QStringList& names) {
    QStringList out;
    if (const QString why = notWhole(root, page); !why.isEmpty()) out << page->objectName() + ": " + why;
    for (const QString& name : names) {
        QWidget* w = page->findChild<QWidget*>(name);
        if (!w) {
            out << name + ": missing";
            continue;
        }
        if (const QString why = notWhole(root, w); !why.isEmpty()) out << name + ": " + why;
    }
    return out;
}

QRect frameOf(const QWidget* window) { return window->frameGeometry(); }

QString text(QRect r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

} // namespace

// Runs inside the X server a row of DesktopFitTest started (VL_FIT_CHILD=screens).
class ScreensInsideTheWindow : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    std::unique_ptr<AppHarness> _app;
    std::unique_ptr<MainWindowController> _controller;
    ReferenceServer _server;
    QString _pdf;
    QString _a0;
    QSize _stored;

    QWidget* root() const { return _app->root.get(); }
    NavigationStack* stack() const { return _app->stack(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadAppFonts());
        applyAppTheme(*qApp);
        setAppDocumentsDirectory(_dir.filePath("docs"));
        qputenv("XDG_CACHE_HOME", _dir.filePath("cache").toUtf8());
        LibraryCache::setPath(_dir.filePath("data/library_cache.json"));
        _pdf = TestPdfBuilder(3).write(_dir.filePath("pattern.pdf"));
        _a0 = _dir.filePath("a0.pdf");
        printtest::writeMarkedPdf(_a0, {QSizeF(2384, 3370)});
        printtest::installFakePrintService({QStringLiteral("Laser 400")});
        QVERIFY2(test::startForApi(_server), qPrintable(_server.errorText()));

        _app = std::make_unique<AppHarness>();
        const QStringList stored = qEnvironmentVariable("VL_FIT_STORED").split(QLatin1Char('x'), Qt::SkipEmptyParts);
        if (stored.size() == 2) {
            _stored = QSize(stored[0].toInt(), stored[1].toInt());
            _app->preferences.setValue("window_width", double(_stored.width()));
            _app->preferences.setValue("window_height", double(_stored.height()));
        }
        // The start-up path of the application: the window service sizes and places the root, then shows it.
        _app->root = std::make_unique<VellmoraLumaret>(VellmoraLumaret::appRouteTable(),
                                                       [] { return new LoginPage(QVariant()); });
        _controller = std::make_unique<MainWindowController>(root());
        WindowService::instance().initialize(_controller.get(), &_app->preferences);
        QVERIFY(QTest::qWaitForWindowExposed(root()));
        QTest::qWait(200);
    }
    void cleanupTestCase() {
        _controller.reset();
        _app.reset();
    }

    void windowInsideTheFreeArea() {
        const QRect area = root()->screen()->availableGeometry();
        const QRect frame = frameOf(root());
        // Every row leaves room for a panel: the free area is smaller than the screen.
        QVERIFY2(area.height() < root()->screen()->geometry().height(), qPrintable("no panel seen: " + text(area)));
        QVERIFY2(area.contains(frame), qPrintable(text(frame) + " outside " + text(area)));
        QVERIFY(root()->minimumWidth() <= area.width() && root()->minimumHeight() <= area.height());
        // The usual minimum wherever it fits.
        if (area.width() >= 800 + 16 && area.height() >= 600 + 40) QCOMPARE(root()->minimumSize(), QSize(800, 600));
        if (_stored.isValid() && (_stored.width() > area.width() || _stored.height() > area.height()))
            QVERIFY2(root()->width() < _stored.width() && root()->height() < _stored.height(),
                     qPrintable(QStringLiteral("stored %1x%2 opened at %3x%4")
                                    .arg(_stored.width()).arg(_stored.height()).arg(root()->width()).arg(root()->height())));
    }

    void screens_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("sign-in") << "login"
                                 << QStringList{"emailField", "passwordField", "loginButton", "resetPasswordLink",
                                                "appFooter"};
        QTest::newRow("library") << "library"
                                 << QStringList{"refreshButton", "logoutButton", "documentCard_12", "appFooter"};
        QTest::newRow("viewer") << "viewer"
                                << QStringList{"backButton", "currentPageButton", "multiplePagesButton",
                                               "tiledPageButton", "pageField", "appFooter"};
        QTest::newRow("print area") << "single" << QStringList{"closeButton", "printButton", "savePageButton"};
        QTest::newRow("print pages") << "multiple" << QStringList{"closeButton", "printButton"};
        QTest::newRow("print tiled") << "tiled"
                                     << QStringList{"closeButton", "printButton", "saveButton"};
    }
    void screens() {
        QFETCH(QString, screen);
        QFETCH(QStringList, parts);
        if (screen == "library") {
            const auto session = _server.signIn("device-1");
            QCOMPARE(session.status, 200);
            _app->set("token", session.accessToken);
            stack()->pushNamed("/documentList");
        } else if (screen == "viewer") {
            stack()->pushNamed("/pdf", QVariantMap{{"documentPath", _pdf}, {"documentId", "12"}});
        } else if (screen == "single") {
            stack()->push(new PrintPreviewPage(_pdf, QStringLiteral("12")));
        } else if (screen == "multiple") {
            stack()->push(new PrintPreviewMultiplePage(_pdf, QStringLiteral("12"), 1));
        } else if (screen == "tiled") {
            stack()->push(new PrintTiledPage(_a0, QStringLiteral("12"), 1));
        }
        QWidget* page = stack()->currentPage();
        if (screen == "library") QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget*>("documentCard_12"), 20000);
        if (auto* viewer = qobject_cast<PdfPreviewPage*>(page))
            QTRY_VERIFY_WITH_TIMEOUT(viewer->isViewerReady(), 20000);
        QTest::qWait(300);
        const QStringList faults = notWholeParts(root(), page, parts);
        const QString shots = qEnvironmentVariable("VL_SHOTS");
        if (!shots.isEmpty()) root()->grab().save(QStringLiteral("%1/%2.png").arg(shots, screen));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("window %1x%2: ").arg(root()->width()).arg(root()->height()) +
                                              faults.join(QStringLiteral("; "))));
    }

    // A panel that grows while the window is open: the window follows the smaller free area.
    void growingPanelRefits() {
        const QRect screen = root()->screen()->geometry();
        const qreal scale = root()->devicePixelRatioF();
        const QSize device = (QSizeF(screen.size()) * scale).toSize();
        const int panel = int(device.height() * 0.4);
        const XConnection announced(setWorkArea(qgetenv("DISPLAY"), QRect(0, 0, device.width(), device.height() - panel)),
                                    &xcb_disconnect);
        QVERIFY(announced);
        QTRY_VERIFY(root()->screen()->availableGeometry().height() < screen.height() * 0.7);
        const QRect area = root()->screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(frameOf(root())), qPrintable(text(frameOf(root())) + " outside " + text(area)));
        QVERIFY(root()->minimumHeight() <= area.height());
        QTest::qWait(200);
        const QStringList faults = notWholeParts(root(), stack()->currentPage(), {"closeButton", "printButton"});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

// Runs on two offscreen screens (VL_FIT_CHILD=move): a large monitor and a small scaled laptop beside it.
class MoveToAnotherScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void movingRefits() {
        QScreen* laptop = nullptr;
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == QLatin1String("LAPTOP")) laptop = s;
        QVERIFY(laptop);
        MemoryPreferences prefs;
        prefs.setValue("window_width", 1600.0);
        prefs.setValue("window_height", 1000.0);
        QWidget window;
        MainWindowController controller(&window);
        WindowService::instance().initialize(&controller, &prefs);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.screen()->name(), QStringLiteral("LARGE"));
        QCOMPARE(window.size(), QSize(1600, 1000));
        QCOMPARE(window.minimumSize(), QSize(800, 600));

        // What a window system does when the user drags the window over: a new screen, then a new place.
        window.windowHandle()->setScreen(laptop);
        window.move(laptop->geometry().topLeft() + QPoint(20, 20));
        QTRY_COMPARE(window.screen(), laptop);
        const QRect area = laptop->availableGeometry();
        QTRY_VERIFY2(area.contains(frameOf(&window)), qPrintable(text(frameOf(&window)) + " outside " + text(area)));
        QVERIFY(window.minimumHeight() <= area.height());
        QVERIFY(window.height() < 1000);
    }
};

// Starts one X server per row and runs ScreensInsideTheWindow in it.
class DesktopFitTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    static QProcessEnvironment childEnvironment(const QString& mode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VL_FIT_CHILD"), mode);
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.remove(QStringLiteral("VL_FIT_STORED"));
        return env;
    }
    static bool runChild(QProcessEnvironment env, QString& output) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        const bool finished = child.waitForFinished(240000);
        output = QString::fromLocal8Bit(child.readAll());
        if (!finished) child.kill();
        return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

private Q_SLOTS:
    void windowFitsTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("panel"); // device pixels at the bottom
        QTest::addColumn<QSize>("stored"); // invalid: first run
        QTest::newRow("1366x768 100%") << QSize(1366, 768) << 1.0 << 40 << QSize();
        QTest::newRow("1366x768 125%") << QSize(1366, 768) << 1.25 << 40 << QSize();
        QTest::newRow("1366x768 150%") << QSize(1366, 768) << 1.5 << 48 << QSize();
        QTest::newRow("1366x768 150% stored larger") << QSize(1366, 768) << 1.5 << 48 << QSize(1600, 1000);
        QTest::newRow("1280x720 100%") << QSize(1280, 720) << 1.0 << 32 << QSize(1280, 800);
        QTest::newRow("1920x1080 150%") << QSize(1920, 1080) << 1.5 << 48 << QSize();
        QTest::newRow("1920x1080 200%") << QSize(1920, 1080) << 2.0 << 64 << QSize(1500, 1000);
        QTest::newRow("2560x1440 200%") << QSize(2560, 1440) << 2.0 << 64 << QSize();
    }
    void windowFitsTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(double, scale);
        QFETCH(int, panel);
        QFETCH(QSize, stored);
        // A server of its own per row (-displayfd picks a free display); -noreset keeps the work area set
        // below when this process lets go of its connection.
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"),
                                            QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-noreset")});
        QVERIFY2(xvfb.waitForStarted(), "Xvfb is not installed");
        auto stop = qScopeGuard([&xvfb] {
            xvfb.terminate();
            if (!xvfb.waitForFinished(5000)) xvfb.kill();
        });
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || xvfb.state() != QProcess::Running, 10000);
        const QByteArray display = ':' + xvfb.readLine().trimmed();
        QVERIFY2(display.size() > 1, "Xvfb did not start");
        const XConnection announced(setWorkArea(display, QRect(0, 0, screen.width(), screen.height() - panel)),
                                    &xcb_disconnect);
        QVERIFY(announced);

        QProcessEnvironment env = childEnvironment(QStringLiteral("screens"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        if (stored.isValid())
            env.insert(QStringLiteral("VL_FIT_STORED"), QStringLiteral("%1x%2").arg(stored.width()).arg(stored.height()));
        QString output;
        QVERIFY2(runChild(env, output), qPrintable(output));
    }

    void movingToASmallerScreenRefits() {
        const QString config = _dir.filePath("screens.json");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [
            {"name": "LARGE", "x": 0, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "dpr": 1},
            {"name": "LAPTOP", "x": 2560, "y": 0, "width": 910, "height": 512, "logicalDpi": 96, "dpr": 1}]})");
        file.close();
        QProcessEnvironment env = childEnvironment(QStringLiteral("move"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        QString output;
        QVERIFY2(runChild(env, output), qPrintable(output));
    }
};

int main(int argc, char** argv) {
    const QByteArray mode = qgetenv("VL_FIT_CHILD");
    QApplication app(argc, argv);
    if (mode == "screens") {
        ScreensInsideTheWindow test;
        return QTest::qExec(&test, argc, argv);
    }
    if (mode == "move") {
        MoveToAnotherScreen test;
        return QTest::qExec(&test, argc, argv);
    }
    DesktopFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_fit.moc"
