// Window size persistence: what is stored on each window event, and what the
// next start makes of it.
#include "core/common/preferences.h"
#include "core/services/window_service.h"

#include <QTest>

using namespace vl;

namespace {

// Stands in for the real window. It records each call the service makes, by name and in order, in
// calls, and keeps the size, the maximized state and the free room in public fields that tests set
// directly to fake window events.
class FakeWindow : public WindowController {
public:
    void ensureInitialized() override { calls << "prepare"; }
    void addListener(WindowListener*) override { calls << "listen"; }
    // Keeps the options, takes their size as the current size and calls ready at once, so whatever
    // the service does on readiness happens before this returns.
    void waitUntilReadyToShow(const WindowOptions& o, std::function<void()> ready) override {
        options = o;
        currentSize = o.size;
        calls << "options";
        ready();
    }
    void maximize() override {
        maximized = true;
        calls << "maximize";
    }
    void show() override { calls << "show"; }
    void focus() override { calls << "focus"; }
    bool isMaximized() const override { return maximized; }
    QSizeF size() const override { return currentSize; }
    QSizeF availableSize() const override { return available; }
    // A refit while maximized changes only the minimum and not the current size; the "maximized
    // keeps its state" row depends on this.
    void refit(const QSizeF& minimumSize, const QSizeF& size) override {
        refitMinimum = minimumSize;
        if (!maximized) currentSize = size;
        calls << "refit";
    }

    WindowOptions options;
    // The screen's free room; it stays a default, invalid QSizeF unless a test sets it.
    QSizeF available;
    QSizeF currentSize;
    QSizeF refitMinimum;
    bool maximized = false;
    QStringList calls;
};

} // namespace

class WindowServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows give stored preferences and the expected start size and centring. A width stored
    // without a height still falls back to the 1280 × 800 default but turns centring off, while a
    // height alone leaves the window centred.
    void startOptions_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("centred");
        QTest::newRow("first run") << QVariantMap{} << QSizeF(1280, 800) << true;
        QTest::newRow("stored size") << QVariantMap{{"window_width", 1000.0}, {"window_height", 700.0}}
                                     << QSizeF(1000, 700) << false;
        QTest::newRow("width without height") << QVariantMap{{"window_width", 1000.0}} << QSizeF(1280, 800)
                                              << false;
        QTest::newRow("height without width") << QVariantMap{{"window_height", 700.0}} << QSizeF(1280, 800)
                                              << true;
    }
    void startOptions() {
        QFETCH(QVariantMap, stored);
        QFETCH(QSizeF, size);
        QFETCH(bool, centred);
        MemoryPreferences prefs;
        for (auto it = stored.begin(); it != stored.end(); ++it) prefs.setValue(it.key(), it.value());
        // Called with preferences only, so no free room limits the size.
        const WindowOptions o = WindowService::optionsFor(&prefs);
        QCOMPARE(o.size, size);
        QCOMPARE(o.center, centred);
        // Every row here expects the usual 800 × 600 minimum and a white background.
        QCOMPARE(o.minimumSize, QSizeF(800, 600));
        QCOMPARE(o.backgroundColor, QColor(Qt::white));
    }

    // Sizes that do not fit the screen's free room shrink keeping their aspect (never below 800 × 600 where
    // that fits; never beyond the free room) and are centred; sizes that fit stay as they are and where they are.
    void startOptionsOnSmallScreens_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QSizeF>("minimum");
        const QVariantMap remembered{{"window_width", 1500.0}, {"window_height", 1000.0}};
        const QSizeF usual(800, 600);
        // The 1280 × 800 default is height-bound here: 688 / 800 = 0.86, and 1280 × 0.86 = 1100.8,
        // which ends as 1100. The next row gives 626 / 800 × 1280 = 1001.6, which ends as 1001.
        QTest::newRow("first run, 1366x768 laptop") << QVariantMap{} << QSizeF(1350, 688) << QSizeF(1100, 688) << true
                                                    << usual;
        QTest::newRow("first run, scaled 1600x1000") << QVariantMap{} << QSizeF(1066, 626) << QSizeF(1001, 626) << true
                                                     << usual;
        QTest::newRow("first run, large screen") << QVariantMap{} << QSizeF(1904, 1012) << QSizeF(1280, 800) << true
                                                 << usual;
        QTest::newRow("first run, unknown screen") << QVariantMap{} << QSizeF() << QSizeF(1280, 800) << true << usual;
        // 1500 × 1000 scaled by 688 / 1000 gives exactly 1032 × 688, and the window is then
        // centred although a size was stored.
        QTest::newRow("remembered, monitor gone") << remembered << QSizeF(1350, 688) << QSizeF(1032, 688) << true
                                                  << usual;
        QTest::newRow("remembered, fits") << remembered << QSizeF(1904, 1012) << QSizeF(1500, 1000) << false << usual;
        QTest::newRow("remembered, exactly fits") << remembered << QSizeF(1500, 1000) << QSizeF(1500, 1000) << false
                                                  << usual;
        // Fitting 3000 × 800 into 1350 wide would leave a height of 360, below the 600 minimum, so
        // the height is raised to 600 and the width stays at the free 1350.
        QTest::newRow("too wide: minimum height wins")
            << QVariantMap{{"window_width", 3000.0}, {"window_height", 800.0}} << QSizeF(1350, 688) << QSizeF(1350, 600)
            << true << usual;
        // The free room less a 16 x 40 frame: 1366 x 768 at 150 % with a 48-pixel panel, at 125 % with a 40-pixel
        // one, 1920 x 1080 at 200 % with a 48-pixel panel.
        QTest::newRow("screen below the minimum") << QVariantMap{} << QSizeF(784, 560) << QSizeF(784, 560) << true
                                                  << QSizeF(784, 560);
        // The free height of 440 is below 600, so the minimum becomes 800 × 440. Scaling the
        // default by 440 / 800 gives a width of 704, which is raised to the 800 minimum width.
        QTest::newRow("1366x768 at 150 %, first run") << QVariantMap{} << QSizeF(894.67, 440) << QSizeF(800, 440) << true
                                                      << QSizeF(800, 440);
        // 1500 × 1000 scaled by 550.4 / 1000 gives 825.6 × 550.4, and both the size and the
        // minimum height come out as whole numbers: 825 × 550 and 550.
        QTest::newRow("1366x768 at 125 %, remembered") << remembered << QSizeF(1076.8, 550.4) << QSizeF(825, 550) << true
                                                       << QSizeF(800, 550);
        // The minimum takes the free height of 476; fitting 3000 wide into 944 would leave about
        // 252 high, so the height is raised to the full 476.
        QTest::newRow("1920x1080 at 200 %, too wide")
            << QVariantMap{{"window_width", 3000.0}, {"window_height", 800.0}} << QSizeF(944, 476) << QSizeF(944, 476)
            << true << QSizeF(800, 476);
    }
    void startOptionsOnSmallScreens() {
        QFETCH(QVariantMap, stored);
        QFETCH(QSizeF, available);
        QFETCH(QSizeF, size);
        QFETCH(bool, centred);
        QFETCH(QSizeF, minimum);
        MemoryPreferences prefs;
        for (auto it = stored.begin(); it != stored.end(); ++it) prefs.setValue(it.key(), it.value());
        const WindowOptions o = WindowService::optionsFor(&prefs, available);
        QCOMPARE(o.size, size);
        QCOMPARE(o.center, centred);
        QCOMPARE(o.minimumSize, minimum);
        // With no free room known there is no bound to check, so the two invariants are checked
        // only when a screen size is given.
        if (!available.isEmpty()) {
            QVERIFY(o.size.width() <= available.width() && o.size.height() <= available.height());
            QVERIFY(o.size.width() >= o.minimumSize.width() && o.size.height() >= o.minimumSize.height());
        }
    }

    // Meeting another screen: the window shrinks to a smaller one's free room (its minimum with it) and gets
    // its usual minimum back on a large one without changing size.
    void screenChangeRefits_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QSizeF>("refitSize");
        QTest::addColumn<QSizeF>("refitMinimum");
        // The same fit as a first start on that screen: 1500 × 1000 shrinks to 800 × 440, and the
        // minimum drops to 800 × 440 with it.
        QTest::newRow("to a small scaled laptop") << QSizeF(1500, 1000) << QSizeF(894, 440) << false << QSizeF(800, 440)
                                                  << QSizeF(800, 440);
        // Only the minimum returns to 800 × 600; the size the refit is handed stays 800 × 440.
        QTest::newRow("back to a large monitor") << QSizeF(800, 440) << QSizeF(1904, 1012) << false << QSizeF(800, 440)
                                                 << QSizeF(800, 600);
        // The minimum still shrinks, but the fake leaves a maximized window's 1500 × 1000 size
        // unchanged.
        QTest::newRow("maximized keeps its state") << QSizeF(1500, 1000) << QSizeF(894, 440) << true
                                                   << QSizeF(1500, 1000) << QSizeF(800, 440);
    }
    void screenChangeRefits() {
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, available);
        QFETCH(bool, maximized);
        QFETCH(QSizeF, refitSize);
        QFETCH(QSizeF, refitMinimum);
        MemoryPreferences prefs;
        FakeWindow window;
        // WindowService is shared, and each test binds it again to a fresh fake and fresh
        // preferences before setting the fake's fields.
        WindowService::instance().initialize(&window, &prefs);
        window.currentSize = size;
        window.maximized = maximized;
        window.available = available;
        WindowService::instance().onWindowScreenChanged();
        // The refit must be the last call the service makes on a screen change.
        QCOMPARE(window.calls.last(), QStringLiteral("refit"));
        QCOMPARE(window.refitMinimum, refitMinimum);
        QCOMPARE(window.currentSize, refitSize);
    }

    // The controller's free room is what initialize uses.
    void initializeFitsTheControllersScreen() {
        MemoryPreferences prefs;
        FakeWindow window;
        window.available = QSizeF(1350, 688);
        WindowService::instance().initialize(&window, &prefs);
        // The 1350 × 688 room yields the same 1100 × 688 as the first-run laptop row, so
        // initialize takes availableSize from the controller.
        QCOMPARE(window.options.size, QSizeF(1100, 688));
        QVERIFY(window.options.center);
    }

    void startSequenceMaximizesBeforeShowing() {
        MemoryPreferences prefs;
        prefs.setValue("window_width", 900.0);
        prefs.setValue("window_height", 650.0);
        prefs.setValue("window_is_maximized", true);
        FakeWindow window;
        WindowService::instance().initialize(&window, &prefs);
        // maximize comes after the options carrying the remembered size and before show and focus.
        QCOMPARE(window.calls, (QStringList{"prepare", "listen", "options", "maximize", "show", "focus"}));
        // The remembered size was applied first, so un-maximizing returns to it.
        QCOMPARE(window.options.size, QSizeF(900, 650));
    }

    void eventsStoreWhatTheyShould() {
        MemoryPreferences prefs;
        FakeWindow window;
        auto& service = WindowService::instance();
        service.initialize(&window, &prefs);
        // Starting up writes no size by itself.
        QVERIFY(!prefs.contains("window_width"));

        window.currentSize = QSizeF(1024, 768);
        service.onWindowResized();
        QCOMPARE(prefs.value("window_width").toDouble(), 1024.0);
        QCOMPARE(prefs.value("window_height").toDouble(), 768.0);
        QCOMPARE(prefs.value("window_is_maximized").toBool(), false);

        // Maximize keeps the last unmaximized size.
        window.maximized = true;
        window.currentSize = QSizeF(1600, 1000);
        // Stores the maximized flag but keeps the unmaximized width of 1024 rather than 1600.
        service.onWindowMaximize();
        QCOMPARE(prefs.value("window_is_maximized").toBool(), true);
        QCOMPARE(prefs.value("window_width").toDouble(), 1024.0);

        // A resize while maximized stores only the flag.
        service.onWindowResized();
        QCOMPARE(prefs.value("window_width").toDouble(), 1024.0);
        QCOMPARE(prefs.value("window_is_maximized").toBool(), true);

        // Unmaximize stores the restored size.
        window.maximized = false;
        window.currentSize = QSizeF(1030, 770);
        service.onWindowUnmaximize();
        QCOMPARE(prefs.value("window_is_maximized").toBool(), false);
        QCOMPARE(prefs.value("window_width").toDouble(), 1030.0);

        // Moving writes nothing.
        const int writes = prefs.writes();
        // writes() counts every preference write, so an unchanged count shows that a move stores
        // nothing, not even values that are already stored.
        service.onWindowMoved();
        QCOMPARE(prefs.writes(), writes);
    }

    // The inner block's window is gone before the next start, so only the preferences carry the
    // state over: 1100 × 700, stored by the resize, survives the maximize.
    void maximizeQuitStartRestoresRememberedSize() {
        MemoryPreferences prefs;
        {
            FakeWindow window;
            WindowService::instance().initialize(&window, &prefs);
            window.currentSize = QSizeF(1100, 700);
            WindowService::instance().onWindowResized();
            window.maximized = true;
            WindowService::instance().onWindowMaximize();
        }
        FakeWindow next;
        WindowService::instance().initialize(&next, &prefs);
        QVERIFY(next.maximized);
        QCOMPARE(next.options.size, QSizeF(1100, 700));
        // A stored width turns centring off, as in startOptions.
        QVERIFY(!next.options.center);
    }
};

// The test needs a core application only, with no GUI.
QTEST_GUILESS_MAIN(WindowServiceTest)
#include "test_window_service.moc"
