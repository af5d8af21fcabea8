// The scale check end to end on a real, private CUPS queue that reports
// margins (6.35 mm, as the emulated printer does): the single-page screen
// warns about the unprintable band and moves the area inside it; the scale
// check dialog takes measured rulers and stores the printer's correction;
// the sheet the printer then receives measures exactly that scale, anchored at
// the printable corner, and is moved (never scaled) by the margins.

#include "core/common/preferences.h"
#include "core/printing/calibration_sheet.h"
#include "core/printing/printer_settings.h"
#include "core/services/api_service.h"
#include "core/utils/path_utils.h"
#include "platform/printing/cups_print_service.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/primary_button.h"
#include "ui/components/print/scale_check.h"
#include "ui/print_single/page_selection_view.h"
#include "ui/print_single/print_preview_page.h"

#include "support/cups_harness.h"
#include "support/print_test_support.h"
#include "support/ruler_measure.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vl;
using vl::printtest::type;
using namespace vl::test;

class ScaleCheckEndToEndTest : public QObject {
    Q_OBJECT

    CupsHarness _cups;
    CupsPrintService _printing;
    MemoryPreferences _prefs;
    QTemporaryDir _dir;
    QWidget* _window = nullptr;
    NavigationStack* _stack = nullptr;


private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        loadAppFonts();
        QString error;
        QVERIFY2(_cups.startFor(_printing, &error), qPrintable(error));
        Preferences::setInstance(&_prefs);
        setAppDocumentsDirectory(_dir.filePath(QStringLiteral("docs")));
        // Activity records go nowhere here: nothing listens on this port.
        ApiService::setServerConfig(QStringLiteral("https://127.0.0.1:9"), {});
        QVERIFY(printtest::showScreenWindow(_window, _stack, {1100, 900}));
    }
    void cleanupTestCase() {
        delete _window;
        PrintService::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        _cups.stop();
    }

    void measuredCorrectionAndMarginsOnTheQueue() {
        // The page printed is a ruler sheet itself, so the received sheet can be measured.
        const CalibrationSheet sheet{.printerName = QStringLiteral("Laser_400"), .paperName = QStringLiteral("Letter"),
                                     .paperWidth = 8.5, .paperHeight = 11.0, .margins = std::nullopt,
                                     .date = QDate(2026, 12, 16)};
        const QString page = _dir.filePath(QStringLiteral("rulers.pdf"));
        writeCalibrationSheet(sheet, page);
        auto* screen = new PrintPreviewPage(page, QStringLiteral("doc-7"));
        _stack->push(screen);
        QTRY_VERIFY(!screen->state().isLoading);
        QVERIFY(printtest::waitForPrinters(screen));
        QCOMPARE(screen->state().selectedPrinter->name, QStringLiteral("Laser_400"));

        // The queue's margins: a hatched band and the warning, the area still at the corner.
        QTRY_VERIFY_WITH_TIMEOUT(screen->state().margins.has_value(), 20000);
        QVERIFY(std::abs(screen->state().margins->left - 0.25) < 1e-3);
        type(screen->findChild<QLineEdit*>(QStringLiteral("widthField")), QStringLiteral("8"));
        type(screen->findChild<QLineEdit*>(QStringLiteral("heightField")), QStringLiteral("10"));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("marginWarning"))->text(),
                 QStringLiteral("The printer cannot print 0.25 in at the left and top edges."));
        QCOMPARE(screen->preview()->unprintableBands().size(), 2);
        printtest::saveScreenshot(_window, QStringLiteral("e2e-margins"));

        // The scale check: measured 5.940594 in across (+1.00 %) and 6.030151 in down (-0.50 %).
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("checkScaleButton")), Qt::LeftButton);
        ScaleCheckDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = _window->findChild<ScaleCheckDialog*>()));
        QSignalSpy printed(dialog, &ScaleCheckDialog::sheetPrintFinished);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("printSheetButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(printed.size() == 1, 30000);
        QCOMPARE(dialog->message(), QStringLiteral("Scale check sheet sent to Laser_400."));
        const auto sheetJob = _cups.waitForJob(1);
        QVERIFY(sheetJob);
        {
            // The sheet sits inside the queue's printable area and is received at true scale.
            CalibrationSheet onQueue = sheet;
            onQueue.margins = PaperMargins{0.25, 0.25, 0.25, 0.25};
            const CalibrationLayout layout = calibrationLayout(onQueue);
            QString error;
            // The whole ruler, as long as the queue's margins allow, and the one the dialog asks for.
            QCOMPARE(dialog->rulers().inchAcross, layout.inchAcross);
            QCOMPARE(dialog->rulers().inchDown, layout.inchDown);
            const auto across = measureHorizontalRuler(sheetJob->document, layout.inchRulerAcross,
                                                       layout.inchRulerAcross.x() - 0.15,
                                                       layout.inchRulerAcross.x() + layout.inchAcross + 0.15, 0.25,
                                                       1200, &error);
            QVERIFY2(across, qPrintable(error));
            QVERIFY2(std::abs(across->length() - layout.inchAcross) < 0.0012 &&
                         std::abs(across->start - layout.inchRulerAcross.x()) < 0.01,
                     qPrintable(QStringLiteral("%1 from %2").arg(across->length()).arg(across->start)));
        }
        // Measured 1.00 % short across and 0.50 % long down.
        type(dialog->findChild<QLineEdit*>(QStringLiteral("measuredAcrossField")),
             QString::number(dialog->rulers().inchAcross / 1.01, 'f', 6));
        type(dialog->findChild<QLineEdit*>(QStringLiteral("measuredDownField")),
             QString::number(dialog->rulers().inchDown / 0.995, 'f', 6));
        printtest::saveScreenshot(_window, QStringLiteral("e2e-scale-check"), dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveCorrectionButton")), Qt::LeftButton);
        QTRY_VERIFY(!_window->findChild<ScaleCheckDialog*>());
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("scaleCorrectionLine"))->text(),
                 QStringLiteral("Scale correction: +1.00 % across, \u22120.50 % down"));

        // Keep inside: the area moves by the margins, keeping its size.
        screen->findChild<QCheckBox*>(QStringLiteral("keepInsideCheck"))->click();
        QVERIFY(!screen->findChild<QLabel*>(QStringLiteral("marginWarning"))->isVisible());
        QCOMPARE(screen->state().area.selectionWidth, 8.0);
        printtest::saveScreenshot(_window, QStringLiteral("e2e-kept-inside"));
        QTest::mouseClick(screen->findChild<PrimaryButton*>(QStringLiteral("printButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(MessageBar::history().contains(QStringLiteral("Print job sent!")), 60000);
        const auto job = _cups.waitForJob(2);
        QVERIFY(job);

        // Moved by (0.25, 0.25), then scaled by (1.01, 0.995) about the printable corner (0.25, 0.25).
        const CalibrationLayout layout = calibrationLayout(sheet);
        const double sx = 1.01, sy = 0.995, a = 0.25;
        const QPointF acrossZero(a + sx * (layout.inchRulerAcross.x() + a - a), a + sy * (layout.inchRulerAcross.y() + a - a));
        const QPointF downZero(a + sx * (layout.inchRulerDown.x() + a - a), a + sy * (layout.inchRulerDown.y() + a - a));
        QString error;
        const auto across = measureHorizontalRuler(job->document, acrossZero, acrossZero.x() - 0.15,
                                                   acrossZero.x() + 6 * sx + 0.15, 0.25 * sy, 1200, &error);
        QVERIFY2(across, qPrintable(error));
        const auto down = measureVerticalRuler(job->document, downZero, downZero.y() - 0.1,
                                               downZero.y() + 6 * sy + 0.15, 0.25 * sx, 1200, &error);
        QVERIFY2(down, qPrintable(error));
        const QString got = QStringLiteral("across %1 from %2, down %3 from %4")
                                .arg(across->length(), 0, 'f', 5).arg(across->start, 0, 'f', 4)
                                .arg(down->length(), 0, 'f', 5).arg(down->start, 0, 'f', 4);
        QVERIFY2(std::abs(across->length() / (6 * sx) - 1) <= 0.0002 && std::abs(across->start - acrossZero.x()) < 0.01,
                 qPrintable(got));
        QVERIFY2(std::abs(down->length() / (6 * sy) - 1) <= 0.0002 && std::abs(down->start - downZero.y()) < 0.01,
                 qPrintable(got));
    }
};

QTEST_MAIN(ScaleCheckEndToEndTest)
#include "test_scale_check_end_to_end.moc"
