// The shared look and the application shell: buttons, text styles, background,
// navigation, dialogs, messages, print hooks and the real window controller.
#include "core/common/navigation.h"
#include "core/common/preferences.h"
#include "core/services/window_service.h"
#include "platform/main_window_controller.h"
#include "ui/app/dialogs.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/vellmora_lumaret.h"
#include "ui/components/app_background.h"
#include "ui/components/app_styles.h"
#include "ui/components/app_text.h"
#include "ui/components/primary_button.h"
#include "ui/components/secondary_button.h"
#include "ui/components/spinner.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vl;

namespace {
// ARGB literals with FF alpha, meaning fully opaque. These are the colours the button states are
// expected to report.
const QColor navy = QColor::fromRgba(0xFF1D2A61);
const QColor green = QColor::fromRgba(0xFF4F9651);
const QColor grey = QColor::fromRgba(0xFF9E9E9E);
const QColor white = Qt::white;

// The object name equals the text, so navigation tests can tell which page is current from
// objectName alone.
QWidget* labelPage(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(text);
    return l;
}

// Counts each window callback separately. Tests reset it by assigning a fresh instance rather than
// zeroing fields.
struct CountingListener : WindowListener {
    int resized = 0, maximized = 0, unmaximized = 0, moved = 0;
    void onWindowResized() override { ++resized; }
    void onWindowMaximize() override { ++maximized; }
    void onWindowUnmaximize() override { ++unmaximized; }
    void onWindowMoved() override { ++moved; }
};
} // namespace

class FoundationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Loads the bundled fonts once, so "Montserrat" exists for fontIsBundled and the text style
    // checks.
    void initTestCase() { QVERIFY(loadAppFonts()); }

    void fontIsBundled() { QVERIFY(QFontDatabase::families().contains("Montserrat")); }

    void buttonStates_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("pressable");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<bool>("spinnerShown");
        QTest::addColumn<QColor>("spinner");
        // The columns are kind, enabled, loading, pressable, background, foreground, spinner shown
        // and spinner colour. Loading or disabled makes a button unpressable with white background
        // and grey text, except primary-navy, which keeps navy while busy. The spinner is white
        // when enabled and grey when disabled.
        QTest::newRow("primary enabled") << "primary" << true << false << true << navy << white << false << white;
        QTest::newRow("primary enabled+loading") << "primary" << true << true << false << white << grey << true << white;
        QTest::newRow("primary disabled+loading") << "primary" << false << true << false << white << grey << true << grey;
        QTest::newRow("primary disabled") << "primary" << false << false << false << white << grey << false << grey;
        QTest::newRow("primary navy when busy") << "primary-navy" << true << true << false << navy << grey << true << white;
        QTest::newRow("secondary enabled") << "secondary" << true << false << true << green << white << false << white;
        QTest::newRow("secondary enabled+loading") << "secondary" << true << true << false << white << grey << true << white;
        QTest::newRow("secondary disabled") << "secondary" << false << false << false << white << grey << false << grey;
    }
    void buttonStates() {
        QFETCH(QString, kind);
        QFETCH(bool, enabled);
        QFETCH(bool, loading);
        QFETCH(bool, pressable);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        QFETCH(bool, spinnerShown);
        QFETCH(QColor, spinner);
        int presses = 0;
        auto action = [&presses] { ++presses; };
        // Held as BaseButton so both subclasses go through the same checks.
        std::unique_ptr<BaseButton> b;
        if (kind == "secondary") b = std::make_unique<SecondaryButton>("Download", action, enabled, loading);
        else if (kind == "primary-navy")
            b = std::make_unique<PrimaryButton>("Login", action, enabled, loading, QIcon(), navy);
        else b = std::make_unique<PrimaryButton>("Open", action, enabled, loading);
        // Shown so that spinner()->isVisible() reflects real visibility. A child of a hidden
        // widget always reports invisible.
        b->show();
        QCOMPARE(b->isPressable(), pressable);
        QCOMPARE(b->currentBackground(), background);
        QCOMPARE(b->currentForeground(), foreground);
        QCOMPARE(b->spinner()->isVisible(), spinnerShown);
        if (spinnerShown) QCOMPARE(b->spinner()->color(), spinner);
        QTest::mouseClick(b.get(), Qt::LeftButton);
        // One press is counted only when the state table says the button is pressable.
        QCOMPARE(presses, pressable ? 1 : 0);
    }

    void buttonLabelsAreUpperCaseAndFollowState() {
        // An empty action leaves the button unpressable even though it is enabled.
        PrimaryButton b("Open", {}, true, false);
        QCOMPARE(b.displayedText(), QString("OPEN"));
        b.setLabel("Download");
        QCOMPARE(b.displayedText(), QString("DOWNLOAD"));
        QVERIFY(!b.isPressable()); // no action attached
        int n = 0;
        // The click made while loading is ignored and the one after loading ends counts, so n ends
        // at 1.
        b.setOnPressed([&n] { ++n; });
        b.setLoading(true);
        b.click();
        b.setLoading(false);
        b.click();
        QCOMPARE(n, 1);
        // Keyboard activation goes through the same gate.
        b.setEnabledState(false);
        // Space on a focused button would normally click it. Since it is disabled, n must stay 1.
        b.setFocus();
        QTest::keyClick(&b, Qt::Key_Space);
        QCOMPARE(n, 1);
    }

    void appTextMergesStyles() {
        std::unique_ptr<AppText> h3(AppText::h3("Title"));
        QCOMPARE(h3->style(), AppStyles::h3());
        TextStyle warning;
        warning.color = QColor(Qt::red);
        warning.weight = 600;
        // The caption base supplies size 12 and the family. The passed style overrides only weight
        // and colour, showing that unset fields keep the base values.
        std::unique_ptr<AppText> c(AppText::caption("Careful", warning));
        QCOMPARE(*c->style().size, 12.0);
        QCOMPARE(*c->style().family, QString("Montserrat"));
        QCOMPARE(*c->style().weight, 600);
        QCOMPARE(*c->style().color, QColor(Qt::red));
        QCOMPARE(c->font().family(), QString("Montserrat"));
        QCOMPARE(c->font().pixelSize(), 12);
        std::unique_ptr<AppText> body(AppText::body("x"));
        QCOMPARE(*body->style().size, 14.0);
        // The 0xDD alpha gives the body text a slightly translucent black.
        QCOMPARE(*body->style().color, QColor::fromRgba(0xDD000000));
    }

    void backgroundCoversWithoutBands_data() {
        QTest::addColumn<QSizeF>("target");
        // Rows wider than, taller than and equal to the 1600x1000 image's 1.6 aspect ratio.
        QTest::newRow("very wide") << QSizeF(4000, 300);
        QTest::newRow("very tall") << QSizeF(300, 4000);
        QTest::newRow("same aspect") << QSizeF(800, 500);
    }
    void backgroundCoversWithoutBands() {
        QFETCH(QSizeF, target);
        const QSizeF image(1600, 1000);
        // Picks the image crop that fills the target. For 4000x300 (aspect about 13.33), the full
        // width of 1600 gives a height of 120, centred at y 440 to 560.
        const QRectF src = AppBackground::coverSourceRect(image, target);
        // The source keeps the target's aspect ratio, stays inside the image and is centred.
        QVERIFY(qAbs(src.width() / src.height() - target.width() / target.height()) < 1e-9);
        // The crop is shrunk by 0.001 on each side, so floating-point rounding at exact image
        // edges does not fail the containment check.
        QVERIFY(QRectF(QPointF(), image).contains(src.adjusted(0.001, 0.001, -0.001, -0.001)));
        QVERIFY(qFuzzyCompare(src.center().x(), 800.0));
        QVERIFY(qFuzzyCompare(src.center().y(), 500.0));
        // One dimension always spans the whole image, so the crop is the largest one with the
        // target's aspect.
        QVERIFY(qFuzzyCompare(src.width(), 1600.0) || qFuzzyCompare(src.height(), 1000.0));
    }

    void navigationReplaceAndRemoveAll() {
        RouteTable routes;
        routes.insert("/login", [](const QVariant&) { return labelPage("login"); });
        routes.insert("/documentList", [](const QVariant&) { return labelPage("library"); });
        routes.insert("/pdf", [](const QVariant& args) {
            const QVariantMap m = args.toMap();
            return labelPage("pdf:" + m.value("documentPath").toString());
        });
        // The root builds its navigation stack, which then becomes currentNavigator(). The splash
        // factory supplies the first page.
        VellmoraLumaret root(routes, [] { return labelPage("splash"); });
        NavigationStack* stack = root.navigationStack();
        QCOMPARE(currentNavigator(), static_cast<Navigator*>(stack));

        // Replacing the splash leaves a single page, so there is nothing to pop.
        stack->pushReplacementNamed("/login");
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->currentPage()->objectName(), QString("login"));
        QVERIFY(!stack->canPop());

        stack->pushReplacementNamed("/documentList");
        // After replacing login, the stack holds documentList; pushing /pdf makes two pages. The
        // route builds the page name from documentPath.
        stack->pushNamed("/pdf", QVariantMap{{"documentId", "7"}, {"documentPath", "/x.pdf"}});
        QCOMPARE(stack->routeNames(), (QStringList{"/documentList", "/pdf"}));
        QCOMPARE(stack->currentPage()->objectName(), QString("pdf:/x.pdf"));
        // Missing or non-map arguments still build the screen.
        stack->pushNamed("/pdf");
        stack->pushNamed("/pdf", QString("not a map"));
        QCOMPARE(stack->count(), 4);

        stack->pop();
        QCOMPARE(stack->count(), 3);

        // Goes through currentNavigator() to show it is the same stack. Every page is removed
        // before /login is pushed.
        currentNavigator()->pushNamedAndRemoveAll("/login");
        QCOMPARE(stack->routeNames(), QStringList{"/login"});
        QVERIFY(!stack->canPop());
        stack->pop(); // nothing to go back to
        QCOMPARE(stack->count(), 1);
    }

    void navigationKeyIsAbsentWithoutRoot() {
        { VellmoraLumaret root(RouteTable{}, [] { return labelPage("splash"); }); }
        QVERIFY(navigationStackKey().isNull());
        QCOMPARE(currentNavigator(), nullptr);
    }

    void dialogsThroughTheSeam() {
        QWidget host;
        host.show();
        int downloads = 0;
        // The final false makes the dialog blocking. The checks below show that neither Escape nor
        // close() removes it; only deleting it does.
        DialogOptions options{"Update required", "Please update.",
                        {DialogButton{"Download Now", [&downloads] { ++downloads; }, false}}, false};
        AppDialog* d = showAppDialog(&host, options);
        QCOMPARE(openAppDialogs().size(), 1);
        QCOMPARE(d->buttonTexts(), QStringList{"Download Now"});
        QVERIFY(d->press("Download Now"));
        QCOMPARE(downloads, 1);
        QCOMPARE(openAppDialogs().size(), 1); // stays open
        QTest::keyClick(d, Qt::Key_Escape);   // not dismissible
        QCOMPARE(openAppDialogs().size(), 1);
        d->close();
        QCOMPARE(openAppDialogs().size(), 1);
        delete d;
        QVERIFY(openAppDialogs().isEmpty());

        QString result = "unset";
        // The task resolves to the text of the pressed button. The continuation stores it in
        // result.
        auto task = execAppDialog(&host, DialogOptions{"Title", "Text", {{"Cancel", {}}, {"OK", {}}}});
        task.then([&result](QString r) { result = r; });
        QTRY_COMPARE(openAppDialogs().size(), 1);
        openAppDialogs().first()->press("OK");
        QTRY_COMPARE(result, QString("OK"));
        QTRY_VERIFY(openAppDialogs().isEmpty());
    }

    // While a dialog is open the window behind it takes no input. A click on that
    // window closes a dismissible dialog (as if dismissed) and leaves a blocking
    // one open; either way the click does not reach what lies beneath. Clicks go
    // through the window system (QWindow), as a user's do, and straight to the
    // widget. Titles use the theme's dialog title style.
    void clickOutsideTheDialog_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("throughWindow");
        QTest::newRow("dismissible, window click") << true << true;
        QTest::newRow("dismissible, widget click") << true << false;
        QTest::newRow("blocking, window click") << false << true;
        QTest::newRow("blocking, widget click") << false << false;
    }
    void clickOutsideTheDialog() {
        QFETCH(bool, dismissible);
        QFETCH(bool, throughWindow);
        QWidget host;
        host.resize(600, 400);
        auto* beneath = new QPushButton("Beneath", &host);
        beneath->setGeometry(20, 20, 200, 60);
        int beneathClicks = 0;
        connect(beneath, &QPushButton::clicked, [&beneathClicks] { ++beneathClicks; });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QString result = "unset";
        // The dialog is opened from the button that lies beneath it. Dismissibility comes from the
        // data row.
        auto task = execAppDialog(beneath, DialogOptions{"Update Available", "Text", {{"Later", {}}}, dismissible});
        task.then([&result](QString r) { result = r; });
        QTRY_COMPARE(openAppDialogs().size(), 1);
        AppDialog* d = openAppDialogs().first();
        auto* title = d->findChild<QLabel*>("dialogTitle");
        QVERIFY(title);
        QCOMPARE(title->font().pixelSize(), AppStyles::h3().font().pixelSize());
        QCOMPARE(title->font().pixelSize(), 16);

        // Space on a focused QPushButton would click it. beneathClicks is checked after the mouse
        // click, so either input reaching the button would fail.
        QTest::keyClick(beneath, Qt::Key_Space); // keys do not reach the window either
        QCOMPARE(openAppDialogs().size(), 1);
        // The point (100, 50) lies inside the button's 20..220 by 20..80 geometry. A click that
        // got through would therefore hit it.
        if (throughWindow) QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
        else QTest::mouseClick(beneath, Qt::LeftButton);
        QCOMPARE(beneathClicks, 0);
        if (dismissible) {
            // A dismissal resolves the task to an empty string rather than a button text.
            QTRY_COMPARE(result, QString());
            QVERIFY(openAppDialogs().isEmpty());
            // Once it is closed the window takes input again.
            QTest::mouseClick(beneath, Qt::LeftButton);
            QCOMPARE(beneathClicks, 1);
        } else {
            // Gives a wrongly dismissed dialog 50 ms to close before checking that it is still
            // open.
            QTest::qWait(50);
            QCOMPARE(openAppDialogs().size(), 1);
            QCOMPARE(result, QString("unset"));
            QVERIFY(d->press("Later"));
            QTRY_COMPARE(result, QString("Later"));
        }
    }

    void messagesShowAndExpire() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        MessageBar::clearHistory();
        showMessage(&window, "First", 4000);
        // The second message replaces the first in the bar, but history keeps both in order. Its
        // 100 ms duration lets the bar hide within the QTRY timeout.
        showMessage(&window, "Saved", 100);
        QCOMPARE(MessageBar::history(), (QStringList{"First", "Saved"}));
        MessageBar* bar = MessageBar::forWindow(&window);
        QCOMPARE(bar->text(), QString("Saved"));
        QTRY_VERIFY(!bar->isVisible());
    }

    void realWindowFoldsResizeStepsIntoOne() {
        QWidget window;
        MainWindowController controller(&window, 100);
        CountingListener listener;
        controller.addListener(&listener);
        WindowOptions o;
        o.size = QSizeF(1000, 700);
        o.minimumSize = QSizeF(800, 600);
        bool ready = false;
        // The callback is expected to run before waitUntilReadyToShow returns, since ready is
        // checked immediately.
        controller.waitUntilReadyToShow(o, [&] { ready = true; });
        QVERIFY(ready);
        controller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(200);
        // Resets the counts after show()'s own resize and move callbacks, so only the loop below
        // is counted.
        listener = CountingListener{};
        // Eleven resizes, 1000 to 1100 in steps of 10, must produce one callback. The 200 ms waits
        // exceed the 100 passed to the controller, and the second wait proves no late callback
        // follows.
        for (int w = 1000; w <= 1100; w += 10) window.resize(w, 700);
        QTRY_COMPARE(listener.resized, 1);
        QTest::qWait(200);
        QCOMPARE(listener.resized, 1);
        QCOMPARE(controller.size(), QSizeF(1100, 700));
        // The minimum size holds.
        window.resize(300, 200);
        // The 800x600 minimum from the options clamps the 300x200 request.
        QCOMPARE(window.size(), QSize(800, 600));
    }

    // A maximize that follows a resize within the quiet period: the resize is stored before the maximize,
    // so un-maximizing on the next start returns to the size the user chose.
    void resizeJustBeforeMaximizeIsKept() {
        QWidget window;
        MainWindowController controller(&window, 300);
        MemoryPreferences prefs;
        WindowService::instance().initialize(&controller, &prefs);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The 400 ms waits exceed the 300 passed to the controller. Startup events settle before
        // the resize and are flushed afterwards.
        QTest::qWait(400);
        window.resize(1100, 700);
        // Only 20 ms pass, so the resize is still pending when the maximize arrives.
        QTest::qWait(20);
        window.setWindowState(Qt::WindowMaximized);
        QTRY_VERIFY(prefs.value("window_is_maximized").toBool());
        QTest::qWait(400);
        QVERIFY(window.isMaximized());
        // The stored size is the 1100x700 chosen just before maximizing, not the maximized size.
        QCOMPARE(prefs.value("window_width").toDouble(), 1100.0);
        QCOMPARE(prefs.value("window_height").toDouble(), 700.0);
        QVERIFY(prefs.value("window_is_maximized").toBool());
    }
};

QTEST_MAIN(FoundationTest)
#include "test_ui_foundation.moc"
