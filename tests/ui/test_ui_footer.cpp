// The footer: the version before and after it is read, the device dialog, the
// help link and its hover state, and clicks that must do nothing.
#include "core/common/console.h"
#include "core/common/log_file.h"
#include "core/common/package_info.h"
#include "core/printing/print_service.h"
#include "ui/app/message_bar.h"
#include "support/app_harness.h"
#include "ui/app/fonts.h"
#include "ui/components/app_footer.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QLabel>
#include <QtTest>

using namespace vl;
using vl::test::AppHarness;

namespace {
// Sleeps for the given number of milliseconds, then yields version "1.4.2" with build "7". Used as
// the footer's version loader, so the label can be checked both before and after the load
// finishes.
QCoro::Task<PackageInfo> versionAfter(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return PackageInfo{QStringLiteral("1.4.2"), QStringLiteral("7")};
}

// A page holding just a footer, shown in the application's root.
AppFooter* showFooter(AppHarness& app) {
    // The factory parents the footer to the page. Because of this, findChild on the page can find
    // it later by the object name set here.
    app.start([] {
        auto* page = new QWidget;
        auto* footer = new AppFooter(page);
        footer->setObjectName("appFooter");
        return page;
    });
    return app.page()->findChild<AppFooter*>("appFooter");
}
// The printers as the footer's diagnostics see them.
class ListingPrintService : public PrintService {
public:
    // The diagnostics expect these two printers joined as "Office Laser, Plotter A0". The other
    // two overrides finish at once: capabilities come back as nullopt and printPdf returns without
    // doing anything.
    QList<Printer> listPrinters() override { return {Printer{"Office Laser"}, Printer{"Plotter A0"}}; }
    QCoro::Task<std::optional<PrinterCapabilities>> readWindowsCapabilities(QString) override { co_return std::nullopt; }
    QCoro::Task<> printPdf(QString, QString, int, QList<PrintOption>) override { co_return; }
};
} // namespace

