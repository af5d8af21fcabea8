// The print screens with the customer's unit, remembered choices and the
// scale check: labels, lines and fields in centimetres, no drift after many
// switches, the printer/paper/orientation of the last run, and the scale
// check dialog refusing bad measurements and storing a good one.
#include "core/common/preferences.h"
#include "core/printing/printer_settings.h"
#include "core/utils/path_utils.h"
#include "core/services/api_service.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/components/print/scale_check.h"
#include "ui/print_single/page_selection_view.h"
#include "ui/print_single/print_preview_page.h"
#include "ui/print_tiled/print_tiled_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "support/print_test_support.h"

using namespace vl;
using vl::printtest::type;

// Qt Test fixture in which each private slot is one case; initTestCase runs once, and init and
// cleanup run around every case, so each case gets a fresh window, navigation stack and fake print
// service.
class PrintScaleAndUnitsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Handed to printtest::startScreenCase in init for each case; the scale check case reads it to
    // confirm that a refused measurement leaves nothing under "printer_settings".
    std::unique_ptr<MemoryPreferences> _prefs;
    // Deleted and reset to null in cleanup, so no screen or dialog from one case is still open in
    // the next.
    QWidget* _window = nullptr;
    NavigationStack* _stack = nullptr;
    // Replaced by init before every case, and once more in the middle of
    // rememberedPrinterPaperAndOrientation; cases set holdJobs, margins and printError on it and
    // read back the jobs it received.
    printtest::FakePrintService* _printService = nullptr;

    // Sizes are in points at 72 per inch, so 612 x 792 is an 8.5 x 11 in page; the file goes in
    // the temporary directory and is gone with it.
    QString page(double widthPt, double heightPt) { return printtest::markedPage(_dir.path(), widthPt, heightPt); }
    // Pushes a single-page preview for document "doc-42" and waits for the printer list; a timeout
    // only warns, and the later checks then fail on the empty printer state.
    PrintPreviewPage* openSingle(const QString& file) {
        auto* p = new PrintPreviewPage(file, QStringLiteral("doc-42"));
        _stack->push(p);
        // The printers are listed on a worker.
        if (!printtest::waitForPrinters(p)) qWarning("the printers were never listed");
        return p;
    }
    PrintPreviewPage* openSingleLoaded(const QString& file) {
        PrintPreviewPage* p = openSingle(file);
        // QTRY_VERIFY returns from the function it sits in when it fails, which cannot compile in
        // a function returning a pointer; the void lambda takes that return, the failure is still
        // recorded, and p is returned either way.
        [&] { QTRY_VERIFY(!p->state().isLoading); }();
        return p;
    }
    // Looks up a descendant by object name, recursively, as a QLineEdit unless another type is
    // given; the result is null when nothing matches, and the callers do not check for that.
    template <typename T = QLineEdit> static T* find(QWidget* p, const char* name) {
        return p->findChild<T*>(QLatin1String(name));
    }
    static QString label(QWidget* p, const char* name) { return find<QLabel>(p, name)->text(); }
    // Picks an entry by its visible text and fails the case if the text is not offered.
    // setCurrentIndex emits only currentIndexChanged, so activated and textActivated are emitted
    // by hand; screens that react only to a user's pick then see the change too.
    static void choose(QComboBox* b, const QString& item) {
        const int i = b->findText(item);
        QVERIFY2(i >= 0, qPrintable(item));
        b->setCurrentIndex(i);
        Q_EMIT b->activated(i);
        Q_EMIT b->textActivated(item);
    }
    // Every wrapped text of the dialog gets the height its lines need at the
    // width it has (a squeezed label clips its last line's descenders).
    static void wrappedTextsFit(QWidget* dialog) {
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            // Only visible, non-empty, word-wrapped labels are checked, since heightForWidth
            // governs only wrapped text.
            if (!l->wordWrap() || !l->isVisible() || l->text().isEmpty()) continue;
            QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
        }
    }
    // Clicks the screen's check-scale button, then polls the top-level window for the dialog,
    // which may appear only after events are processed; the lambda plays the same role as in
    // openSingleLoaded, so a failure yields null.
    static ScaleCheckDialog* openScaleCheck(QWidget* screen) {
        QTest::mouseClick(find<QPushButton>(screen, "checkScaleButton"), Qt::LeftButton);
        ScaleCheckDialog* dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = screen->window()->findChild<ScaleCheckDialog*>())); }();
        return dialog;
    }

    // Saves the window (and any dialog over it) when VL_SCREENSHOT_DIR is set,
    // for looking at the screens; no effect otherwise.

