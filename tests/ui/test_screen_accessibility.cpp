// Every screen but the library (which has its own test) as a screen reader
// and a keyboard user meet it, each opened for real in the application's
// window: the accessibility tree has no unnamed control, Tab visits every
// control in the order the screen shows them and comes back round, each stop
// shows that it has the focus, and the tiled screen's sheets are chosen and
// switched from the keyboard.
#include "core/common/console.h"
#include "core/printing/tile_layout.h"
#include "core/utils/path_utils.h"
#include "support/accessibility_walk.h"
#include "support/app_harness.h"
#include "support/print_test_support.h"
#include "support/two_screens.h"
#include "ui/app/fonts.h"
#include "ui/app/print_hooks.h"
#include "ui/app/theme.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/components/print/scale_check.h"
#include "ui/login/login_page.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/print_single/print_preview_page.h"
#include "ui/print_tiled/print_tiled_page.h"
#include "ui/print_tiled/tile_preview_view.h"
#include "ui/projector/projector_mode_page.h"
#include "ui/projector/screen_calibration.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPushButton>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace vl;
using namespace vl::test;

namespace {

// Builds the full path of a helper program. The directory comes from the VL_BIN_DIR environment
// variable when it is set, and otherwise from the VL_BIN_DIR value compiled in. For example,
// "/build/bin" and "x" give "/build/bin/x".
QString bin(const QString& name) { return qEnvironmentVariable("VL_BIN_DIR", QStringLiteral(VL_BIN_DIR)) + "/" + name; }

// What a screen reader says for `w`; its object name in angle brackets when it says nothing.
QString spokenName(QWidget* w) {
    // A null widget, meaning the focus is nowhere, gets its own marker. It then shows up in the
    // compared order instead of being dereferenced.
    if (!w) return QStringLiteral("<no focus>");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    // The name is trimmed, so a name made only of blanks counts as no name and falls through to
    // the object-name marker below.
    const QString name = iface ? iface->text(QAccessible::Name).trimmed() : QString();
    // The angle brackets make a control without a spoken name stand out in a compared order. For
    // example, a widget with object name "zoomBox" and no accessible name reads as "<zoomBox>".
    return name.isEmpty() ? QStringLiteral("<%1>").arg(w->objectName()) : name;
}

// The controls Tab visits from `first` until the focus comes back to it, and
// those among them that look the same with and without the focus.
struct TabRound {
    // Holds each control in the order Tab reached it, starting with the first. A trailing null
    // marks a walk that never came back to the first control.
    QList<QWidget*> stops;
    // Holds the spoken names of stops whose grabbed picture was identical before and after the
    // focus left them.
    QStringList focusUnseen;
};

// Walks the focus chain with real Tab presses, for at most 80 stops. Each stop is grabbed while it
// has the focus and grabbed again once the focus has moved on, so a stop that draws no focus
// indication is caught.
TabRound tabRound(QWidget* first) {
    TabRound round;
    // The Tab reason gives the first stop the same kind of focus that every later stop gets from
    // the Tab key.
    first->setFocus(Qt::TabFocusReason);
    QWidget* at = first;
    for (int i = 0; i < 80; ++i) {
        round.stops << at;
        // Pending focus and paint events are handled first, so the first picture shows the control
        // in its focused state.
        QCoreApplication::processEvents();
        const QImage focused = at->grab().toImage();
        // The key goes to the focused control, so that control's own key handling and the focus
        // chain together decide where the focus goes.
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        // Events are handled a second time so the stop just left repaints without the focus before
        // it is grabbed again.
        QCoreApplication::processEvents();
        // A stop that kept the focus (next == at) is not judged here; the check below ends the
        // walk in that case.
        if (next != at && at->grab().toImage() == focused) round.focusUnseen << spokenName(at);
        // Back at the first control means a full round. The first control is not added a second
        // time, so it appears once in the order.
        if (next == first) return round;
        // The walk stops when the focus is lost, stays put, or reaches a control already visited
        // other than the first. The null appended after the loop then makes the order comparison
        // fail where it went wrong.
        if (!next || next == at || round.stops.contains(next)) break; // caught in a loop that leaves `first` out
        at = next;
    }
    // Reached after a break or after 80 stops without returning. The null reads as "<no focus>" at
    // the end of the spoken order.
    round.stops << nullptr;
    return round;
}

// Spoken names in the same order as the widgets, so a whole round compares as one joined string.
QStringList names(const QList<QWidget*>& widgets) {
    QStringList out;
    for (QWidget* w : widgets) out << spokenName(w);
    return out;
}


// True when the preview's picture draws the sheet at `index` (any sheet: -1)
// with the keyboard's focus frame: amber nearly all along just inside its edges.
bool focusedSheetShown(const QImage& picture, TilePreviewView* preview, int index) {
    // Converted to RGB32 so that pixel() returns comparable red, green and blue values whatever
    // format the grab came in.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // Sheet regions are in widget coordinates while the grab is in device pixels, so each point is
    // scaled. For example, the point (10, 20) on a screen with ratio 2 is read at (20, 40).
    const qreal ratio = picture.devicePixelRatio();
    const auto amber = [&](QPointF p) {
        const QPoint at = (p * ratio).toPoint();
        // A point outside the picture counts as not amber, so nothing is read out of range.
        if (!image.rect().contains(at)) return false;
        const QRgb c = image.pixel(at);
        // A pixel counts as amber when it is within 25 of the amber colour in red and green and
        // within 40 in blue. This lets blended or anti-aliased edge pixels still count.
        return std::abs(qRed(c) - 0xF5) < 25 && std::abs(qGreen(c) - 0xA6) < 25 && std::abs(qBlue(c) - 0x23) < 40;
    };
    const auto& sheets = preview->sheets().sheets;
    for (int i = 0; i < int(sheets.size()); ++i) {
        // With a non-negative index only that sheet is tested. With -1 every sheet is tried, and
        // the first one that passes makes the result true.
        if (index >= 0 && i != index) continue;
        // The rectangle is moved 2 pixels inward on each side, where the focus frame is drawn just
        // inside the sheet, rather than on its outline.
        const QRectF r = preview->toWidget(sheets[size_t(i)].region).adjusted(2, 2, -2, -2);
        int samples = 0, hits = 0;
        // t runs from 0 to about 1 in steps of 0.02, about 51 positions. Each position gives one
        // point on each of the four sides, so a sheet gets roughly 204 samples.
        for (double t = 0; t <= 1; t += 0.02) {
            for (QPointF p : {QPointF(r.left() + t * r.width(), r.top()), QPointF(r.left() + t * r.width(), r.bottom()),
                              QPointF(r.left(), r.top() + t * r.height()), QPointF(r.right(), r.top() + t * r.height())}) {
                ++samples;
                hits += amber(p) ? 1 : 0;
            }
        }
        // At least 80 percent of the samples must be amber. For 204 samples that is 204 * 8 / 10 =
        // 163 hits in integer arithmetic.
        if (hits >= samples * 8 / 10) return true;
    }
    return false;
}

} // namespace

