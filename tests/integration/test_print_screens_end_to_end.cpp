// Both print screens end to end: opened through their hooks the way the viewer
// opens them, driven through their widgets, printing through a private CUPS
// (cupsd + ippeveprinter) and recording the print on the reference server over
// TLS. What the printer received is rendered and compared with the source.

#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/pdf/pdf_compose.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "platform/printing/cups_print_service.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/components/primary_button.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/app/print_screen_hooks.h"
#include "ui/print_single/print_preview_page.h"
#include "ui/print_tiled/print_tiled_page.h"

#include "support/api_session.h"
#include "support/cups_harness.h"
#include "support/pdf_fixtures.h"
#include "support/print_test_support.h"
#include "support/reference_server.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vl;
using vl::printtest::type;
using namespace vl::test;

namespace {

// The device name the session signs in with on the reference server.
const QString kDevice = QStringLiteral("e2e-print-device");

// Cuts out a sub-rectangle so that only part of a rendered page is compared.
QImage region(const QImage& image, const QRect& r) { return image.copy(r); }

} // namespace

class PrintScreensEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPreferences> _screenPrefs;

    // Runs the private cupsd and printer; startFor connects `_printing` to it.
    CupsHarness _cups;
    CupsPrintService _printing;
    ReferenceServer _server;
    // Created only after the server has started, and signed in before any screen records a print.
    std::unique_ptr<test::ApiSession> _api;
    QTemporaryDir _dir;
    QString _document; // five Letter pages with distinct marks
    QWidget* _window = nullptr;
    NavigationStack* _stack = nullptr;
    QWidget* _viewer = nullptr;


    // The last activity record's line as the server stored it.
    QString lastRecordLine() {
        // An empty string when nothing is stored, so a QTRY on `contains` keeps waiting until the
        // record arrives.
        const QStringList lines = _server.activityLines();
        return lines.isEmpty() ? QString() : lines.last();
    }

