// The single-page print screen driven through its widgets, offscreen: field
// texts and their number forms, limits after every control, the orientation
// warning, the preview's red area and handle, the printer list, closing.
#include "core/common/console.h"
#include "core/pdf/pdf_compose.h"
#include "core/services/api_service.h"
#include "core/utils/path_utils.h"
#include "ui/app/message_bar.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/components/app_text.h"
#include "ui/components/primary_button.h"
#include "ui/print_single/page_selection_view.h"
#include "ui/print_single/print_preview_page.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include "core/common/preferences.h"
#include <memory>
#include <QToolButton>
#include <QWheelEvent>

#include "support/pdf_fixtures.h"
#include "support/print_test_support.h"

using namespace vl;
using vl::printtest::type;

// Each slot runs between init and cleanup, so every case gets a fresh window, navigation stack and
// fake print service with one printer, while the temporary directory, the console sink and the
// server settings from initTestCase stay for the whole run.
class PrintSingleScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPreferences> _screenPrefs;

    // Holds the generated pages, the documents directory and the received sheet of the printing
    // case; it is checked once in initTestCase.
    QTemporaryDir _dir;
    // Every console line, appended by the sink set in initTestCase and cleared in init, so each
    // case sees only its own lines.
    QStringList _console;
    // Filled in by startScreenCase in init and deleted in cleanup; the stack and the pages opened
    // by a case hang below it.
    QWidget* _window = nullptr;
    NavigationStack* _stack = nullptr;
    // The fake returned in init; cases set its listingError, holdJobs and printError before acting
    // and read its jobs and jobsUnderWay afterwards.
    printtest::FakePrintService* _printService = nullptr;


    // Sizes are in points, 72 to the inch, so page(612, 792) is an 8.5 x 11 in page whose marks
    // later show as ink and as tint in the preview.
    QString page(double widthPt, double heightPt) { return printtest::markedPage(_dir.path(), widthPt, heightPt); }
    // The screen once its printers are listed (they are read on a worker).
    PrintPreviewPage* open(const QString& file) {
        // Pushing the page onto the stack is what shows it.
        auto* p = new PrintPreviewPage(file, QStringLiteral("doc-42"));
        _stack->push(p);
        // A timeout only warns, so the case carries on and its own comparisons report what is
        // wrong.
        if (!printtest::waitForPrinters(p)) qWarning("the printers were never listed");
        return p;
    }

    // Looks up by object name; the result is null when no child has that name.
    static QLineEdit* field(QWidget* p, const char* name) { return p->findChild<QLineEdit*>(QLatin1String(name)); }
    static QComboBox* box(QWidget* p, const char* name) { return p->findChild<QComboBox*>(QLatin1String(name)); }
    // Returns an empty string when the label is missing or hidden, so an absent orientation
    // warning compares equal to "".
    static QString text(QWidget* p, const char* name) {
        auto* l = p->findChild<QLabel*>(QLatin1String(name));
        return l && l->isVisibleTo(p) ? l->text() : QString();
    }

    // Selects an item the way a user would: setCurrentIndex alone does not emit activated or
    // textActivated, so both are emitted by hand for the screen to react to.
    void choose(QComboBox* b, const QString& item) {
        const int i = b->findText(item);
        // A missing item fails the case and returns before the box is touched.
        QVERIFY2(i >= 0, qPrintable(item));
        b->setCurrentIndex(i);
        Q_EMIT b->activated(i);
        Q_EMIT b->textActivated(item);
    }


    // Runs one step of a scenario on the screen.
    void step(PrintPreviewPage* p, const QString& s) {
        // A step is "op:arg". Only the first colon splits it, so the argument keeps any later
        // colons, and "leave:" and "enter:" carry an empty argument.
        const QString op = s.section(QLatin1Char(':'), 0, 0);
        const QString arg = s.section(QLatin1Char(':'), 1);
        // The w and h steps type into the size fields. leave moves the focus to the copies field
        // so the size field loses it. enter presses Return on whatever widget holds the focus at
        // that moment.
        if (op == QLatin1String("paper")) choose(box(p, "paperDropdown"), arg);
        else if (op == QLatin1String("orientation")) choose(box(p, "orientationDropdown"), arg);
        else if (op == QLatin1String("w")) type(field(p, "widthField"), arg);
        else if (op == QLatin1String("h")) type(field(p, "heightField"), arg);
        else if (op == QLatin1String("leave")) field(p, "copiesField")->setFocus();
        else if (op == QLatin1String("enter")) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else QFAIL(qPrintable(QStringLiteral("unknown step ") + s));
    }