// Opens each screen in the application's window, or in a window of its own, and checks its
// accessibility tree, its Tab order, the focus indication, and keyboard and accessible actions. A
// fresh harness is used for each test row.
class TestScreenAccessibility : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Paths of the two sample documents written in initTestCase. The tiled screen opens the a0
    // document and every other screen opens the layered one.
    QString _layered, _a0;
    // Replaced by each open() and reset in cleanup(), so every row starts from a new application
    // window.
    std::unique_ptr<AppHarness> _app;
    // Installed once for the whole run, with a single printer, so the print screens have a printer
    // to list.
    printtest::FakePrintService* _printService = nullptr;
    // Null except for the calibration and projector screens.
    std::unique_ptr<QWidget> _standalone; // a screen or dialog in a window of its own
    // Filled by the print hooks set in initTestCase, and cleared before each keyboard-press row.
    QStringList _printAsked;               // the print screens the viewer asked for

    // Navigation stack of the current harness. It is valid only after open() has created _app.
    NavigationStack* stack() const { return _app->stack(); }

    // Opens `screen` and returns what to walk (the application's window, or
    // the dialog), with the control Tab starts from in `first`.
    QWidget* open(const QString& screen, QWidget** first) {
        // A new harness for every open. Assigning it destroys the previous one together with its
        // window.
        _app = std::make_unique<AppHarness>();
        QWidget* root = nullptr;
        // Every screen is reached from the sign-in page, as the application starts.
        _app->start([] { return new LoginPage(); });
        root = _app->root.get();
        // Each failure returns null, which makes the caller's QVERIFY(root) fail.
        if (!QTest::qWaitForWindowActive(root)) return nullptr;
        QWidget* page = _app->page();
        if (screen == "sign-in") {
            *first = page->findChild<QWidget*>("emailField");
        } else if (screen.startsWith("viewer")) {
            // The viewer is given up to 20 seconds to load the document, its layers and its
            // bookmarks. This way the side panel already holds the layer and bookmark controls
            // that Tab must visit.
            stack()->pushNamed("/pdf", QVariantMap{{"documentPath", _layered}, {"documentId", "doc-7"}});
            auto* viewer = qobject_cast<PdfPreviewPage*>(_app->page());
            if (!QTest::qWaitFor([viewer] { return viewer->isViewerReady() && viewer->hasReadLayers() &&
                                                   !viewer->isLoadingBookmarks(); },
                                 20000))
                return nullptr;
            // Find and measuring are turned on only after loading, so the walk meets their extra
            // or changed controls.
            if (screen == "viewer find") viewer->openFind();
            if (screen == "viewer measuring") viewer->setMeasuring(true);
            *first = viewer->findChild<QWidget*>("backButton");
        } else if (screen.startsWith("print")) {
            QWidget* p = nullptr;
            if (screen == "print area") p = new PrintPreviewPage(_layered, "doc-7");
            if (screen == "print pages") p = new PrintPreviewMultiplePage(_layered, "doc-7", 1);
            if (screen == "print tiled") p = new PrintTiledPage(_a0, "doc-7", 1);
            // The print screens are pushed directly onto the stack, without going through the
            // viewer's buttons.
            stack()->push(p);
            // Waits until the page has its printers, so the printer control is already in the tab
            // order.
            if (!printtest::waitForPrinters(p)) return nullptr;
            *first = p->findChild<QWidget*>("closeButton");
        } else if (screen == "scale check") {
            auto* p = new PrintPreviewPage(_layered, "doc-7");
            stack()->push(p);
            if (!printtest::waitForPrinters(p)) return nullptr;
            // The dialog is opened with a real click on the page's button. It becomes the root
            // that is walked, and first stays null so the caller starts from the dialog's focus
            // widget.
            QTest::mouseClick(p->findChild<QPushButton*>("checkScaleButton"), Qt::LeftButton);
            ScaleCheckDialog* dialog = nullptr;
            // Polls for up to 5 seconds for the dialog among the window's children, assigning it
            // inside the lambda.
            if (!QTest::qWaitFor([&] { return (dialog = root->findChild<ScaleCheckDialog*>()); }, 5000)) return nullptr;
            if (!QTest::qWaitForWindowActive(dialog)) return nullptr;
            root = dialog;
        } else if (screen == "screen calibration") {
            // Standalone windows outside the navigation stack. The calibration dialog is given the
            // screen named "LAPTOP" from the screens that main sets up.
            _standalone = std::make_unique<ScreenCalibrationDialog>(screenNamed("LAPTOP"));
            _standalone->show();
            root = _standalone.get();
        } else if (screen == "projector") {
            _standalone = std::make_unique<ProjectorModePage>(
                QVariantMap{{"path", _layered}, {"documentId", "doc-7"}, {"page", 1}});
            // Given a fixed size of 1200 by 760 before it is shown.
            _standalone->resize(1200, 760);
            _standalone->show();
            root = _standalone.get();
        }
        // Only standalone windows need activating here; the application window was already waited
        // for above.
        if (_standalone) {
            _standalone->activateWindow();
            if (!QTest::qWaitForWindowActive(_standalone.get())) return nullptr;
        }
        // A short pause lets layouts and delayed focus changes settle before the walk.
        QTest::qWait(100);
        return root;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // Loads the application's fonts and theme so the screens, their pictures and their texts
        // are as the application shows them.
        QVERIFY(loadAppFonts());
        applyAppTheme(*qApp);
        // Console output is discarded for the whole run.
        setConsoleSink([](const QString&) {});
        setAppDocumentsDirectory(_dir.filePath("docs"));
        // Documents and cache go under the temporary directory, so the run leaves the user's own
        // directories alone.
        qputenv("XDG_CACHE_HOME", _dir.filePath("cache").toUtf8());
        _layered = _dir.filePath("layered.pdf");
        // The helper program writes each sample document. A nonzero exit code fails the whole test
        // case before any row runs.
        QCOMPARE(QProcess::execute(bin("vellmora-sample-documents"), {"--fixture", "layered", _layered}), 0);
        _a0 = _dir.filePath("a0.pdf");
        QCOMPARE(QProcess::execute(bin("vellmora-sample-documents"), {"--fixture", "a0", _a0}), 0);
        _printService = printtest::installFakePrintService({"Laser 400"});
        // The hooks only record which print screen the viewer asked for, without opening it. Their
        // arguments are ignored.
        openPrintPreviewMultiplePage() = [this](QWidget*, const QString&, const QString&, int, const PrintLayers&) {
            _printAsked << "multiple pages";
        };
        openPrintTiledPage() = [this](QWidget*, const QString&, const QString&, int, const PrintLayers&) {
            _printAsked << "tiled";
        };
    }
    // The standalone window goes first, then the harness, so each test function starts with no
    // window open.
    void cleanup() {
        _standalone.reset();
        _app.reset();
    }

    // Each row gives a screen name for open() and the spoken names that Tab must visit, in order,
    // starting from the first control.
    void screens_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("order");
        // The viewer's side-panel stops, shared by all three viewer rows. The find row inserts its
        // bar between these and the page and footer.
        const QStringList sidePanel{"Back",    "Current Page", "Multiple Pages", "Tiled Page",  "Project…",
                                    "All",     "None",         "XS",             "S",           "M",
                                    "L",       "XL",           "Cutting lines",  "Front bodice", "Sleeve",
                                    "A0 layout", "Fit width",  "Fit page",       "Find (Ctrl+F)", "Measure (M)",
                                    "Zoom out", "Zoom in",     "Actual size",    "Page number", "Next page"};
        // The page view and the footer link close the round in every viewer row.
        const QStringList pageAndFooter{"Page", "Help & FAQs"};
        QTest::newRow("sign-in") << "sign-in"
                                 << QStringList{"EMAIL", "PASSWORD", "Show password", "Login", "Reset Password",
                                                "Help & FAQs"};
        QTest::newRow("viewer") << "viewer" << sidePanel + pageAndFooter;
        QTest::newRow("viewer find")
            << "viewer find"
            << sidePanel + QStringList{"Find in document", "Previous match", "Next match", "Close"} + pageAndFooter;
        QTest::newRow("viewer measuring") << "viewer measuring" << sidePanel + pageAndFooter;
        QTest::newRow("print area") << "print area"
                                    << QStringList{"Close", "Letter", "Portrait", "Normal", "Copies:", "Laser 400",
                                                   "Check scale…", "Inches", "Width (inches)", "Height (inches)",
                                                   "Print", "Save page as PDF..."};
        QTest::newRow("print pages") << "print pages"
                                     << QStringList{"Close", "Letter", "Laser 400", "From", "To", "Check scale…",
                                                    "Inches", "Print"};
        QTest::newRow("print tiled") << "print tiled"
                                     << QStringList{"Close", "Letter", "Auto", "Overlap (inches)", "Copies:",
                                                    "Laser 400", "Check scale…", "Print", "Save as PDF...",
                                                    "Sheets"};
        QTest::newRow("scale check") << "scale check"
                                     << QStringList{"Horizontal ruler (inches)", "Vertical ruler (inches)", "Close",
                                                    "Save correction", "Print sheet", "Save as PDF…"};
        QTest::newRow("screen calibration")
            << "screen calibration"
            << QStringList{"Bank card", "Card width on screen (pixels)", "Use the system's value", "Save", "Cancel"};
        QTest::newRow("projector") << "projector"
                                   << QStringList{"PROJECTOR", "Saved setups", "Use", "Name of the setup",
                                                  "Save setup", "Calibrate corners", "Top left", "Real width",
                                                  "Real height", "in", "Check pattern", "Page at, across",
                                                  "Page at, down", "Turn (clockwise)", "-90°", "+90°",
                                                  "Mirror left-right", "Go to", "Light lines on black",
                                                  "Thicker lines", "Measure", "Blackout (B)", "Close projector", "Projector mode"};
    }
    // No unnamed control in the tree; Tab goes round every control in the
    // screen's order, every focusable control among them.
    void screens() {
        QFETCH(QString, screen);
        QFETCH(QStringList, order);
        QWidget* first = nullptr;
        QWidget* root = open(screen, &first);
        QVERIFY(root);
        // Gathered while the screen is exactly as opened, before Tab moves the focus around.
        const QString unnamed = unnamedInteractiveElements(root).join("; ");
        // Screens that name no first control start from the focus widget of the window that was
        // walked.
        if (!first) first = root->focusWidget();
        QVERIFY(first);
        const TabRound round = tabRound(first);
        QCOMPARE(unnamed, QString());
        // Joined with " | " so that a failure prints both orders side by side. A trailing "<no
        // focus>" means the round never came back.
        QCOMPARE(names(round.stops).join(" | "), order.join(" | "));
        QCOMPARE(round.focusUnseen.join(" | "), QString());
        // Only the plain viewer row saves two pictures: one with the focus on a side-panel button
        // and one with the focus on the page view.
        if (screen == "viewer") { // for looking at the focus (VL_SCREENSHOT_DIR)
            root->findChild<QWidget*>("currentPageButton")->setFocus(Qt::TabFocusReason);
            printtest::saveScreenshot(root, "a11y-viewer-focus-print-button");
            qobject_cast<PdfPreviewPage*>(_app->page())->viewer()->setFocus(Qt::TabFocusReason);
            printtest::saveScreenshot(root, "a11y-viewer-focus-page");
        }
    }

    // Controls that paint themselves or are labels act on the keys a button
    // takes, and on a screen reader's press: the links open their pages, a
    // bookmark row goes to its page, a print button opens its screen.
    void pressedFromTheKeyboard_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("control");
        // The outcome is one of "opened <end of link>", "page <number>" or "asked <print screen>".
        // The test picks its check by that prefix.
        QTest::addColumn<int>("key"); // 0: the accessible press action
        QTest::addColumn<QString>("outcome");
        QTest::newRow("reset link, Enter") << "sign-in" << "resetPasswordLink" << int(Qt::Key_Return)
                                           << "opened /my-account/lost-password/";
        QTest::newRow("help link, Space") << "sign-in" << "footerHelp" << int(Qt::Key_Space) << "opened /lumaret-support";
        // The bookmark is named by its spoken label, because all bookmark rows share one object
        // name.
        QTest::newRow("bookmark, Enter") << "viewer" << "Sleeve" << int(Qt::Key_Enter) << "page 2";
        QTest::newRow("print button, Space") << "viewer" << "tiledPageButton" << int(Qt::Key_Space) << "asked tiled";
        QTest::newRow("print button, press") << "viewer" << "multiplePagesButton" << 0 << "asked multiple pages";
    }
    void pressedFromTheKeyboard() {
        QFETCH(QString, screen);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        _printAsked.clear();
        QWidget* first = nullptr;
        QWidget* root = open(screen, &first);
        QVERIFY(root);
        // The control is looked up by object name first. A bookmark row whose spoken name matches
        // then replaces that result.
        QWidget* target = root->findChild<QWidget*>(control);
        for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("bookmarkRow")))
            if (spokenName(w) == control) target = w;
        QVERIFY(target);
        // The focus is placed the way Tab would place it, and checked, so the key acts on a
        // control that a keyboard user could reach.
        target->setFocus(Qt::TabFocusReason);
        QVERIFY(target->hasFocus());
        if (key) {
            QTest::keyClick(target, Qt::Key(key));
        } else {
            // The screen-reader path requires the Button role and exactly one action, press,
            // before performing it.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
            QCOMPARE(roleName(iface->role()), QString("Button"));
            QVERIFY(iface->actionInterface());
            QCOMPARE(iface->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // mid(7) drops "opened ", mid(5) drops "page " and mid(6) drops "asked ". For example,
        // "page 2" leaves 2 to compare with the viewer's current page.
        if (outcome.startsWith("opened ")) {
            // Exactly one launch must follow, and its link must end with the expected path.
            QTRY_COMPARE(_app->launcher.launched.size(), 1);
            QVERIFY2(_app->launcher.launched.first().toString().endsWith(outcome.mid(7)),
                     qPrintable(_app->launcher.launched.first().toString()));
        } else if (outcome.startsWith("page ")) {
            auto* viewer = qobject_cast<PdfPreviewPage*>(_app->page());
            QTRY_COMPARE(viewer->currentPage(), outcome.mid(5).toInt());
        } else {
            QTRY_COMPARE(_printAsked, QStringList{outcome.mid(6)});
        }
    }

    // The tiled screen's sheets from the keyboard: the arrows move between the
    // sheets of the grid (staying at its edges), Space switches the current
    // one, the preview draws it as focused, and a screen reader hears each
    // sheet by label and state and can switch it too.
    void tiledSheetsFromKeyboard() {
        QWidget* first = nullptr;
        QVERIFY(open("print tiled", &first));
        auto* page = qobject_cast<PrintTiledPage*>(_app->page());
        QVERIFY(page);
        // The tiled page is given up to 60 seconds to finish loading and rendering before its
        // layout is read.
        QVERIFY(QTest::qWaitFor([page] { return !page->state().isLoading && !page->state().isRendering; }, 60000));
        TilePreviewView* preview = page->preview();
        // Read again on each call, because switching a sheet replaces the layout.
        const auto sheets = [page] { return page->state().layout.sheets; };
        // Returns the index of a sheet by its label, or -1 when no sheet has that label.
        const auto at = [&](const QString& label) {
            for (size_t i = 0; i < sheets().size(); ++i)
                if (sheets()[i].label == label) return int(i);
            return -1;
        };
        // The grid must be at least 3 by 3, so the moves below reach the left, right, top and
        // bottom edges.
        QVERIFY2(page->state().layout.rows >= 3 && page->state().layout.columns >= 3,
                 qPrintable(QString::number(page->state().layout.rows)));
        const QImage unfocused = preview->grab().toImage();
        // While the preview has no focus, no sheet may show the focus frame.
        QCOMPARE(focusedSheetShown(unfocused, preview, -1), false);

        // Tab from the control before it lands on the preview, on its first sheet.
        QWidget* before = preview->previousInFocusChain();
        while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible()) before = before->previousInFocusChain();
        // Starts from the nearest visible control before the preview that Tab can reach, so the
        // next Tab press lands on the preview.
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(preview->hasFocus());
        QCOMPARE(preview->currentSheet(), at("A1"));

        // From A1 the moves are: Right to A2, Down to B2, Down to C2, Left to C1, Left again stays
        // at C1 on the left edge, Up to B1, Up to A1, Up again stays at A1 on the top edge, and
        // Right ends at A2.
        const QList<std::pair<Qt::Key, QString>> moves{
            {Qt::Key_Right, "A2"}, {Qt::Key_Down, "B2"}, {Qt::Key_Down, "C2"}, {Qt::Key_Left, "C1"},
            {Qt::Key_Left, "C1"},  {Qt::Key_Up, "B1"},   {Qt::Key_Up, "A1"},   {Qt::Key_Up, "A1"},
            {Qt::Key_Right, "A2"}};
        for (const auto& [key, label] : moves) {
            QTest::keyClick(preview, key);
            QCOMPARE(sheets()[size_t(preview->currentSheet())].label, label);
        }
        // The frame must be drawn around A2, the current sheet, and not around A1.
        QVERIFY(focusedSheetShown(preview->grab().toImage(), preview, at("A2")));
        QVERIFY(!focusedSheetShown(preview->grab().toImage(), preview, at("A1")));

        // Space switches the current sheet, and back; the others stay as they were.
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(preview);
        // The preview is one accessible node named "Sheets", with one child per sheet.
        QCOMPARE(tree->text(QAccessible::Name), QString("Sheets"));
        QCOMPARE(tree->childCount(), int(sheets().size()));
        // The starting state is read rather than assumed, so the checks hold whichever way A2
        // begins.
        const bool wasOn = sheets()[size_t(at("A2"))].enabled;
        const auto stateOf = [&] {
            QStringList out;
            // Each entry is a label with a state mark. For example, "A1+" is an enabled sheet and
            // "B3-" is a disabled one.
            for (const TileSheet& s : sheets()) out << s.label + (s.enabled ? "+" : "-");
            return out;
        };
        QStringList expected = stateOf();
        // Only A2's entry is flipped; every other entry must stay exactly as before.
        expected[at("A2")] = QString("A2") + (wasOn ? "-" : "+");
        QTest::keyClick(preview, Qt::Key_Space);
        // Retried until it matches, because the new state shows only once the layout has been
        // rebuilt.
        QTRY_COMPARE(stateOf(), expected);
        // The focused child is the current sheet. Its name carries both the label and the new
        // state.
        QAccessibleInterface* current = tree->focusChild();
        QVERIFY(current);
        QCOMPARE(current->role(), QAccessible::CheckBox);
        QCOMPARE(current->text(QAccessible::Name), QString(wasOn ? "A2, off" : "A2, on"));
        QCOMPARE(bool(current->state().checked), !wasOn);
        QVERIFY(current->state().focused);
        QCOMPARE(preview->currentSheet(), at("A2")); // the new layout keeps the keyboard's place

        // A screen reader's press switches it back, as Space does.
        QAccessibleActionInterface* actions = current->actionInterface();
        QVERIFY(actions);
        // The accessible toggle action must act exactly as Space does.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        expected[at("A2")] = QString("A2") + (wasOn ? "+" : "-");
        QTRY_COMPARE(stateOf(), expected);
        QCOMPARE(tree->focusChild()->text(QAccessible::Name), QString(wasOn ? "A2, on" : "A2, off"));
        // Moves from A2 down to B2 before the picture is saved.
        QTest::keyClick(preview, Qt::Key_Down);
        printtest::saveScreenshot(_app->root.get(), "a11y-tiled-focused-sheet");
        // The whole page is checked again for unnamed controls after the layout changed.
        QCOMPARE(unnamedInteractiveElements(page).join("; "), QString());

        // Away from the preview, no sheet is drawn as focused.
        QTest::keyClick(preview, Qt::Key_Tab);
        QVERIFY(!preview->hasFocus());
        // Once Tab has taken the focus away, A2 is no longer framed and the tree reports no
        // focused child.
        QVERIFY(!focusedSheetShown(preview->grab().toImage(), preview, at("A2")));
        QVERIFY(!tree->focusChild());
    }
};

int main(int argc, char** argv) {
    // Declared before the application, so its files outlast the application and the test object.
    QTemporaryDir screens;
    // The test screens are set up before the QApplication exists. If that fails, the run ends with
    // 1 before any test.
    if (!vl::test::useLaptopAndProjectorScreens(screens)) return 1;
    QApplication app(argc, argv);
    TestScreenAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_accessibility.moc"