class TestUiFooter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadAppFonts()); }
    // Runs before every test. It pins the package info to 1.4.2 build 7, so the "+7" texts
    // expected in copyDiagnostics and deviceDialog hold.
    void init() { PackageInfo::setOverride(PackageInfo{"1.4.2", "7"}); }
    // Clears the version loader and the override after each test, so a delayed loader or pinned
    // version cannot carry over into the next test.
    void cleanup() {
        AppFooter::setVersionLoader({});
        PackageInfo::setOverride(std::nullopt);
    }

    // "Copy diagnostics" in the footer's menu: version, system, Qt, printers and the last 200 log lines on the
    // clipboard for a support e-mail, and a message saying so.
    void copyDiagnostics() {
        // The log file is created inside a temporary directory and installed as the instance
        // before any lines are written. That way the 250 console lines below can reach the
        // diagnostics' log tail.
        QTemporaryDir dir;
        LogFile log(dir.filePath("vellmora-lumaret.log"));
        LogFile::setInstance(&log);
        ListingPrintService printers;
        PrintService::setInstance(&printers);
        AppHarness app;
        for (int i = 0; i < 250; ++i) consoleLine(QStringLiteral("line %1").arg(i));
        AppFooter* footer = showFooter(app);
        // Clipboard and message history are emptied first, so the QTRY checks below can only pass
        // once the menu action itself fills them.
        QGuiApplication::clipboard()->clear();
        MessageBar::clearHistory();

        QMenu* menu = footer->helpMenu();
        QStringList items;
        for (QAction* a : menu->actions()) items << a->text();
        // "&&" is an escaped ampersand in action text and is displayed as "Help & FAQs".
        QCOMPARE(items, (QStringList{"Help && FAQs", "Copy diagnostics"}));
        // Index 1 is "Copy diagnostics". The clipboard is polled with QTRY because it may be
        // filled after trigger() returns.
        menu->actions().at(1)->trigger();
        QTRY_VERIFY(!QGuiApplication::clipboard()->text().isEmpty());
        const QString text = QGuiApplication::clipboard()->text();
        QVERIFY2(text.startsWith("Vellmora Lumaret 1.4.2+7\n"), qPrintable(text));
        QVERIFY(text.contains("\nSystem: "));
        QVERIFY(text.contains("\nQt: " + QString(qVersion())));
        QVERIFY(text.contains("\nPrinters: Office Laser, Plotter A0\n"));
        QVERIFY(text.contains("\nLast 200 log lines:\n"));
        QVERIFY(!text.contains(" line 49\n"));
        QVERIFY(text.contains(" line 50\n"));
        QVERIFY(text.endsWith(" line 249\n"));
        QTRY_VERIFY(!MessageBar::history().isEmpty());
        QVERIFY(MessageBar::history().last().startsWith("Diagnostics copied"));

        // The first item is the help page, as a click on "Help & FAQs" opens it.
        menu->actions().at(0)->trigger();
        // The harness launcher records each URL it opens. Exactly one launch is expected from the
        // first menu item.
        QCOMPARE(app.launcher.launched.size(), 1);
        QVERIFY(app.launcher.launched.first().toString().endsWith("/lumaret-support"));
        PrintService::setInstance(nullptr);
        LogFile::setInstance(nullptr);
    }

    void versionBeforeAndAfterLoading() {
        // With the 150 ms loader, the label reads "Version: " until the task resolves. It then
        // shows the version without the "+7" build number.
        AppFooter::setVersionLoader([] { return versionAfter(150); });
        AppHarness app;
        AppFooter* footer = showFooter(app);
        auto* label = footer->findChild<QLabel*>("footerVersion");
        QCOMPARE(label->text(), "Version: ");
        // Without the build number.
        QTRY_COMPARE(label->text(), "Version: 1.4.2");
        QVERIFY(!footer->findChild<QLabel*>("footerCopyright")->text().isEmpty());
    }

    // The device dialog opens on a double click only, with the stored id or "N/A".
    void deviceDialog_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        // An empty QString means no id is stored. The dialog then falls back to "N/A".
        QTest::newRow("no device id") << QString() << "deviceId: N/A\nversion: 1.4.2+7";
        QTest::newRow("stored device id") << "0c341bd0-166b-47f8-a04c-8ab14665fbc3"
                                          << "deviceId: 0c341bd0-166b-47f8-a04c-8ab14665fbc3\nversion: 1.4.2+7";
    }
    void deviceDialog() {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        AppHarness app;
        // The preference is seeded only when the row has an id. This is what lets the last check
        // prove the footer wrote none.
        if (!stored.isEmpty()) app.preferences.setValue("deviceId", stored);
        AppFooter* footer = showFooter(app);
        auto* version = footer->findChild<QLabel*>("footerVersion");
        // Waits for the version to load before any clicks, so the dialog can show it.
        QTRY_COMPARE(version->text(), "Version: 1.4.2");

        QTest::mouseClick(version, Qt::LeftButton);
        // Gives a single-click handler 50 ms to open a dialog. None may appear.
        QTest::qWait(50);
        QVERIFY(openAppDialogs().isEmpty());

        QTest::mouseDClick(version, Qt::LeftButton);
        QTRY_VERIFY(AppHarness::dialog());
        AppDialog* d = AppHarness::dialog();
        QCOMPARE(d->title(), "Device ID");
        QCOMPARE(d->text(), text);
        QCOMPARE(d->buttonTexts(), QStringList{"OK"});
        // Plain text: nothing to select or copy.
        auto* body = d->findChild<QLabel*>("dialogText");
        QVERIFY(body);
        QCOMPARE(body->textInteractionFlags(), Qt::NoTextInteraction);
        // press() returns whether a button with that text existed. Pressing OK closes the dialog.
        QVERIFY(d->press("OK"));
        QVERIFY(openAppDialogs().isEmpty());
        // The footer never creates a device id.
        QCOMPARE(app.preferences.contains("deviceId"), !stored.isEmpty());
    }

    void helpLink_data() {
        QTest::addColumn<bool>("canOpen");
        QTest::newRow("browser available") << true;
        QTest::newRow("no browser") << false;
    }
    void helpLink() {
        QFETCH(bool, canOpen);
        AppHarness app;
        // With canOpen false, the launcher is still asked but launches nothing. The footer then
        // logs the exception line checked at the end.
        app.launcher.canOpen = canOpen;
        AppFooter* footer = showFooter(app);
        auto* help = footer->findChild<QLabel*>("footerHelp");
        QCOMPARE(help->text(), "Help & FAQs");
        QCOMPARE(help->cursor().shape(), Qt::PointingHandCursor);

        QVERIFY(!help->font().underline());
        // Enter and Leave are sent straight to the label instead of moving the mouse. They must
        // toggle both isHovering and the underline.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(help, &enter);
        QVERIFY(footer->isHovering());
        QVERIFY(help->font().underline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(help, &leave);
        QVERIFY(!help->font().underline());

        QTest::mouseClick(help, Qt::LeftButton);
        const QUrl url = shopPage("/lumaret-support");
        QCOMPARE(url.path(), "/lumaret-support");
        QCOMPARE(app.launcher.asked, QList<QUrl>{url});
        QCOMPARE(app.launcher.launched, canOpen ? QList<QUrl>{url} : QList<QUrl>{});
        QVERIFY(openAppDialogs().isEmpty());
        QCOMPARE(app.console.contains("Exception: Could not launch " + url.toString()), !canOpen);
    }

    // Margins 25/8 and the three items spread across the width.
    void layout() {
        AppHarness app;
        AppFooter* footer = showFooter(app);
        // A fixed width of 1000 makes the margins and gaps measurable.
        footer->resize(1000, footer->sizeHint().height());
        QTRY_VERIFY(footer->isVisible());
        auto* copyright = footer->findChild<QLabel*>("footerCopyright");
        auto* help = footer->findChild<QLabel*>("footerHelp");
        auto* version = footer->findChild<QLabel*>("footerVersion");
        QCOMPARE(copyright->x(), 25);
        // right() is the last pixel column, so adding 1 gives the right edge. With a 25 px margin
        // that edge is 1000 - 25 = 975.
        QCOMPARE(version->geometry().right() + 1, footer->width() - 25);
        const int leftGap = help->x() - copyright->geometry().right();
        const int rightGap = version->x() - help->geometry().right();
        // Up to 2 px difference is allowed between the gaps, to absorb rounding when the layout
        // spreads spare width.
        QVERIFY2(qAbs(leftGap - rightGap) <= 2, qPrintable(QString("%1 vs %2").arg(leftGap).arg(rightGap)));
        QCOMPARE(copyright->font().pixelSize(), 13);
        QCOMPARE(help->font().pixelSize(), 16);
    }
};

QTEST_MAIN(TestUiFooter)
#include "test_ui_footer.moc"
