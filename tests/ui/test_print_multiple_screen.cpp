// The multiple-pages print screen driven through its widgets, offscreen, with
// real selected-pages documents written into a private documents folder; its
// printing goes through a private CUPS and records on the reference server.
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
#include "ui/components/primary_button.h"
#include "ui/components/outlined_field.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/components/page_view/pdf_page_view.h"

#include "support/api_session.h"
#include "support/cups_harness.h"
#include "support/pdf_fixtures.h"
#include "support/print_test_support.h"
#include "support/reference_server.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "core/common/preferences.h"
#include <memory>
#include <QToolButton>

using namespace vl;
using vl::printtest::type;

namespace {

QStringList selectedFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("selected_pages_*.pdf")}, QDir::Files);
}

int pageCountOf(const QString& path) {
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None) return -1;
    return doc.pageCount();
}

// Pages of the document the preview shows; -1 while it shows none.
int previewPages(PrintPreviewMultiplePage* p) {
    PdfPageView* view = p->previewView();
    return view && view->isReady() ? view->pageCount() : -1;
}

} // namespace

class PrintMultipleScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPreferences> _screenPrefs;

    QTemporaryDir _dir;
    QString _docs;
    QString _twenty;
    QStringList _console;
    QWidget* _window = nullptr;
    NavigationStack* _stack = nullptr;
    printtest::FakePrintService* _printService = nullptr;

    PrintPreviewMultiplePage* open(const QString& file, int page) {
        PrintPreviewMultiplePage* p = openNow(file, page);
        // The printers are listed on a worker.
        if (!printtest::waitForPrinters(p)) qWarning("the printers were never listed");
        return p;
    }
    // Without waiting for anything: the first document is still being made.
    PrintPreviewMultiplePage* openNow(const QString& file, int page) {
        auto* p = new PrintPreviewMultiplePage(file, QStringLiteral("doc-9"), page);
        _stack->push(p);
        return p;
    }
    static QLineEdit* field(QWidget* p, const char* name) { return p->findChild<QLineEdit*>(QLatin1String(name)); }
    static QString rangeMessage(QWidget* p) {
        auto* l = p->findChild<QLabel*>(QStringLiteral("rangeMessage"));
        return l->isVisibleTo(p) ? l->text() : QString();
    }
    // One edit with the whole text, as a paste makes it.
    static void paste(QLineEdit* f, const QString& t) {
        f->setFocus();
        f->selectAll();
        QGuiApplication::clipboard()->setText(t);
        QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
    }
    static bool ready(PrintPreviewMultiplePage* p) {
        return !p->state().isGeneratingPreview && p->state().tempSelectedPagesFile.has_value();
    }
    static void pressPrint(QWidget* p) {
        QTest::mouseClick(p->findChild<PrimaryButton*>(QStringLiteral("printButton")), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        loadAppFonts();
        _docs = _dir.filePath(QStringLiteral("docs"));
        QDir().mkpath(_docs);
        setAppDocumentsDirectory(_docs);
        _twenty = _dir.filePath(QStringLiteral("twenty.pdf"));
        printtest::writeMarkedPdf(_twenty, QList<QSizeF>(20, QSizeF(612, 792)));
        setConsoleSink([this](const QString& line) { _console << line; });
    }
    void init() {
        _console.clear();
        _printService = printtest::installFakePrintService({QStringLiteral("Print to PDF"), QStringLiteral("Laser 400")});
        QVERIFY(printtest::startScreenCase(_screenPrefs, _window, _stack, {1100, 800}));
    }
    void cleanup() {
        delete _window;
        _window = nullptr;
        QTRY_VERIFY(selectedFiles(_docs).isEmpty()); // closing leaves nothing behind
    }

    void openedOnAPage() {
        PrintPreviewMultiplePage* p = open(_twenty, 7);
        QCOMPARE(field(p, "fromField")->text(), QStringLiteral("7"));
        QCOMPARE(field(p, "toField")->text(), QStringLiteral("7"));
        QTRY_VERIFY(ready(p));
        QCOMPARE(p->state().documentPageCount, 20);
        const QString file = *p->state().tempSelectedPagesFile;
        QVERIFY(QFileInfo(file).fileName().startsWith(QLatin1String("selected_pages_")));
        QCOMPARE(QFileInfo(file).absolutePath(), QDir(_docs).absolutePath());
        QCOMPARE(pageCountOf(file), 1);
        QTRY_COMPARE(previewPages(p), 1);
        // The preview is the page view that opens, draws and closes its document on
        // workers; the screen itself holds no engine document on the UI thread.
        QVERIFY(p->findChildren<QPdfDocument*>().isEmpty());
        QVERIFY(p->previewView()->fitsInView());
        QVERIFY(_console.contains(QStringLiteral("Building PrintPreviewMultiplePage with __tempSelectedPagesFile = null")));
        // PDF writers stay in this screen's list, after the physical printers.
        auto* printers = p->findChild<QComboBox*>(QStringLiteral("printerDropdown"));
        QCOMPARE(printers->count(), 2);
        QCOMPARE(printers->currentText(), QStringLiteral("Laser 400"));
        QCOMPARE(p->findChild<PrimaryButton*>(QStringLiteral("printButton"))->displayedText(), QStringLiteral("PRINT"));
    }

    void rangeEdits_data() {
        QTest::addColumn<int>("initialPage");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("previewPages"); // pages of the document shown afterwards
        QTest::newRow("7 to 16") << 7 << "toField" << "16" << 7 << 16 << "" << 10;
        QTest::newRow("7 to 17") << 7 << "toField" << "17" << 7 << 17 << "Please select 10 pages at a time." << 1;
        QTest::newRow("7 to 3") << 7 << "toField" << "3" << 7 << 3
                                << "The starting page must be before or the same as the ending page." << 1;
        QTest::newRow("25 ignored") << 7 << "toField" << "25" << 7 << 7 << "" << 1;
        QTest::newRow("0 ignored") << 7 << "fromField" << "0" << 7 << 7 << "" << 1;
        QTest::newRow("letters ignored") << 7 << "fromField" << "abc" << 7 << 7 << "" << 1;
        QTest::newRow("from 5") << 7 << "fromField" << "5" << 5 << 7 << "" << 3;
        QTest::newRow("initial page 0") << 0 << "toField" << "2" << 1 << 2 << "" << 2;
    }
    void rangeEdits() {
        QFETCH(int, initialPage);
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, message);
        QFETCH(int, previewPages);
        PrintPreviewMultiplePage* p = open(_twenty, initialPage);
        QTRY_VERIFY(ready(p));
        QTRY_COMPARE(p->state().documentPageCount, 20);
        const QString before = *p->state().tempSelectedPagesFile;
        QLineEdit* f = p->findChild<QLineEdit*>(fieldName);
        paste(f, typed);
        QCOMPARE(f->text(), typed); // the field keeps what was typed
        QTRY_VERIFY(!p->state().isGeneratingPreview);
        QCOMPARE(p->state().fromPage, from);
        QCOMPARE(p->state().toPage, to);
        QCOMPARE(rangeMessage(p), message);
        QVERIFY(p->state().tempSelectedPagesFile);
        QCOMPARE(pageCountOf(*p->state().tempSelectedPagesFile), previewPages);
        QTRY_COMPARE(::previewPages(p), previewPages);
        if (!message.isEmpty()) {
            // The old preview stays, and Print does nothing at all.
            QCOMPARE(*p->state().tempSelectedPagesFile, before);
            pressPrint(p);
            QTest::qWait(50);
            QVERIFY(MessageBar::history().isEmpty());
            QVERIFY(_printService->jobs.isEmpty());
        }
        QCOMPARE(selectedFiles(_docs).size(), 1);
    }

    void countNotYetRead() {
        // The count is read once the event loop runs, which it does not do
        // between opening and this edit (key events would run it, so the edit
        // is made as the field reports it). Nothing is waited for before the
        // edit: waiting for the printers runs the event loop too.
        PrintPreviewMultiplePage* p = openNow(_twenty, 15);
        QLineEdit* to = field(p, "toField");
        to->setText(QStringLiteral("22"));
        Q_EMIT to->textEdited(to->text());
        QCOMPARE(p->state().documentPageCount, 0);
        QCOMPARE(p->state().toPage, 22);
        QCOMPARE(rangeMessage(p), QString());
        QTRY_VERIFY(ready(p));
        QTRY_COMPARE(p->state().documentPageCount, 20);
        // Pages past the end are skipped, without a message for that update.
        QCOMPARE(pageCountOf(*p->state().tempSelectedPagesFile), 6);
        QCOMPARE(rangeMessage(p), QString());
        const QString shown = *p->state().tempSelectedPagesFile;
        QTest::keyClick(field(p, "toField"), Qt::Key_Return);
        QCOMPARE(rangeMessage(p), QStringLiteral("Ending page exceeds document length (20 pages)."));
        QCOMPARE(*p->state().tempSelectedPagesFile, shown);
        QTRY_COMPARE(previewPages(p), 6);
    }

    void rangeWhollyPastTheEnd() {
        // Typed before the count is known: the document made holds no page,
        // and once the count arrives the range is refused instead of printed.
        PrintPreviewMultiplePage* p = open(_twenty, 25);
        QTRY_COMPARE(p->state().documentPageCount, 20);
        QTRY_VERIFY(!p->state().isGeneratingPreview);
        QCOMPARE(rangeMessage(p), QStringLiteral("Ending page exceeds document length (20 pages)."));
        pressPrint(p);
        QTest::qWait(50);
        QVERIFY(_printService->jobs.isEmpty());
        QVERIFY(MessageBar::history().isEmpty());
    }

    void enterInFromMovesToTo() {
        PrintPreviewMultiplePage* p = open(_twenty, 3);
        QTRY_VERIFY(ready(p));
        QTRY_COMPARE(previewPages(p), 1);
        const QString first = *p->state().tempSelectedPagesFile;
        QSignalSpy generations(p, &PrintPreviewMultiplePage::generationFinished);
        _console.clear();
        field(p, "fromField")->setFocus();
        QTest::keyClick(field(p, "fromField"), Qt::Key_Return);
        QVERIFY(field(p, "toField")->hasFocus());
        // The preview is made again for the same range: a new document replaces
        // the old one, whose file is gone, and the preview shows the new one.
        QVERIFY(p->state().isGeneratingPreview);
        QTRY_COMPARE(generations.size(), 1);
        QVERIFY(ready(p));
        QCOMPARE(_console.filter(QStringLiteral("Generating PDF for pages 3 to 3")).size(), 1);
        const QString second = *p->state().tempSelectedPagesFile;
        QVERIFY(second != first);
        QVERIFY(!QFile::exists(first));
        QCOMPARE(selectedFiles(_docs), QStringList{QFileInfo(second).fileName()});
        QTRY_COMPARE(previewPages(p), 1);
        // Enter in To rebuilds once more and ends the editing.
        QTest::keyClick(field(p, "toField"), Qt::Key_Return);
        QVERIFY(!field(p, "toField")->hasFocus());
        QTRY_COMPARE(generations.size(), 2);
        QVERIFY(*p->state().tempSelectedPagesFile != second);
    }

    // The two range fields are outlined fields with their labels in the outline,
    // like the other outlined fields, with no caption above them.
    void rangeFieldsCarryTheirLabelsInTheOutline() {
        PrintPreviewMultiplePage* p = open(_twenty, 4);
        for (const auto& [name, label] : {std::pair{"fromField", "From"}, std::pair{"toField", "To"}}) {
            auto* f = qobject_cast<OutlinedField*>(field(p, name));
            QVERIFY2(f, name);
            QCOMPARE(f->label(), QString::fromLatin1(label));
            QVERIFY(f->labelFloats()); // it holds a page number, so the label sits on the outline
            for (QLabel* caption : p->findChildren<QLabel*>())
                QVERIFY2(caption->text() != QLatin1String(label) || !caption->isVisibleTo(p),
                         qPrintable(QStringLiteral("a caption reads ") + caption->text()));
        }
        // Side by side, equal in width, inside the card.
        QWidget* from = field(p, "fromField");
        QWidget* to = field(p, "toField");
        QTRY_VERIFY(from->width() > 0);
        QCOMPARE(from->width(), to->width());
        QCOMPARE(from->mapTo(p, QPoint()).y(), to->mapTo(p, QPoint()).y());
    }

    // The selected pages can be browsed in the preview with the page keys and the
    // wheel; a new document starts again at its first page.
    void previewPagesTurn() {
        PrintPreviewMultiplePage* p = open(_twenty, 2);
        QTRY_VERIFY(ready(p));
        type(field(p, "toField"), QStringLiteral("4"));
        QTRY_COMPARE(previewPages(p), 3);
        PdfPageView* view = p->previewView();
        QCOMPARE(view->pageNavigator()->currentPage(), 0);
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::keyClick(view, Qt::Key_PageDown); // past the last page: stays
        QCOMPARE(view->pageNavigator()->currentPage(), 2);
        QWheelEvent up(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &up);
        QCOMPARE(view->pageNavigator()->currentPage(), 1);
        QTRY_VERIFY(view->isCurrentPageShown());
        type(field(p, "fromField"), QStringLiteral("3"));
        QTRY_COMPARE(previewPages(p), 2);
        QCOMPARE(p->previewView()->pageNavigator()->currentPage(), 0);
    }

    void oversizePageReplaced() {
        const QString mixed = _dir.filePath(QStringLiteral("mixed.pdf"));
        printtest::writeMarkedPdf(mixed, {QSizeF(612, 792), QSizeF(1224, 1584), QSizeF(936, 936)});
        PrintPreviewMultiplePage* p = open(mixed, 1);
        QTRY_VERIFY(ready(p));
        type(field(p, "toField"), QStringLiteral("3"));
        QTRY_VERIFY(ready(p));
        const QString file = *p->state().tempSelectedPagesFile;
        QPdfDocument doc;
        QCOMPARE(doc.load(file), QPdfDocument::Error::None);
        QCOMPARE(doc.pageCount(), 3);
        QCOMPARE(doc.pagePointSize(1).toSize(), QSize(1224, 1584));
        QCOMPARE(doc.pagePointSize(2).toSize(), QSize(936, 936));
        QString error;
        // The 17 x 22 in page holds the blank page instead of its marks; 936 pt is copied.
        QVERIFY(test::isBlank(test::renderPage(file, 2, 18, &error)));
        QVERIFY(!test::isBlank(test::renderPage(file, 3, 18, &error)));
    }

    void rapidTypingKeepsOnlyTheNewest() {
        PrintPreviewMultiplePage* p = open(_twenty, 1);
        QTRY_VERIFY(ready(p));
        QList<bool> generatingAtEachEnd;
        QList<int> pagesWhenDone;
        connect(p, &PrintPreviewMultiplePage::generationFinished, this, [&] {
            generatingAtEachEnd << p->state().isGeneratingPreview;
            if (!p->state().isGeneratingPreview && p->state().tempSelectedPagesFile)
                pagesWhenDone << pageCountOf(*p->state().tempSelectedPagesFile);
        });
        QLineEdit* to = field(p, "toField");
        to->setFocus();
        for (const char* t : {"2", "3", "4", "5", "6", "7", "8", "9"}) {
            to->selectAll();
            QTest::keyClicks(to, QString::fromLatin1(t));
        }
        QTRY_VERIFY(ready(p));
        QTest::qWait(100);
        QCOMPARE(p->state().toPage, 9);
        QCOMPARE(pageCountOf(*p->state().tempSelectedPagesFile), 9);
        QCOMPARE(selectedFiles(_docs), QStringList{QFileInfo(*p->state().tempSelectedPagesFile).fileName()});
        // The busy flag went down once, when the newest document was done.
        QCOMPARE(generatingAtEachEnd.count(false), 1);
        QCOMPARE(generatingAtEachEnd.last(), false);
        QCOMPARE(pagesWhenDone, QList<int>{9});
    }

    // Each page shows a coarse picture as soon as the worker has drawn it; a
    // new range stops the drawing of the old one's pictures (the page under
    // way when the range changed may finish, no further page is started).
    void aNewRangeStopsTheOldPictures() {
        const QString busy = _dir.filePath(QStringLiteral("busy.pdf"));
        test::writeBusyPagesPdf(busy, 6, 15000);
        PrintPreviewMultiplePage* p = open(busy, 1);
        QTRY_VERIFY_WITH_TIMEOUT(ready(p), 30000);
        type(field(p, "toField"), QStringLiteral("5"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(p) && p->state().toPage == 5 && p->previewView(), 30000);
        const QString old = *p->state().tempSelectedPagesFile;
        QTRY_VERIFY_WITH_TIMEOUT(p->previewView()->hasPagePicture(0), 30000);
        const int drawnBefore = p->state().picturesDrawn.at(old);
        QVERIFY2(drawnBefore < 5, "the pages drew faster than the test can change the range");
        type(field(p, "fromField"), QStringLiteral("4"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(p) && p->state().fromPage == 4 && p->previewView(), 30000);
        QVERIFY(*p->state().tempSelectedPagesFile != old);
        // Every page of the new range gets its picture, and the first its sharp drawing.
        PdfPageView* view = p->previewView();
        QTRY_VERIFY_WITH_TIMEOUT(!p->state().isDrawingPictures, 60000);
        for (int page = 0; page < 2; ++page)
            QVERIFY(view->hasPagePicture(page));
        QTRY_VERIFY_WITH_TIMEOUT(view->isCurrentPageShown(), 60000);
        QVERIFY2(p->state().picturesDrawn.at(old) <= drawnBefore + 1,
                 qPrintable(QStringLiteral("%1 pictures of the old range drawn after the change")
                                .arg(p->state().picturesDrawn.at(old) - drawnBefore)));
    }

    // Printing for real: the job reaches the private CUPS with the selected
    // pages, and the server holds the "PRINT_MULTIPLE" record.
    void printing() {
        test::CupsHarness cups;
        QString error;
        QVERIFY2(cups.start(&error), qPrintable(error));
        CupsPrintService printing;
        PrintService::setInstance(&printing);
        test::ReferenceServer server;
        QVERIFY2(test::startForApi(server), qPrintable(server.errorText()));
        MemoryPreferences prefs;
        SessionStore session(nullptr, &prefs);
        SessionStore::setInstance(&session);
        const auto restore = qScopeGuard([] { SessionStore::setInstance(nullptr); });
        const auto signedIn = server.signIn(QStringLiteral("multi-device"));
        QCOMPARE(signedIn.status, 200);
        QVERIFY(test::run(session.setString(QStringLiteral("token"), signedIn.accessToken)).value);
        QVERIFY(test::run(session.setString(QStringLiteral("refresh_token"), signedIn.refreshToken)).value);
        QVERIFY(test::run(session.setString(QStringLiteral("deviceId"), QStringLiteral("multi-device"))).value);

        PrintPreviewMultiplePage* p = openNow(_twenty, 4);
        // While the document is made the button looks pressable and does nothing.
        auto* button = p->findChild<PrimaryButton*>(QStringLiteral("printButton"));
        QVERIFY(button->isPressable());
        QVERIFY(p->state().isGeneratingPreview || !p->state().tempSelectedPagesFile);
        pressPrint(p);
        QVERIFY(MessageBar::history().isEmpty());
        QVERIFY(printtest::waitForPrinters(p));
        QTRY_VERIFY(ready(p));
        type(field(p, "toField"), QStringLiteral("6"));
        QTRY_VERIFY(ready(p));
        QCOMPARE(p->findChild<QComboBox*>(QStringLiteral("printerDropdown"))->currentText(), QStringLiteral("Laser_400"));
        pressPrint(p);
        QTRY_VERIFY_WITH_TIMEOUT(MessageBar::history().size() == 2, 60000);
        QCOMPARE(MessageBar::history(),
                 (QStringList{QStringLiteral("Sending to printer: Laser_400..."), QStringLiteral("Print job sent!")}));

        const auto job = cups.waitForJob(1);
        QVERIFY(job);
        QCOMPARE(readPageCount(job->document), 3);
        for (int i = 0; i < 3; ++i) {
            const QImage got = test::renderPage(job->document, i + 1, 24, &error);
            const QImage want = test::renderPage(_twenty, i + 4, 24, &error);
            QVERIFY2(!got.isNull() && !want.isNull(), qPrintable(error));
            QVERIFY2(test::mismatchRatio(got, want) < 0.005, qPrintable(QStringLiteral("page %1").arg(i + 4)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!server.activityLines().isEmpty(), 20000);
        const QString line = server.activityLines().last();
        QVERIFY2(line.startsWith(QLatin1String(R"({"action":"PRINT_MULTIPLE","document_id":"doc-9",)")),
                 qPrintable(line));
        QVERIFY2(line.endsWith(QLatin1String(
                     R"("details":{"printer":"Laser_400","paper_size":"Letter","from_page":4,"to_page":6}})")),
                 qPrintable(line));
        delete _window; // the screen goes before the print service and the server
        _window = nullptr;
        PrintService::setInstance(nullptr);
    }

    void noPrinter() {
        installFakePrintServiceWithNone();
        PrintPreviewMultiplePage* p = open(_twenty, 2);
        auto* printers = p->findChild<QComboBox*>(QStringLiteral("printerDropdown"));
        QCOMPARE(printers->count(), 0);
        QCOMPARE(printers->placeholderText(), QStringLiteral("Select printer"));
        QTRY_VERIFY(ready(p));
        pressPrint(p);
        QCOMPARE(MessageBar::history(), QStringList{QStringLiteral("Please select a printer.")});
    }

    void previewMissingFile() {
        PrintPreviewMultiplePage* p = open(_twenty, 2);
        QTRY_VERIFY(ready(p));
        QFile::remove(*p->state().tempSelectedPagesFile);
        pressPrint(p);
        QCOMPARE(MessageBar::history(), QStringList{QStringLiteral("Preview not ready or failed.")});
        QVERIFY(_printService->jobs.isEmpty());
    }

    void documentCannotBeMade() {
        const QString broken = _dir.filePath(QStringLiteral("broken.pdf"));
        printtest::writeBytes(broken, "%PDF-1.4 nothing useful here");
        PrintPreviewMultiplePage* p = open(broken, 1);
        // The user is told, instead of a spinner that never ends.
        QTRY_VERIFY(rangeMessage(p).startsWith(QLatin1String("These pages could not be prepared: Exception: ")));
        QVERIFY(!p->state().isGeneratingPreview);
        QVERIFY(!p->state().tempSelectedPagesFile);
        QTRY_VERIFY(_console.join(QLatin1Char(10)).contains(QLatin1String("Failed to read document page count: ")));
        pressPrint(p);
        QTest::qWait(50);
        QVERIFY(MessageBar::history().isEmpty());
        // It is not retried in a loop: one attempt until the next edit.
        const int attempts = _console.filter(QStringLiteral("Failed to generate the selected pages")).size();
        QTest::qWait(100);
        QCOMPARE(_console.filter(QStringLiteral("Failed to generate the selected pages")).size(), attempts);
    }

    void closingDeletesTheDocument() {
        PrintPreviewMultiplePage* p = open(_twenty, 1);
        QTRY_VERIFY(ready(p));
        for (const char* t : {"2", "3", "4"}) {
            type(field(p, "toField"), QString::fromLatin1(t));
            QTRY_VERIFY(ready(p));
        }
        QCOMPARE(selectedFiles(_docs).size(), 1);
        QTest::mouseClick(p->findChild<QToolButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QCOMPARE(_stack->count(), 1);
        QTRY_VERIFY(selectedFiles(_docs).isEmpty());
    }

    void closingWhileMakingLeavesNothing() {
        PrintPreviewMultiplePage* p = openNow(_twenty, 1);
        QCoreApplication::processEvents(); // the first document is requested
        QVERIFY(p->state().isGeneratingPreview);
        QPointer<PrintPreviewMultiplePage> guard(p);
        _stack->pop();
        // Only the deletion runs: the document's completion waits in the queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        QTest::qWait(300);
        QTRY_VERIFY(selectedFiles(_docs).isEmpty());
    }

private:
    void installFakePrintServiceWithNone() { _printService = printtest::installFakePrintService({}); }
};

QTEST_MAIN(PrintMultipleScreenTest)
#include "test_print_multiple_screen.moc"