private Q_SLOTS:
    // Order matters: CUPS and the server start first, then sign-in must return 200. The documents
    // folder is set before the hooks that open the screens are installed.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        loadAppFonts();
        QString error;
        QVERIFY2(_cups.startFor(_printing, &error), qPrintable(error));
        QVERIFY2(_server.start(), qPrintable(_server.errorText()));
        _api = std::make_unique<test::ApiSession>(_server);
        QCOMPARE(_api->signIn(kDevice).status, 200);

        setAppDocumentsDirectory(_dir.filePath(QStringLiteral("docs")));
        _document = _dir.filePath(QStringLiteral("pattern.pdf"));
        // Five pages of 612 x 792 points, i.e. Letter, each marked differently so any page mix-up
        // shows in the comparisons.
        printtest::writeMarkedPdf(_document, QList<QSizeF>(5, QSizeF(612, 792)));
        installPrintScreenHooks();
    }
    // Drops the API session and resets the print-service instance and documents folder before
    // stopping CUPS.
    void cleanupTestCase() {
        _api.reset();
        PrintService::setInstance(nullptr);
        setAppDocumentsDirectory(QString());
        _cups.stop();
    }
    void init() {
        _viewer = new QLabel(QStringLiteral("viewer"));
        QVERIFY(printtest::startScreenCase(_screenPrefs, _window, _stack, {1100, 800}, _viewer));
    }
    void cleanup() { delete _window; }

    void singlePageAreaAtTrueScale() {
        // The viewer's Current Page action: page 3 copied into a one-page file.
        const QString onePage = buildFilePath(getAppDocumentsDirectory(), QStringLiteral("preview_page_temp.pdf"));
        // writeSinglePagePdf takes the zero-based index 2, while renderPage later takes the
        // one-based 3; both mean page 3.
        writeSinglePagePdf(_document, 2, onePage);
        // Document ID "12" is what the server record must carry.
        openPrintPreviewPage()(_viewer, onePage, QStringLiteral("12"), {});
        auto* screen = qobject_cast<PrintPreviewPage*>(_stack->currentPage());
        QVERIFY(screen);
        QTRY_VERIFY(!screen->state().isLoading && !screen->state().isLoadingPrinters);

        // PDF writers are not offered; the first physical printer is chosen.
        auto* printers = screen->findChild<QComboBox*>(QStringLiteral("printerDropdown"));
        QCOMPARE(printers->currentText(), QStringLiteral("Laser_400"));
        QCOMPARE(printers->findText(QStringLiteral("Print_to_PDF")), -1);
        type(screen->findChild<QLineEdit*>(QStringLiteral("widthField")), QStringLiteral("8"));
        type(screen->findChild<QLineEdit*>(QStringLiteral("heightField")), QStringLiteral("6"));
        type(screen->findChild<QLineEdit*>(QStringLiteral("copiesField")), QStringLiteral("2"));
        QCOMPARE(screen->state().area.selectionWidth, 8.0);
        QCOMPARE(screen->state().area.selectionHeight, 6.0);

        auto* print = screen->findChild<PrimaryButton*>(QStringLiteral("printButton"));
        QTest::mouseClick(print, Qt::LeftButton);
        // The printing state is set as soon as the button is clicked; the button reads PRINTING...
        // and cannot be pressed until the job finishes.
        QVERIFY(screen->state().isPrinting);
        QCOMPARE(print->displayedText(), QStringLiteral("PRINTING..."));
        QVERIFY(!print->isPressable());
        QTRY_VERIFY_WITH_TIMEOUT(MessageBar::history().contains(QStringLiteral("Print job sent!")), 60000);
        QTRY_VERIFY(!screen->state().isPrinting);
        QCOMPARE(print->displayedText(), QStringLiteral("PRINT"));

        const auto job = _cups.nextJob();
        QVERIFY(job);
        QCOMPARE(job->attributes.value(QStringLiteral("IPP_COPIES")), QStringLiteral("2"));
        // IPP media sizes are in hundredths of a millimetre: 21590 x 27940 is 215.9 x 279.4 mm,
        // Letter.
        QVERIFY2(job->attributes.value(QStringLiteral("IPP_MEDIA_COL")).contains(QLatin1String("x-dimension=21590 y-dimension=27940")),
                 qPrintable(job->attributes.value(QStringLiteral("IPP_MEDIA_COL"))));
        const PageInfo received = readPageInfo(job->document);
        // Width and height are in inches; times 72 they must be within half a point of 612 x 792.
        QVERIFY(std::abs(received.width * 72 - 612) < 0.5 && std::abs(received.height * 72 - 792) < 0.5);

        // Its marks are the source page's top-left 8 x 6 in, at the same size;
        // the rest of the sheet is empty.
        QString error;
        // At 72 dpi one pixel is one point, so the sheet renders at 612 x 792 pixels.
        const QImage sheet = renderPage(job->document, 1, 72, &error);
        QVERIFY2(!sheet.isNull(), qPrintable(error));
        const QImage source = renderPage(_document, 3, 72, &error);
        QVERIFY2(!source.isNull(), qPrintable(error));
        QCOMPARE(sheet.size(), QSize(612, 792));
        // 576 x 432 pixels at 72 dpi is the 8 x 6 inch selection, anchored at the top-left.
        const QRect area(0, 0, 576, 432);
        QVERIFY2(mismatchRatio(region(sheet, area), region(source, area)) < 0.005,
                 qPrintable(QString::number(mismatchRatio(region(sheet, area), region(source, area)))));
        // The checked blank strips start 4 pixels beyond the selection's right edge (x 580) and
        // bottom edge (y 436), leaving room for anti-aliased borders.
        QVERIFY(isBlank(region(sheet, QRect(580, 0, 32, 792))));
        QVERIFY(isBlank(region(sheet, QRect(0, 436, 612, 356))));
        // A shifted or scaled copy would not match.
        QVERIFY(mismatchRatio(region(sheet, area), region(source, area.translated(4, 0))) > 0.01);

        // The server holds the record with its details in order.
        QTRY_VERIFY_WITH_TIMEOUT(lastRecordLine().contains(QLatin1String("PRINT_SINGLE")), 20000);
        const QString line = lastRecordLine();
        // The record must start with the action and then the document ID, in that order.
        QVERIFY2(line.startsWith(QLatin1String(R"({"action":"PRINT_SINGLE","document_id":"12",)")), qPrintable(line));
        QVERIFY2(line.endsWith(QLatin1String(
                     R"("details":{"printer":"Laser_400","paper_size":"Letter","width":8.0,"height":6.0,"landscape":false,"copies":2}})")),
                 qPrintable(line));
    }

    // Opened at page 2 with document ID 17; typing 4 into toField selects pages 2 to 4.
    void threePagesAsTheyAre() {
        openPrintPreviewMultiplePage()(_viewer, _document, QStringLiteral("17"), 2, {});
        auto* screen = qobject_cast<PrintPreviewMultiplePage*>(_stack->currentPage());
        QVERIFY(screen);
        QTRY_VERIFY(!screen->state().isGeneratingPreview && screen->state().tempSelectedPagesFile);
        type(screen->findChild<QLineEdit*>(QStringLiteral("toField")), QStringLiteral("4"));
        // Changing the range regenerates the preview, so the wait is repeated before the state is
        // read.
        QTRY_VERIFY(!screen->state().isGeneratingPreview && screen->state().tempSelectedPagesFile);
        QCOMPARE(screen->state().fromPage, 2);
        QCOMPARE(screen->state().toPage, 4);
        QTRY_VERIFY(!screen->state().isLoadingPrinters);
        auto* printers = screen->findChild<QComboBox*>(QStringLiteral("printerDropdown"));
        QCOMPARE(printers->currentText(), QStringLiteral("Laser_400"));

        QTest::mouseClick(screen->findChild<PrimaryButton*>(QStringLiteral("printButton")), Qt::LeftButton);
        // The first message-bar entry after the click is the sending notice.
        QCOMPARE(MessageBar::history().value(0), QStringLiteral("Sending to printer: Laser_400..."));
        QTRY_VERIFY_WITH_TIMEOUT(MessageBar::history().contains(QStringLiteral("Print job sent!")), 60000);

        const auto job = _cups.nextJob();
        QVERIFY(job);
        QVERIFY2(job->attributes.value(QStringLiteral("IPP_MEDIA_COL")).contains(QLatin1String("x-dimension=21590 y-dimension=27940")),
                 qPrintable(job->attributes.value(QStringLiteral("IPP_MEDIA_COL"))));
        // The default of "1" accepts a job where the copies attribute is absent as well as one set
        // to 1.
        QCOMPARE(job->attributes.value(QStringLiteral("IPP_COPIES"), QStringLiteral("1")), QStringLiteral("1"));
        QCOMPARE(readPageCount(job->document), 3);
        QString error;
        // Rendering at 36 dpi keeps the pages small; printed page i + 1 must match source page i +
        // 2.
        for (int i = 0; i < 3; ++i) {
            const QImage got = renderPage(job->document, i + 1, 36, &error);
            const QImage want = renderPage(_document, i + 2, 36, &error);
            QVERIFY2(!got.isNull() && !want.isNull(), qPrintable(error));
            QVERIFY2(mismatchRatio(got, want) < 0.005, qPrintable(QStringLiteral("page %1").arg(i + 2)));
        }

        QTRY_VERIFY_WITH_TIMEOUT(lastRecordLine().contains(QLatin1String("PRINT_MULTIPLE")), 20000);
        const QString line = lastRecordLine();
        QVERIFY2(line.startsWith(QLatin1String(R"({"action":"PRINT_MULTIPLE","document_id":"17",)")), qPrintable(line));
        QVERIFY2(line.endsWith(QLatin1String(
                     R"("details":{"printer":"Laser_400","paper_size":"Letter","from_page":2,"to_page":4}})")),
                 qPrintable(line));

        // Closing the screen removes the selected-pages document.
        const QString selected = *screen->state().tempSelectedPagesFile;
        screen->close();
        // QTRY allows the removal to complete some time after close().
        QTRY_VERIFY(!QFile::exists(selected));
    }

    void screensNeverWaitForAStalledPrintSystem_data() {
        QTest::addColumn<QString>("screen");
        QTest::newRow("single page") << QStringLiteral("single");
        QTest::newRow("multiple pages") << QStringLiteral("multiple");
        QTest::newRow("tiled page") << QStringLiteral("tiled");
    }
    void screensNeverWaitForAStalledPrintSystem() {
        // A print system that accepts connections and never answers: a screen
        // that asked it anything on the window's thread would hang with it. A
        // watchdog lets the scheduler go on after a few seconds, so such a
        // screen ends up merely slow, and the timings below catch it.
        QFETCH(QString, screen);
        QVERIFY(_cups.setStalled(true));
        std::atomic<bool> released = false;
        // The watchdog checks `released` every 50 ms for at most 80 rounds, then ends the stall
        // whatever happens: 4 seconds at most.
        std::thread watchdog([this, &released] {
            for (int i = 0; i < 80 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            _cups.setStalled(false);
        });
        // If a check fails and the function returns early, the guard still releases and joins the
        // thread. A std::thread destroyed while joinable terminates the process.
        auto resume = qScopeGuard([&] {
            released = true;
            watchdog.join();
        });
        int ticks = 0;
        // A 20 ms timer counts event-loop turns, which would stop while the window's thread was
        // blocked.
        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
        heartbeat.start(20);

        QElapsedTimer opening;
        opening.start();
        if (screen == QLatin1String("single")) {
            const QString onePage = buildFilePath(getAppDocumentsDirectory(), QStringLiteral("stalled.pdf"));
            writeSinglePagePdf(_document, 0, onePage);
            // The timer restarts after the one-page file is written, so only opening the screen is
            // timed.
            opening.restart();
            openPrintPreviewPage()(_viewer, onePage, QStringLiteral("12"), {});
        } else if (screen == QLatin1String("multiple")) {
            openPrintPreviewMultiplePage()(_viewer, _document, QStringLiteral("17"), 1, {});
        } else {
            openPrintTiledPage()(_viewer, _document, QStringLiteral("13"), 1, {});
        }
        // 1500 ms is well under the watchdog's 4 seconds, so a screen that waited for the stalled
        // system would fail here.
        QVERIFY2(opening.elapsed() < 1500, qPrintable(QStringLiteral("opening took %1 ms").arg(opening.elapsed())));
        QWidget* page = _stack->currentPage();
        QVERIFY(page != _viewer);
        // While printers are loading, the loading indicator shows and the dropdown stays hidden.
        auto* loading = page->findChild<QWidget*>(QStringLiteral("printersLoading"));
        QVERIFY(loading && loading->isVisibleTo(page));
        QVERIFY(!page->findChild<QComboBox*>(QStringLiteral("printerDropdown"))->isVisibleTo(page));

        // The window goes on while the print system says nothing.
        const int ticksBefore = ticks;
        QElapsedTimer waiting;
        waiting.start();
        QTest::qWait(1000);
        // One second at a 20 ms interval allows about 50 ticks; at least 10 ticks and under 2
        // seconds shows the loop kept running.
        QVERIFY2(ticks - ticksBefore >= 10 && waiting.elapsed() < 2000,
                 qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks - ticksBefore).arg(waiting.elapsed())));
        QVERIFY(loading->isVisibleTo(page));

        // Once it answers, the printers come.
        resume.dismiss();
        released = true;
        watchdog.join();
        QTRY_VERIFY_WITH_TIMEOUT(!loading->isVisibleTo(page), 30000);
        auto* printers = page->findChild<QComboBox*>(QStringLiteral("printerDropdown"));
        QVERIFY(printers->isVisibleTo(page));
        QCOMPARE(printers->currentText(), QStringLiteral("Laser_400"));
        // Only the multiple-pages screen offers the PDF writer.
        QCOMPARE(printers->findText(QStringLiteral("Print_to_PDF")) >= 0, screen == QLatin1String("multiple"));
    }
};

// QTEST_MAIN because these cases build real widgets, which need a QApplication.
QTEST_MAIN(PrintScreensEndToEndTest)
#include "test_print_screens_end_to_end.moc"