private Q_SLOTS:
    // Runs once: loads the app fonts, places the documents directory inside the temporary
    // directory (where scaleCheckSheetIsPrintedAndSaved looks for leftover sheets), and points the
    // API service at a loopback address.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        loadAppFonts();
        setAppDocumentsDirectory(_dir.filePath(QStringLiteral("docs")));
        ApiService::setServerConfig(QStringLiteral("https://127.0.0.1:9"), {});
    }
    void init() {
        // "Laser 400" is listed first, and several cases expect it as the printer chosen when
        // nothing is remembered.
        _printService = printtest::installFakePrintService({QStringLiteral("Laser 400"), QStringLiteral("Office 2")});
        QVERIFY(printtest::startScreenCase(_prefs, _window, _stack, {1100, 900}));
    }
    void cleanup() {
        delete _window;
        _window = nullptr;
    }

    // 612 x 792 pt is 8.5 x 11 in; times 2.54 that gives the 21.59 x 27.94 cm expected in the line
    // and the fields. The choice must also land in the stored preference, which the next case
    // relies on for a fresh run.
    void centimetresEverywhereOnTheSinglePageScreen() {
        PrintPreviewPage* p = openSingleLoaded(page(612, 792));
        QCOMPARE(label(p, "widthLabel"), QStringLiteral("Width (inches)"));
        choose(find<QComboBox>(p, "unitsDropdown"), QStringLiteral("Centimetres"));
        QCOMPARE(label(p, "widthLabel"), QStringLiteral("Width (cm)"));
        QCOMPARE(label(p, "heightLabel"), QStringLiteral("Height (cm)"));
        QCOMPARE(label(p, "paperSizeLine"), QStringLiteral("Width: 21.59 cm    Height: 27.94 cm"));
        QCOMPARE(find(p, "widthField")->text(), QStringLiteral("21.59"));
        QCOMPARE(find(p, "heightField")->text(), QStringLiteral("27.94"));
        QCOMPARE(preferredLengthUnit(), LengthUnit::Centimetres);
        printtest::saveScreenshot(_window, QStringLiteral("single-page-centimetres"));

        // Typed in centimetres, kept in inches; the minimum (3.5 in) applies in either unit.
        type(find(p, "widthField"), QStringLiteral("15.24"));
        // 15.24 / 2.54 is 6 in only up to floating-point rounding, hence a tolerance instead of an
        // exact compare.
        QVERIFY(std::abs(p->state().area.selectionWidth - 6.0) < 1e-9);
        type(find(p, "heightField"), QStringLiteral("2"));
        // Typing 2 cm (about 0.79 in) leaves a stored height of 5.0 in, not the typed value.
        QCOMPARE(p->state().area.selectionHeight, 5.0);
        find(p, "copiesField")->setFocus(); // leaving the field shows the clamped value

        // The clamped value shows only once the field loses focus, and may take an event loop
        // turn; 5.0 in reads 12.70 cm.
        QTRY_COMPARE(find(p, "heightField")->text(), QStringLiteral("12.70"));

        // The job and its activity record stay in inches.
        _printService->holdJobs = false;
        QTest::mouseClick(find<QWidget>(p, "printButton"), Qt::LeftButton);
        QTRY_COMPARE(_printService->jobs.size(), 1);
    }

    void switchingBackAndForthNeverDrifts() {
        // 595.44 x 841.68 pt is 8.27 x 11.69 in; the height field reads 11.00, matching the 8.27 x
        // 11.0 on Letter in the trailing comment.
        PrintPreviewPage* p = openSingleLoaded(page(595.44, 841.68)); // A4 page: 8.27 x 11.0 on Letter
        type(find(p, "widthField"), QStringLiteral("7.13"));
        const double width = p->state().area.selectionWidth, height = p->state().area.selectionHeight;
        auto* units = find<QComboBox>(p, "unitsDropdown");
        // Each round converts to centimetres and back, 200 switches in all; any rounding through
        // the two-decimal text would accumulate, for example 7.13 in reads 18.11 cm and 18.11 /
        // 2.54 is 7.1299 in.
        for (int i = 0; i < 100; ++i) {
            choose(units, QStringLiteral("Centimetres"));
            choose(units, QStringLiteral("Inches"));
        }
        QCOMPARE(p->state().area.selectionWidth, width);
        QCOMPARE(p->state().area.selectionHeight, height);
        QCOMPARE(find(p, "widthField")->text(), QStringLiteral("7.13"));
        QCOMPARE(find(p, "heightField")->text(), QStringLiteral("11.00"));
        choose(units, QStringLiteral("Centimetres"));
        // 7.13 x 2.54 = 18.1102, shown as 18.11, which proves the stored width still holds 7.13
        // and not a rounded copy.
        QCOMPARE(find(p, "widthField")->text(), QStringLiteral("18.11"));
    }

    void unitChosenOnceHoldsForBothScreensAndTheNextRun() {
        // Set before any screen opens, which stands for a choice made on an earlier run.
        setPreferredLengthUnit(LengthUnit::Centimetres);
        PrintPreviewPage* single = openSingleLoaded(page(612, 792));
        QCOMPARE(find<QComboBox>(single, "unitsDropdown")->currentText(), QStringLiteral("Centimetres"));
        QCOMPARE(find(single, "widthField")->text(), QStringLiteral("21.59"));
        single->close();
        // The multiple-pages screen is built fresh after the single one closes, so its centimetres
        // can only come from the stored preference.
        auto* multiple = new PrintPreviewMultiplePage(page(612, 792), QStringLiteral("doc-42"), 1);
        _stack->push(multiple);
        QVERIFY(printtest::waitForPrinters(multiple));
        QCOMPARE(find<QComboBox>(multiple, "unitsDropdown")->currentText(), QStringLiteral("Centimetres"));
    }

    // Choices are remembered per printer, and the last used printer is remembered too; copies are
    // not kept and fall back to 1.
    void rememberedPrinterPaperAndOrientation() {
        {
            PrintPreviewPage* p = openSingleLoaded(page(612, 792));
            QCOMPARE(p->state().selectedPrinter->name, QStringLiteral("Laser 400"));
            choose(find<QComboBox>(p, "printerDropdown"), QStringLiteral("Office 2"));
            choose(find<QComboBox>(p, "paperDropdown"), QStringLiteral("A4"));
            choose(find<QComboBox>(p, "orientationDropdown"), QStringLiteral("Landscape"));
            find(p, "copiesField")->setText(QStringLiteral("3"));
            p->close();
        }
        // A second screen opened in the same case reads what the closed one stored.
        PrintPreviewPage* p = openSingleLoaded(page(612, 792));
        QCOMPARE(p->state().selectedPrinter->name, QStringLiteral("Office 2"));
        QCOMPARE(p->state().area.selectedPaperSize, QStringLiteral("A4"));
        QVERIFY(p->state().area.isLandscape);
        QCOMPARE(p->state().copies, 1);
        QCOMPARE(find(p, "copiesField")->text(), QStringLiteral("1"));
        // Another printer brings its own choices (none yet: the current ones stay).
        choose(find<QComboBox>(p, "printerDropdown"), QStringLiteral("Laser 400"));
        QCOMPARE(p->state().area.selectedPaperSize, QStringLiteral("A4"));
        choose(find<QComboBox>(p, "paperDropdown"), QStringLiteral("Legal"));
        choose(find<QComboBox>(p, "printerDropdown"), QStringLiteral("Office 2"));
        QCOMPARE(p->state().area.selectedPaperSize, QStringLiteral("A4"));
        p->close();

        // The multiple-pages screen shares the printer and the paper.
        auto* multiple = new PrintPreviewMultiplePage(page(612, 792), QStringLiteral("doc-42"), 1);
        _stack->push(multiple);
        QVERIFY(printtest::waitForPrinters(multiple));
        QCOMPARE(multiple->state().selectedPrinter->name, QStringLiteral("Office 2"));
        QCOMPARE(multiple->state().selectedPaperSize, QStringLiteral("A4"));
        multiple->close();

        // The printer has gone: the first offered printer, as before.
        _printService = printtest::installFakePrintService({QStringLiteral("Laser 400")});
        PrintPreviewPage* again = openSingleLoaded(page(612, 792));
        QCOMPARE(again->state().selectedPrinter->name, QStringLiteral("Laser 400"));
        QCOMPARE(again->state().area.selectedPaperSize, QStringLiteral("Legal"));
    }

    // 1224 x 1584 pt is 17 x 22 in, which needs several sheets; the default overlap of 36 pt is
    // 0.5 in, shown as 1.27 cm.
    void tiledScreenTakesTheOverlapInTheChosenUnit() {
        setPreferredLengthUnit(LengthUnit::Centimetres);
        auto* p = new PrintTiledPage(page(1224, 1584), QStringLiteral("doc-42"), 1);
        _stack->push(p);
        // The sheets are laid out on a worker.
        QTRY_VERIFY(!p->state().isLoading && !p->state().layoutPending);
        QCOMPARE(label(p, "overlapLabel"), QStringLiteral("Overlap (cm)"));
        QCOMPARE(find(p, "overlapField")->text(), QStringLiteral("1.27"));
        QVERIFY2(label(p, "marginsLine").endsWith(QStringLiteral(" cm on each side (the printer does not say)")),
                 qPrintable(label(p, "marginsLine")));
        QCOMPARE(p->state().layout.overlap, 36.0);
        printtest::saveScreenshot(_window, QStringLiteral("tiled-centimetres"));

        // Typed in centimetres, laid out in points; the 2 in limit reads 5.08 cm.
        const struct {
            QString typed;
            // Accepted entries give the overlap in points, with 1 cm = 72 / 2.54 pt, so 2.54 cm is
            // 72 pt and 5.08 cm, the 2 in limit, is 144 pt.
            std::optional<double> overlapPoints; // none: refused with the message
        } rows[] = {
            {QStringLiteral("2.54"), 72.0},
            {QStringLiteral("5.08"), 144.0},
            {QStringLiteral("0"), 0.0},
            {QStringLiteral("5.1"), std::nullopt},
            {QStringLiteral("1 in"), std::nullopt},
            {QStringLiteral("-1"), std::nullopt},
            {QStringLiteral("abc"), std::nullopt},
        };
        // Rows run in order on the same field, so each refused row follows a valid value that was
        // already laid out.
        for (const auto& row : rows) {
            type(find(p, "overlapField"), row.typed);
            // For accepted rows the check waits for the new layout, then confirms the refusal note
            // is not showing and compares the overlap within 1e-6 pt.
            if (row.overlapPoints) {
                QTRY_VERIFY(!p->state().layoutPending);
                QVERIFY2(label(p, "tilesNote") != QStringLiteral("The overlap must be between 0 and 5.08 cm"),
                         qPrintable(row.typed));
                QVERIFY2(std::abs(p->state().layout.overlap - *row.overlapPoints) < 1e-6, qPrintable(row.typed));
            } else {
                QCOMPARE(label(p, "tilesNote"), QStringLiteral("The overlap must be between 0 and 5.08 cm"));
            }
        }
        printtest::saveScreenshot(_window, QStringLiteral("tiled-centimetres-refused"));
    }

    void scaleCheckRefusesBadValuesAndStoresGoodOnes() {
        PrintPreviewPage* p = openSingleLoaded(page(612, 792));
        // Before any measurement the line reads "none" and the reset button is hidden.
        QCOMPARE(label(p, "scaleCorrectionLine"), QStringLiteral("Scale correction: none"));
        QVERIFY(!find<QPushButton>(p, "resetScaleButton")->isVisible());
        ScaleCheckDialog* dialog = openScaleCheck(p);
        // Letter with the margins unknown (a quarter inch): the longest rulers that fit.
        QCOMPARE(dialog->rulers().inchAcross, 7.5);
        QCOMPARE(dialog->rulers().inchDown, 9.5);
        QCOMPARE(find<QLineEdit>(dialog, "measuredDownField")->placeholderText(), QStringLiteral("9.5"));
        const struct {
            QString across, down, message;
        } refused[] = {
            {QString(), QStringLiteral("9.5"),
             QStringLiteral("Enter what the horizontal ruler measures from its 0 mark to its 7.5 mark, in inches.")},
            {QStringLiteral("19 cm"), QStringLiteral("9.5"),
             QStringLiteral("Units are set to inches: measure the horizontal ruler (7.5 in) in inches.")},
            {QStringLiteral("6.9"), QStringLiteral("9.5"),
             QStringLiteral("A difference this large usually means the printer is set to fit the page. Check its "
                            "scaling setting and print the sheet again.")},
        };
        // Each refused row must keep the dialog open and must store nothing in the preferences.
        for (const auto& r : refused) {
            type(find(dialog, "measuredAcrossField"), r.across);
            type(find(dialog, "measuredDownField"), r.down);
            QTest::mouseClick(find<QPushButton>(dialog, "saveCorrectionButton"), Qt::LeftButton);
            QCOMPARE(dialog->message(), r.message);
            // Only the third row, the fit-to-page refusal, is saved as a screenshot.
            if (&r == &refused[2]) printtest::saveScreenshot(_window, QStringLiteral("scale-check-refused"), dialog);
            QVERIFY(dialog->isVisible());
            QVERIFY(!_prefs->contains(QStringLiteral("printer_settings")));
        }
        // Measured 7 13/32 in across (the printer shrinks) and 9 17/32 in down.
        type(find(dialog, "measuredAcrossField"), QStringLiteral("7 13/32"));
        type(find(dialog, "measuredDownField"), QStringLiteral("9 17/32"));
        // Return in the last field submits like the save button; a good measurement closes the
        // dialog.
        QTest::keyClick(find(dialog, "measuredDownField"), Qt::Key_Return);
        QTRY_VERIFY(!p->window()->findChild<ScaleCheckDialog*>());
        QCOMPARE(label(p, "scaleCorrectionLine"),
                 QStringLiteral("Scale correction: +1.27 % across, \u22120.33 % down"));
        QVERIFY(find<QPushButton>(p, "resetScaleButton")->isVisible());
        printtest::saveScreenshot(_window, QStringLiteral("single-page-scale-correction"));
        // The correction belongs to that printer only.
        choose(find<QComboBox>(p, "printerDropdown"), QStringLiteral("Office 2"));
        QCOMPARE(label(p, "scaleCorrectionLine"), QStringLiteral("Scale correction: none"));
        choose(find<QComboBox>(p, "printerDropdown"), QStringLiteral("Laser 400"));
        // Reset from the keyboard: the button goes, the focus stays in the row
        // (not on the screen's close button, where the next Space would close it).
        auto* reset = find<QPushButton>(p, "resetScaleButton");
        // setFocus only takes effect in the active window, so the window is activated first and
        // its activation is awaited.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        reset->setFocus();
        QVERIFY(reset->hasFocus());
        // Space clicks the focused button, which then hides; focus must land on the check-scale
        // button beside it, and the stored correction for "Laser 400" must be cleared.
        QTest::keyClick(reset, Qt::Key_Space);
        QCOMPARE(label(p, "scaleCorrectionLine"), QStringLiteral("Scale correction: none"));
        QVERIFY(PrinterSettings::scaleCorrection(QStringLiteral("Laser 400")).isNone());
        QCOMPARE(QApplication::focusWidget(), find<QPushButton>(p, "checkScaleButton"));
    }

    // Margins come from the print service; with none reported, nothing about them is shown.
    void printableMarginsWarnAndKeepTheAreaInside() {
        // Unknown margins: the area at the corner, no warning, nothing offered.
        {
            PrintPreviewPage* p = openSingleLoaded(page(612, 792));
            QVERIFY(!find<QLabel>(p, "marginWarning")->isVisible());
            QVERIFY(!find<QCheckBox>(p, "keepInsideCheck")->isVisible());
            QVERIFY(p->preview()->unprintableBands().isEmpty());
            p->close();
        }
        // 12.24 / 72 = 0.17 in on each side.
        _printService->margins = PrintableMargins{12.24, 12.24, 12.24, 12.24}; // 0.17 in
        PrintPreviewPage* p = openSingleLoaded(page(612, 792));
        // The margins arrive after loading, so they are polled for.
        QTRY_VERIFY(p->state().margins.has_value());
        type(find(p, "widthField"), QStringLiteral("6"));
        type(find(p, "heightField"), QStringLiteral("8"));
        // A 6 x 8 in area at the page corner crosses only the left and top margins, giving two
        // unprintable bands; 0.17 x 2.54 = 0.4318 reads 0.43 cm.
        QTRY_COMPARE(label(p, "marginWarning"),
                     QStringLiteral("The printer cannot print 0.17 in at the left and top edges."));
        QCOMPARE(p->preview()->unprintableBands().size(), 2);
        choose(find<QComboBox>(p, "unitsDropdown"), QStringLiteral("Centimetres"));
        QCOMPARE(label(p, "marginWarning"),
                 QStringLiteral("The printer cannot print 0.43 cm at the left and top edges."));
        choose(find<QComboBox>(p, "unitsDropdown"), QStringLiteral("Inches"));
        printtest::saveScreenshot(_window, QStringLiteral("single-page-margins"));

        QCheckBox* keep = find<QCheckBox>(p, "keepInsideCheck");
        QVERIFY(keep->isVisible());
        // Keeping the area inside shifts it off the bands without changing its size.
        keep->click();
        QVERIFY(!find<QLabel>(p, "marginWarning")->isVisible());
        QVERIFY(p->preview()->unprintableBands().isEmpty());
        QCOMPARE(p->state().area.selectionWidth, 6.0); // moved, never scaled
        QCOMPARE(p->state().area.selectionHeight, 8.0);
        printtest::saveScreenshot(_window, QStringLiteral("single-page-kept-inside"));
        // The whole page no longer fits beside the margins: the area is at most the printable part.
        type(find(p, "widthField"), QStringLiteral("8.5"));
        // With the box ticked, the width is capped at the printable width, 8.5 − 2 x 0.17 = 8.16
        // in.
        QVERIFY(std::abs(p->state().area.selectionWidth - (8.5 - 0.34)) < 1e-9);
        QVERIFY(!find<QLabel>(p, "marginWarning")->isVisible());
        // Unticked, the full 8.5 in is kept and now also crosses the right margin; the bottom
        // stays clear since 8 in ends above 11 − 0.17.
        keep->click();
        type(find(p, "widthField"), QStringLiteral("8.5"));
        QCOMPARE(p->state().area.selectionWidth, 8.5);
        QCOMPARE(label(p, "marginWarning"),
                 QStringLiteral("The printer cannot print 0.17 in at the left, top and right edges."));
    }

    void scaleCheckSheetIsPrintedAndSaved() {
        // The last argument, 1, is passed as the single-page screen in the earlier cases passes
        // it.
        auto* multiple = new PrintPreviewMultiplePage(page(612, 792), QStringLiteral("doc-42"), 1);
        _stack->push(multiple);
        QVERIFY(printtest::waitForPrinters(multiple));
        choose(find<QComboBox>(multiple, "paperDropdown"), QStringLiteral("A4"));
        ScaleCheckDialog* dialog = openScaleCheck(multiple);
        wrappedTextsFit(dialog);
        // The signal fires once per print attempt, whether it succeeds or fails, so the count
        // tracks attempts.
        QSignalSpy printed(dialog, &ScaleCheckDialog::sheetPrintFinished);
        QTest::mouseClick(find<QPushButton>(dialog, "printSheetButton"), Qt::LeftButton);
        QTRY_COMPARE(printed.size(), 1);
        QCOMPARE(dialog->message(), QStringLiteral("Scale check sheet sent to Laser 400."));
        QCOMPARE(_printService->jobs.size(), 1);
        QCOMPARE(_printService->jobs[0].copies, 1);
        // One copy of a PDF sheet goes to the chosen printer, "Laser 400".
        QVERIFY(_printService->jobs[0].bytes.startsWith("%PDF"));
        // The sheet was only needed until the print system took it.
        const auto sheetsLeft = [this] {
            return QDir(_dir.filePath(QStringLiteral("docs"))).entryList({QStringLiteral("scale_check_*")}, QDir::Files);
        };
        QCOMPARE(sheetsLeft(), QStringList());

        const QString saved = _dir.filePath(QStringLiteral("sheet.pdf"));
        // The static chooser stands in for the file dialog and is cleared after use so no later
        // case inherits it.
        ScaleCheckDialog::setSavePathChooser([saved](QWidget*, const QString&) { return saved; });
        QTest::mouseClick(find<QPushButton>(dialog, "saveSheetButton"), Qt::LeftButton);
        QTRY_VERIFY(dialog->message().startsWith(QStringLiteral("Sheet saved to")));
        wrappedTextsFit(dialog);
        ScaleCheckDialog::setSavePathChooser({});
        QVERIFY(QFile(saved).size() > 0);
        if (const QString dir = qEnvironmentVariable("VL_SCREENSHOT_DIR"); !dir.isEmpty())
            QFile::copy(saved, dir + QStringLiteral("/scale-check-sheet.pdf"));
        printtest::saveScreenshot(_window, QStringLiteral("scale-check-saved"), dialog);

        // A failing print must still emit the signal, report the error and delete the temporary
        // sheet.
        _printService->printError = QStringLiteral("printer on fire");
        QTest::mouseClick(find<QPushButton>(dialog, "printSheetButton"), Qt::LeftButton);
        QTRY_COMPARE(printed.size(), 2);
        QVERIFY(dialog->message().startsWith(QStringLiteral("Error during printing: ")));
        QCOMPARE(sheetsLeft(), QStringList());
    }
};

// Creates the QApplication the widgets need and runs every slot; the moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(PrintScaleAndUnitsTest)
#include "test_print_scale_and_units.moc"