private Q_SLOTS:
    // Runs once, before any case.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        loadAppFonts();
        // Lets cases assert on logged lines, such as the printer listing error or the placement
        // line written when printing.
        setConsoleSink([this](const QString& line) { _console << line; });
        // Keeps the app's documents inside the temporary directory.
        setAppDocumentsDirectory(_dir.filePath(QStringLiteral("docs")));
        // Activity records go nowhere here: nothing listens on this port.
        ApiService::setServerConfig(QStringLiteral("https://127.0.0.1:9"), {});
    }
    // Runs before each case. It resets the captured log, lists a single printer "Laser 400" and
    // builds a 1100 x 800 window with its stack.
    void init() {
        _console.clear();
        _printService = printtest::installFakePrintService({QStringLiteral("Laser 400")});
        QVERIFY(printtest::startScreenCase(_screenPrefs, _window, _stack, {1100, 800}));
    }
    // Runs after each case. Deleting the window ends that case's screen, and the pointer is reset
    // for the next init.
    void cleanup() {
        delete _window;
        _window = nullptr;
    }

    // Each row is a page size in points, the steps to run, the texts expected in both fields, the
    // area in inches, the warning ("" when none shows) and the paper line. For example, the A4
    // page of 595.44 x 841.68 pt is 8.27 x 11.69 in, but on Letter paper its height is held to the
    // sheet's 11.00 in.
    void fieldsAndLimits_data() {
        QTest::addColumn<QSizeF>("pagePoints");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("widthText");
        QTest::addColumn<QString>("heightText");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("paperLine");

        // The Tabloid row's page of 1224 x 1584 pt is 17 x 22 in, so at first only the paper
        // limits it.
        const QSizeF letter(612, 792), a4(595.44, 841.68), small(216, 288);
        // Letter paper in portrait, with two decimals and four spaces between the parts.
        const QString portraitLine = QStringLiteral("Width: 8.50 in    Height: 11.00 in");
        // The untouched fields show "8.5" and "11.0", while any value set by the screen after a
        // change has two decimals.
        QTest::newRow("Letter page on Letter") << letter << QStringList{} << "8.5" << "11.0" << 8.5 << 11.0 << "" << portraitLine;
        QTest::newRow("A4 page on Letter") << a4 << QStringList{} << "8.27" << "11.00" << 8.27 << 11.0 << "" << portraitLine;
        // In landscape the Letter sheet is 8.5 in tall, so the 11 in height drops to 8.50.
        QTest::newRow("landscape") << letter << QStringList{"orientation:Landscape"} << "8.50" << "8.50" << 8.5 << 8.5 << ""
                                   << "Width: 11.00 in    Height: 8.50 in";
        // Typing into one field rewrites the other with two decimals ("8" becomes "8.00"), while
        // the field just typed into keeps its raw text. An 8 x 6 area in portrait triggers the
        // warning.
        QTest::newRow("wide area in portrait") << letter << QStringList{"w:8", "h:6"} << "8.00" << "6" << 8.0 << 6.0
                                               << "Your selection would fit better in Landscape." << portraitLine;
        QTest::newRow("made square again") << letter << QStringList{"w:8", "h:6", "w:6"} << "6" << "6.00" << 6.0 << 6.0 << ""
                                           << portraitLine;
        QTest::newRow("tall area in landscape") << letter << QStringList{"orientation:Landscape", "w:6", "h:8"} << "6.00" << "8"
                                                << 6.0 << 8.0 << "Your selection would fit better in Portrait."
                                                << "Width: 11.00 in    Height: 8.50 in";
        // The 3 x 4 in page caps the typed 8 at 3.00 once the field loses the focus.
        QTest::newRow("3 x 4 in page") << small << QStringList{"w:8", "leave:"} << "3.00" << "4.00" << 3.0 << 4.0 << ""
                                       << portraitLine;
        QTest::newRow("SuperB with a Letter page") << letter << QStringList{"paper:SuperB"} << "8.5" << "11.0" << 8.5 << 11.0
                                                   << "" << "Width: 13.00 in    Height: 19.00 in";
        // The state already holds 3.5 while the field still shows "2". Leaving the field writes
        // "3.50" into it, as the next row shows.
        QTest::newRow("typing 2") << letter << QStringList{"w:2"} << "2" << "11.0" << 3.5 << 11.0 << "" << portraitLine;
        QTest::newRow("typing 2, then leaving") << letter << QStringList{"w:2", "leave:"} << "3.50" << "11.0" << 3.5 << 11.0
                                                << "" << portraitLine;
        // Text that is not a number is replaced by the current value when the field is left.
        QTest::newRow("abc, then leaving") << letter << QStringList{"w:abc", "leave:"} << "8.50" << "11.0" << 8.5 << 11.0
                                           << "" << portraitLine;
        QTest::newRow("20, then Enter") << letter << QStringList{"w:20", "enter:"} << "8.50" << "11.0" << 8.5 << 11.0 << ""
                                        << portraitLine;
        QTest::newRow("NaN") << letter << QStringList{"w:4", "w:NaN", "leave:"} << "8.50" << "11.0" << 8.5 << 11.0 << ""
                             << portraitLine;
        // "Infinity" stays as typed while the height is held at the page's 11.0. After -Infinity
        // and Enter, the height becomes 5.00, and an 8.5 x 5 area in portrait brings the landscape
        // warning.
        QTest::newRow("Infinity") << letter << QStringList{"h:6", "h:Infinity"} << "8.5" << "Infinity" << 8.5 << 11.0 << ""
                                  << portraitLine;
        QTest::newRow("-Infinity") << letter << QStringList{"h:-Infinity", "enter:"} << "8.5" << "5.00" << 8.5 << 5.0 << "Your selection would fit better in Landscape."
                                   << portraitLine;
        // Clearing the text leaves the last value, 6, in the state.
        QTest::newRow("empty text keeps the value") << letter << QStringList{"w:6", "w:"} << "" << "11.0" << 6.0 << 11.0
                                                    << "" << portraitLine;
        // On Tabloid the area is set to 11 x 17. Switching to A4 then clamps both sides to A4's
        // 8.27 x 11.69 in.
        QTest::newRow("smaller paper clamps both fields") << QSizeF(1224, 1584)
                                                          << QStringList{"paper:Tabloid", "w:11", "h:17", "paper:A4"}
                                                          << "8.27" << "11.69" << 8.27 << 11.69 << ""
                                                          << "Width: 8.27 in    Height: 11.69 in";
    }
    void fieldsAndLimits() {
        QFETCH(QSizeF, pagePoints);
        QFETCH(QStringList, steps);
        QFETCH(QString, widthText);
        QFETCH(QString, heightText);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QString, warning);
        QFETCH(QString, paperLine);

        PrintPreviewPage* p = open(page(pagePoints.width(), pagePoints.height()));
        // Waits for the page to load, because the limits the steps run into depend on its size.
        QTRY_VERIFY(!p->state().isLoading);
        for (const QString& s : steps) step(p, s);

        QCOMPARE(field(p, "widthField")->text(), widthText);
        QCOMPARE(field(p, "heightField")->text(), heightText);
        // The sizes are doubles, so they are compared within a tolerance.
        QVERIFY(std::abs(p->state().area.selectionWidth - width) < 1e-6);
        QVERIFY(std::abs(p->state().area.selectionHeight - height) < 1e-6);
        QCOMPARE(text(p, "orientationWarning"), warning);
        QCOMPARE(text(p, "paperSizeLine"), paperLine);
        // What the preview draws follows the state.
        const QRectF overlay = p->preview()->overlayRect();
        const QRect boxRect = p->preview()->boxRect();
        QVERIFY(!boxRect.isEmpty());
        // The drawn area is the box scaled by the fraction of the page it covers. The page's
        // inches are its points / 72, so 4.25 in of a 612 pt (8.5 in) page is half the box width.
        QVERIFY(std::abs(overlay.width() - boxRect.width() * width / (pagePoints.width() / 72)) < 1e-3);
        QVERIFY(std::abs(overlay.height() - boxRect.height() * height / (pagePoints.height() / 72)) < 1e-3);
    }

    void previewFillsTheBoxWithAreaAndHandle() {
        PrintPreviewPage* p = open(page(612, 792));
        // The steps below must run after loading so the page limits apply.
        QTRY_VERIFY(!p->state().isLoading);
        // Leaves an area of exactly half the page each way: 4.25 of 8.5 and 5.5 of 11 in.
        step(p, QStringLiteral("w:4.25"));
        step(p, QStringLiteral("h:5.5"));
        PageSelectionView* view = p->preview();
        // Both the image and any pending render must settle before the pixels are read.
        QTRY_VERIFY(!view->renderedPage().isNull());
        QTRY_VERIFY(!view->isRenderPending());

        // The box has the page's aspect ratio and is centred in the view.
        const QRect b = view->boxRect();
        // 612 / 792 is about 0.773, and a 1% slack covers the rounding to whole pixels.
        QVERIFY(std::abs(double(b.width()) / b.height() - 612.0 / 792.0) < 0.01);
        // A QRect's right() is left + width - 1, so a centred box has left + right equal to the
        // view's width - 1. Only one axis has to match, since the box fills the view along the
        // other.
        QVERIFY(std::abs((b.left() + b.right()) - (view->width() - 1)) <= 2 ||
                std::abs((b.top() + b.bottom()) - (view->height() - 1)) <= 2);
        // The rendered page is as large as the box.
        QCOMPARE(view->renderedPage().size(), b.size() * view->devicePixelRatioF());

        // Inside the area: the page's mark tinted red; outside it: untinted.
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // One eighth into the box from the top-left lies inside the half-page area, and one eighth
        // in from the bottom-right lies outside it.
        const QColor inArea = shot.pixelColor(b.left() + b.width() / 8, b.top() + b.height() / 8);
        const QColor outside = shot.pixelColor(b.right() - b.width() / 8, b.bottom() - b.height() / 8);
        // A tint shows as red above blue by more than 20, while an untinted grey or white keeps
        // red and blue within 12.
        QVERIFY2(inArea.red() > inArea.blue() + 20, qPrintable(inArea.name()));
        QVERIFY2(std::abs(outside.red() - outside.blue()) < 12, qPrintable(outside.name()));

        // The handle: 18 x 18, inside the area at its bottom-right corner, resize cursor.
        SelectionHandle* handle = view->handle();
        QCOMPARE(handle->size(), QSize(18, 18));
        QCOMPARE(handle->cursor().shape(), Qt::SizeFDiagCursor);
        const QRectF area = view->overlayRect();
        // The +1 turns QRect's inclusive right and bottom edges into the edge positions of the
        // QRectF area, with a pixel of slack.
        QVERIFY(std::abs(handle->geometry().right() + 1 - area.right()) <= 1);
        QVERIFY(std::abs(handle->geometry().bottom() + 1 - area.bottom()) <= 1);
        const QColor handleFill = shot.pixelColor(handle->geometry().center());
        // The handle's own fill is strongly red with little green.
        QVERIFY2(handleFill.red() > 200 && handleFill.green() < 100, qPrintable(handleFill.name()));
    }

    void draggingTheHandle() {
        PrintPreviewPage* p = open(page(612, 792));
        QTRY_VERIFY(!p->state().isLoading);
        // SuperB paper is larger than the page, so only the page's 8.5 x 11 in limits the drag.
        choose(box(p, "paperDropdown"), QStringLiteral("SuperB"));
        step(p, QStringLiteral("w:3.5"));
        step(p, QStringLiteral("h:5"));
        PageSelectionView* view = p->preview();
        const QRect b = view->boxRect();
        SelectionHandle* handle = view->handle();
        // A quarter of the box width and a tenth of its height should add 8.5 / 4 = 2.125 in and
        // 11 / 10 = 1.1 in, giving 5.625 x 6.1.
        const int dx = qRound(b.width() / 4.0), dy = qRound(b.height() / 10.0);
        const QPoint start = handle->rect().center();
        printtest::drag(handle, start, start + QPoint(dx, dy));
        // A quarter of the box is a quarter of the page's 8.5 inches.
        const double expectedWidth = 3.5 + double(dx) / b.width() * 8.5;
        const double expectedHeight = 5.0 + double(dy) / b.height() * 11.0;
        // Rounding dx to whole pixels may move the expected width slightly off 5.625; it must stay
        // within 0.05.
        QVERIFY(std::abs(expectedWidth - 5.625) < 0.05);
        // The state is compared at 1e-9, so it follows the dragged pixels exactly in proportion to
        // the box.
        QVERIFY(std::abs(p->state().area.selectionWidth - expectedWidth) < 1e-9);
        QVERIFY(std::abs(p->state().area.selectionHeight - expectedHeight) < 1e-9);
        // The fields show the new values with two decimals, as QString::number with 'f' and 2
        // gives them.
        QCOMPARE(field(p, "widthField")->text(), QString::number(expectedWidth, 'f', 2));
        QCOMPARE(field(p, "heightField")->text(), QString::number(expectedHeight, 'f', 2));

        // Dragging far past the page stops at the page.
        printtest::drag(view->handle(), view->handle()->rect().center(), QPoint(3000, 3000));
        QCOMPARE(p->state().area.selectionWidth, 8.5);
        QCOMPARE(p->state().area.selectionHeight, 11.0);
        QCOMPARE(field(p, "widthField")->text(), QStringLiteral("8.50"));
    }

    // Rows give the installed printers, the list expected in the drop-down in its order, and the
    // expected choice, "" meaning none. In the third row "Laser 400" comes before "Fax", so the
    // offered order is not the installed order.
    void printerLists_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("selected");
        QTest::newRow("only PDF printers") << QStringList{"Microsoft Print to PDF", "Save as PDF"} << QStringList{} << "";
        QTest::newRow("none") << QStringList{} << QStringList{} << "";
        QTest::newRow("fax, laser, PDF") << QStringList{"Fax", "Laser 400", "Print to PDF"} << QStringList{"Laser 400", "Fax"}
                                         << "Laser 400";
        QTest::newRow("XPS writer is removed too") << QStringList{"Microsoft XPS Document Writer", "OneNote"}
                                                   << QStringList{"OneNote"} << "OneNote";
    }
    // No wait for the page here: the printer list does not depend on it.
    void printerLists() {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, offered);
        QFETCH(QString, selected);
        // Replaces the one-printer fake from init for this case.
        printtest::installFakePrintService(installed);
        PrintPreviewPage* p = open(page(612, 792));
        QComboBox* printers = box(p, "printerDropdown");
        QStringList items;
        for (int i = 0; i < printers->count(); ++i) items << printers->itemText(i);
        QCOMPARE(items, offered);
        QCOMPARE(printers->currentText(), selected);
        // With no printer chosen, the state holds no printer, Print cannot be pressed and the
        // drop-down shows its placeholder.
        QCOMPARE(p->state().selectedPrinter.has_value(), !selected.isEmpty());
        auto* print = p->findChild<PrimaryButton*>(QStringLiteral("printButton"));
        QCOMPARE(print->isPressable(), !selected.isEmpty());
        QCOMPARE(print->displayedText(), QStringLiteral("PRINT"));
        if (selected.isEmpty()) QCOMPARE(printers->placeholderText(), QStringLiteral("Select printer"));
        // Rows with empty or filtered lists must not be logged as listing failures.
        QVERIFY(!_console.join('\n').contains(QLatin1String("Error fetching printers")));
    }

    void printerListingFails() {
        // Set before opening, so the listing on the worker fails from the start.
        _printService->listingError = QStringLiteral("spooler stopped");
        PrintPreviewPage* p = open(page(612, 792));
        QVERIFY(p->state().printers.isEmpty());
        QVERIFY(!p->state().selectedPrinter);
        // The screen leaves its printer-loading state even after a failure.
        QVERIFY(!p->state().isLoadingPrinters);
        // The logged line carries the prefix followed by the service's own message.
        QVERIFY(_console.join('\n').contains(QLatin1String("Error fetching printers: ")));
        QVERIFY(_console.join('\n').contains(QLatin1String("spooler stopped")));
        QVERIFY(!p->findChild<PrimaryButton*>(QStringLiteral("printButton"))->isPressable());
    }

    // Scrolling the side panel with the wheel over a drop-down scrolls the
    // panel and leaves the choice alone; a drop-down with the focus takes it.
    void wheelOverADropDownScrollsThePanel() {
        // Two printers give the wheel an item to move to once the drop-down takes it.
        printtest::installFakePrintService({QStringLiteral("Laser 400"), QStringLiteral("Office 2")});
        // A 520 px tall window makes the side panel taller than its view, so it can scroll.
        _window->resize(1100, 520);
        _stack->resize(_window->size());
        PrintPreviewPage* p = open(page(612, 792));
        QComboBox* printers = box(p, "printerDropdown");
        QScrollArea* panel = nullptr;
        // Walks up from the drop-down to its nearest enclosing scroll area.
        for (QWidget* w = printers->parentWidget(); w && !panel; w = w->parentWidget())
            panel = qobject_cast<QScrollArea*>(w);
        QVERIFY(panel);
        // Polled until the layout has settled and the panel has a scroll range.
        QTRY_VERIFY(panel->verticalScrollBar()->maximum() > 0);
        const auto wheelDown = [](QWidget* w) {
            const QPointF at(w->width() / 2.0, w->height() / 2.0);
            // An angle delta of (0, -120) is one wheel notch downwards.
            QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            // As from the window system (sendEvent would mark it as the
            // program's own): only such wheel events go on to the parents.
            QSpontaneKeyEvent::setSpontaneous(&e);
            qApp->notify(w, &e);
        };

        // The focus goes elsewhere first, so the drop-down meets the wheel without it.
        field(p, "copiesField")->setFocus();
        const int before = panel->verticalScrollBar()->value();
        wheelDown(printers);
        QCOMPARE(printers->currentText(), QStringLiteral("Laser 400"));
        QCOMPARE(p->state().selectedPrinter->name, QStringLiteral("Laser 400"));
        QVERIFY(panel->verticalScrollBar()->value() > before);
        QVERIFY(!printers->hasFocus());

        // With the focus, the same notch moves the drop-down to the next printer.
        printers->setFocus();
        wheelDown(printers);
        QCOMPARE(printers->currentText(), QStringLiteral("Office 2"));
        QCOMPARE(p->state().selectedPrinter->name, QStringLiteral("Office 2"));
    }

    void copiesAndQuality() {
        PrintPreviewPage* p = open(page(612, 792));
        QLineEdit* copies = field(p, "copiesField");
        // The copies field starts at "1".
        QCOMPARE(copies->text(), QStringLiteral("1"));
        type(copies, QStringLiteral("3"));
        QCOMPARE(p->state().copies, 3);
        // Empty or non-numeric text is shown as typed while the state keeps the last valid count,
        // 3.
        type(copies, QString());
        QCOMPARE(copies->text(), QString());
        QCOMPARE(p->state().copies, 3);
        type(copies, QStringLiteral("x"));
        QCOMPARE(copies->text(), QStringLiteral("x"));
        QCOMPARE(p->state().copies, 3);
        choose(box(p, "qualityDropdown"), QStringLiteral("High"));
        QCOMPARE(p->state().quality, QStringLiteral("High"));
    }

    void printing() {
        PrintPreviewPage* p = open(page(612, 792));
        QTRY_VERIFY(!p->state().isLoading);
        // An 8 x 6 in area, which the job should carry as 576 x 432 pt.
        step(p, QStringLiteral("w:8"));
        step(p, QStringLiteral("h:6"));
        type(field(p, "copiesField"), QStringLiteral("2"));
        auto* print = p->findChild<PrimaryButton*>(QStringLiteral("printButton"));
        // Held jobs stay under way, so the busy state can be checked before the job completes.
        _printService->holdJobs = true;
        QTest::mouseClick(print, Qt::LeftButton);
        // The choices were taken at the press: turning the paper now does not
        // reach this job (it is placed upright at the sheet's top-left corner).
        choose(box(p, "orientationDropdown"), QStringLiteral("Landscape"));
        // Polled because the job starts after the press has been handled.
        QTRY_COMPARE(_printService->jobsUnderWay, 1);
        QVERIFY(p->state().isPrinting);
        QCOMPARE(print->displayedText(), QStringLiteral("PRINTING..."));
        QVERIFY(!print->isPressable());
        QVERIFY(p->findChild<QWidget*>(QStringLiteral("printingSpinner"))->isVisible());
        // Every other control still works meanwhile.
        QVERIFY(box(p, "paperDropdown")->isEnabled() && field(p, "widthField")->isEnabled());
        // The single entry in jobs below shows that this press added no second job.
        QTest::mouseClick(print, Qt::LeftButton); // a second press does nothing
        _printService->holdJobs = false;
        QTRY_VERIFY(!p->state().isPrinting);
        QTRY_VERIFY(MessageBar::history().contains(QStringLiteral("Print job sent!")));
        QCOMPARE(_printService->jobs.size(), 1);
        QCOMPARE(_printService->jobs[0].printer, QStringLiteral("Laser 400"));
        QCOMPARE(_printService->jobs[0].copies, 2);
        QCOMPARE(_printService->jobs[0].options.size(), 1);
        QCOMPARE(_printService->jobs[0].options[0].windowsPaperSizeId, 1);
        // The paper is Letter in points (8.5 x 72 by 11 x 72), and the crop is the 8 x 6 in area
        // times 72.
        QVERIFY(_console.contains(QStringLiteral("placeOnPaper: paperWidth=612.0, paperHeight=792.0, croppedPdfSize=576.0x432.0")));
        // The sheet is Letter upright, and the 8 x 6 in area sits at its
        // top-left corner: ink there (the page's own marks), nothing elsewhere.
        const QString sheetFile = _dir.filePath(QStringLiteral("received.pdf"));
        printtest::writeBytes(sheetFile, _printService->jobs[0].bytes);
        // The received bytes are written out and read back as a PDF whose sheet size is given in
        // inches.
        const PageInfo sheet = readPageInfo(sheetFile);
        QCOMPARE(sheet.width, 8.5);
        QCOMPARE(sheet.height, 11.0);
        QString error;
        // The page is rendered at 36 pixels per inch, which the rectangles below assume; a null
        // image fails with the renderer's error text.
        const QImage image = test::renderPage(sheetFile, 1, 36, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        // Counts the pixels darker than mid-grey (gray below 128) inside r, both edges included.
        auto inkIn = [&image](const QRect& r) {
            int dark = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) dark += qGray(image.pixel(x, y)) < 128;
            return dark;
        };
        // The area spans 8 x 36 by 6 x 36 = 288 x 216 pixels from the top-left corner.
        QVERIFY(inkIn(QRect(0, 0, 8 * 36, 6 * 36)) > 100);
        // The checks right of and below the area start two pixels past its edge.
        QCOMPARE(inkIn(QRect(8 * 36 + 2, 0, image.width() - 8 * 36 - 2, image.height())), 0);
        QCOMPARE(inkIn(QRect(0, 6 * 36 + 2, image.width(), image.height() - 6 * 36 - 2)), 0);
        // After the job, the button shows its idle text again and can be pressed.
        QCOMPARE(print->displayedText(), QStringLiteral("PRINT"));
        QVERIFY(print->isPressable());
    }

    void printingFailsOrIsRefused() {
        PrintPreviewPage* p = open(page(612, 792));
        QTRY_VERIFY(!p->state().isLoading);
        auto* print = p->findChild<PrimaryButton*>(QStringLiteral("printButton"));
        // A count of 0 is refused at the press with a message, and nothing is printed.
        type(field(p, "copiesField"), QStringLiteral("0"));
        QTest::mouseClick(print, Qt::LeftButton);
        // MessageBar history is read by index, the first message at 0 and the second at 1.
        QCOMPARE(MessageBar::history().value(0), QStringLiteral("Please enter 1 or more copies."));
        QVERIFY(!p->state().isPrinting);
        type(field(p, "copiesField"), QStringLiteral("1"));
        // The fake then fails the print call with this message, which the screen reports after the
        // "Exception: " prefix.
        _printService->printError = QStringLiteral("printer is out of paper");
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_VERIFY(!p->state().isPrinting);
        QCOMPARE(MessageBar::history().value(1), QStringLiteral("Error during printing: Exception: printer is out of paper"));
        QVERIFY(print->isPressable()); // the user may press again
        // A failed print leaves no job in the fake.
        QVERIFY(_printService->jobs.isEmpty());
    }

    void unreadablePageSaysWhy() {
        const QString bad = _dir.filePath(QStringLiteral("not_a.pdf"));
        printtest::writeBytes(bad, "this is not a PDF");
        PrintPreviewPage* p = open(bad);
        // A read error is recorded while isLoading stays true, so the page never counts as loaded.
        QTRY_VERIFY(p->state().pdfInfoError.has_value());
        QVERIFY(p->state().isLoading);
        // The message starts with a fixed prefix and the error text follows it.
        QVERIFY(text(p, "previewMessage").startsWith(QLatin1String("The page could not be read: Exception: ")));
        // The other controls keep working.
        step(p, QStringLiteral("w:6"));
        // Without page limits, typing 6 is still taken as the width.
        QCOMPARE(p->state().area.selectionWidth, 6.0);
    }

    void closingLogsEveryWay() {
        PrintPreviewPage* p = open(page(612, 792));
        // The QPointer turns null once the page object is destroyed, which may happen after the
        // pop returns; hence the polling.
        QPointer<PrintPreviewPage> guard(p);
        QTest::mouseClick(p->findChild<QToolButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        // One page is left on the stack once this one is gone.
        QCOMPARE(_stack->count(), 1);
        QTRY_VERIFY(!guard);
        // The same log line must appear exactly once for each way of closing.
        QCOMPARE(_console.count(QStringLiteral("Tasto back intercettato!")), 1);

        _console.clear();
        p = open(page(612, 792));
        guard = p;
        // Closing through the stack, not the button, must log the line once too.
        _stack->pop(); // the stack's own back action
        QTRY_VERIFY(!guard);
        QCOMPARE(_console.count(QStringLiteral("Tasto back intercettato!")), 1);
    }
};

// Creates the application and runs every private slot in order, with initTestCase first and init
// and cleanup around each case.
QTEST_MAIN(PrintSingleScreenTest)
#include "test_print_single_screen.moc"
