// The library screen found, filtered, sorted and driven from the keyboard, as
// a customer meets it: the real screen against the reference server over TLS;
// and its accessibility tree, walked as a screen reader would.

#include "core/common/console.h"
#include "core/common/preferences.h"
#include "core/library/library_cache.h"
#include "core/library/library_scan.h"
#include "core/library/recently_opened.h"
#include "core/services/api_service.h"
#include "core/services/session_store.h"
#include "core/utils/path_utils.h"
#include "support/api_session.h"
#include "support/accessibility_walk.h"
#include "support/reference_server.h"
#include "ui/app/fonts.h"
#include "ui/app/message_bar.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/components/base_button.h"
#include "ui/library/document_card.h"
#include "ui/library/document_grid.h"
#include "ui/library/document_list_page.h"
#include "ui/library/library_toolbar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QCoroTask>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace vl;
using vl::test::ReferenceServer;

namespace {
const QString kUpdated = QStringLiteral("2024-05-01 10:00:00");

QJsonObject entry(const QString& id, const QString& title) {
    return QJsonObject{{"id", id}, {"title", title}, {"updated_at", kUpdated}, {"file", "12.pdf"}};
}

void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
}
} // namespace

class TestLibraryFind : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    ReferenceServer _server;
    QString _folder;
    std::unique_ptr<NavigationStack> _stack;
    MemoryPreferences _prefs;

    DocumentListPage* openLibrary(int bodyWidth = 1000) {
        RouteTable routes;
        registerAppRoutes(routes);
        _stack = std::make_unique<NavigationStack>(routes);
        _stack->resize(bodyWidth + 50, 900);
        _stack->show();
        _stack->activateWindow();
        (void)QTest::qWaitForWindowActive(_stack.get()); // the keyboard goes to the active window
        _stack->pushNamed("/documentList");
        auto* page = qobject_cast<DocumentListPage*>(_stack->currentPage());
        return page;
    }

    // Ids of the documents the grid shows, in order.
    static QStringList shown(DocumentListPage* page) {
        QStringList ids;
        for (int i : page->view()) ids << page->state()._documents.at(i).id;
        return ids;
    }
    static QString countText(DocumentListPage* page) { return page->toolbar()->countText(); }
    static QString currentId(DocumentListPage* page) {
        const int at = page->grid()->currentIndex();
        return at < 0 ? QString() : page->state()._documents.at(page->view()[size_t(at)]).id;
    }
    static void chooseSort(DocumentListPage* page, LibraryQuery::Sort sort) {
        QComboBox* box = page->toolbar()->sortBox();
        box->setCurrentIndex(box->findData(int(sort)));
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CACHE_HOME", _tmp.filePath("cache").toUtf8());
        LibraryCache::setPath(_tmp.filePath("data/library_cache.json"));
        RecentlyOpened::setPath(_tmp.filePath("data/recently_opened.json"));
        Preferences::setInstance(&_prefs);
        loadAppFonts();
        setConsoleSink([](const QString&) {});
        QVERIFY2(test::startForApi(_server), qPrintable(_server.errorText()));
        // As the shop lists them: accents, case, numbers; two with an update, two on this computer.
        _server.writeJson("documents.json",
                          QJsonObject{{"documents", QJsonArray{entry("a1", QStringLiteral("Robe portefeuille été")),
                                                               entry("a2", "Wrap Dress"), entry("a3", "wrap skirt"),
                                                               entry("a4", "Pattern 10"), entry("a5", "Pattern 9"),
                                                               entry("a6", QStringLiteral("ÉTÉ Top")),
                                                               entry("a7", "Women\\'s Blouse"), entry("a8", "Coat")}}});
        _server.reload();
    }

    void init() {
        _server.reset();
        const auto session = _server.signIn("device-1");
        QCOMPARE(session.status, 200);
        QCoro::waitFor(SessionStore::instance()->setString("token", session.accessToken));
        _folder = _tmp.filePath(QString("docs-") + QTest::currentTestFunction() + "-" +
                                QString::fromLatin1(QTest::currentDataTag()));
        setAppDocumentsDirectory(_folder);
        getAppDocumentsDirectory();
        touch(_folder + "/" + _expectedFileName("a2", kUpdated));
        touch(_folder + "/" + _expectedFileName("a5", kUpdated));
        touch(_folder + "/a1-aaaaaaaa.pdf");
        touch(_folder + "/a7-bbbbbbbb.pdf");
        _prefs = MemoryPreferences();
        QFile::remove(RecentlyOpened::path());
        MessageBar::clearHistory();
    }
    void cleanup() {
        _stack.reset();
        QTest::qWait(20);
    }

    // Typing in the search field, the filters and the orders, as the grid and the count show them.
    void searchFilterAndSort_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("show");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("count");
        const int all = int(LibraryQuery::Show::All), local = int(LibraryQuery::Show::OnThisComputer),
                  updates = int(LibraryQuery::Show::UpdatesAvailable);
        const int title = int(LibraryQuery::Sort::Title), listed = int(LibraryQuery::Sort::Listed),
                  updatesFirst = int(LibraryQuery::Sort::UpdatesFirst);
        QTest::newRow("everything, title A-Z") << "" << all << title
                                               << QStringList{"a8", "a6", "a5", "a4", "a1", "a7", "a2", "a3"}
                                               << "8 patterns";
        QTest::newRow("as the shop lists them") << "" << all << listed
                                                << QStringList{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}
                                                << "8 patterns";
        QTest::newRow("accent-free search") << "ete" << all << title << QStringList{"a6", "a1"} << "2 of 8";
        QTest::newRow("capitals") << "WRAP" << all << title << QStringList{"a2", "a3"} << "2 of 8";
        QTest::newRow("two words") << "skirt wrap" << all << title << QStringList{"a3"} << "1 of 8";
        QTest::newRow("on this computer") << "" << local << title << QStringList{"a5", "a1", "a7", "a2"} << "4 of 8";
        QTest::newRow("updates available") << "" << updates << title << QStringList{"a1", "a7"} << "2 of 8";
        QTest::newRow("updates first") << "" << all << updatesFirst
                                       << QStringList{"a1", "a7", "a8", "a6", "a5", "a4", "a2", "a3"} << "8 patterns";
        QTest::newRow("search within a filter") << "wrap" << local << listed << QStringList{"a2"} << "1 of 8";
    }
    void searchFilterAndSort() {
        QFETCH(QString, typed);
        QFETCH(int, show);
        QFETCH(int, sort);
        QFETCH(QStringList, ids);
        QFETCH(QString, count);
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QCOMPARE(countText(page), QString("8 patterns"));
        QTest::keyClicks(page->toolbar()->searchField(), typed);
        page->toolbar()->showButton(LibraryQuery::Show(show))->click();
        chooseSort(page, LibraryQuery::Sort(sort));
        QTRY_COMPARE(shown(page), ids);
        QTRY_COMPARE(countText(page), count);
        QVERIFY(page->toolbar()->findChild<QLabel*>("libraryCount")->isVisible());
        // The cards in view are the documents shown, in that order.
        const QList<DocumentCard*> cards = page->grid()->visibleCards();
        QCOMPARE(cards.size(), ids.size());
        for (int i = 0; i < cards.size(); ++i) QCOMPARE(cards[i]->model().id, ids[i]);
    }

    // Nothing found: the message and the way back; Esc in the field clears it.
    void noMatchAndEscape() {
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QLineEdit* search = page->toolbar()->searchField();
        QTest::keyClicks(search, "zzz");
        QTRY_VERIFY(page->showsNoMatch());
        QCOMPARE(countText(page), QString("0 of 8"));
        QVERIFY(page->findChild<QLabel*>("noMatchText")->isVisible());
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());
        QTRY_COMPARE(countText(page), QString("8 patterns"));
        QVERIFY(!page->showsNoMatch());

        page->toolbar()->showButton(LibraryQuery::Show::UpdatesAvailable)->click();
        QTest::keyClicks(search, "wrap");
        QTRY_VERIFY(page->showsNoMatch());
        QTest::mouseClick(page->findChild<QPushButton*>("showAllButton"), Qt::LeftButton);
        QTRY_COMPARE(countText(page), QString("8 patterns"));
        QVERIFY(page->toolbar()->showButton(LibraryQuery::Show::All)->isChecked());
        QCOMPARE(search->text(), QString());
    }

    // The sort and filter chosen come back with the next library screen (the
    // search text does not); they apply from its first list on.
    void choicesRemembered() {
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        chooseSort(page, LibraryQuery::Sort::Listed);
        page->toolbar()->showButton(LibraryQuery::Show::OnThisComputer)->click();
        QTest::keyClicks(page->toolbar()->searchField(), "wrap");
        QTRY_COMPARE(shown(page), QStringList{"a2"});
        QCOMPARE(_prefs.value("library_sort").toString(), QString("listed"));
        QCOMPARE(_prefs.value("library_filter").toString(), QString("local"));
        const int writes = _prefs.writes();
        QTest::keyClicks(page->toolbar()->searchField(), "x");
        QCOMPARE(_prefs.writes(), writes); // a keystroke writes nothing

        page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QCOMPARE(page->toolbar()->query().sort, LibraryQuery::Sort::Listed);
        QCOMPARE(page->toolbar()->query().show, LibraryQuery::Show::OnThisComputer);
        QCOMPARE(page->toolbar()->searchField()->text(), QString());
        QCOMPARE(shown(page), (QStringList{"a1", "a2", "a5", "a7"}));
        QCOMPARE(countText(page), QString("4 of 8"));
    }

    // Ctrl+F reaches the search from anywhere on the screen; Down goes on to
    // the cards; Tab follows the screen from the search to the grid.
    void findShortcutAndTabOrder() {
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QLineEdit* search = page->toolbar()->searchField();
        search->setText("wrap");
        QTRY_COMPARE(countText(page), QString("2 of 8"));
        page->grid()->setFocus();
        QTest::keyClick(page->grid(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasFocus());
        QCOMPARE(search->selectedText(), QString("wrap"));
        QTest::keyClick(search, Qt::Key_Down);
        QTRY_VERIFY(page->grid()->hasFocus());

        // The filters are one stop (the chosen one), as a group of radio buttons.
        search->setFocus();
        QStringList visited;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"libraryShow_all", "librarySort", "documentGrid"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("librarySort"));
        // Within the filters the arrows choose.
        page->toolbar()->showButton(LibraryQuery::Show::All)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QAbstractButton* local = page->toolbar()->showButton(LibraryQuery::Show::OnThisComputer);
        QVERIFY(local->hasFocus());
        QVERIFY(local->isChecked());
        QTRY_COMPARE(countText(page), QString("1 of 8"));
    }

    // A narrow screen: the filters and the count take a second line, the grid
    // keeps the width (the toolbar never holds it up), Tab follows the new order.
    void narrowScreenTwoLines() {
        DocumentListPage* page = openLibrary(700);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        LibraryToolbar* bar = page->toolbar();
        QTRY_VERIFY(bar->isTwoLines());
        QCOMPARE(page->grid()->width(), 700);
        QAbstractButton* all = bar->showButton(LibraryQuery::Show::All);
        QTRY_VERIFY(all->mapTo(bar, QPoint()).y() > bar->searchField()->mapTo(bar, QPoint()).y() + 10);
        bar->searchField()->setFocus();
        QStringList visited;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"librarySort", "libraryShow_all", "documentGrid"}));
        _stack->resize(1250, 900);
        QTRY_VERIFY(!bar->isTwoLines());
    }

    // Arrows move between the cards (4 columns), the current card shows a focus
    // frame, Enter opens a document on this computer and downloads another.
    void keyboardMovesAndActs() {
        DocumentListPage* page = openLibrary(1000);
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        DocumentGrid* grid = page->grid();
        QCOMPARE(grid->columns(), 4);
        grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid->hasFocus());
        // View: a8 a6 a5 a4 / a1 a7 a2 a3
        const QList<std::pair<Qt::Key, QString>> moves{{Qt::Key_Right, "a6"}, {Qt::Key_Down, "a7"},
                                                       {Qt::Key_Left, "a1"},  {Qt::Key_Up, "a8"},
                                                       {Qt::Key_Up, "a8"},    {Qt::Key_End, "a3"},
                                                       {Qt::Key_Down, "a3"},  {Qt::Key_Right, "a3"},
                                                       {Qt::Key_Home, "a8"},  {Qt::Key_Right, "a6"},
                                                       {Qt::Key_Right, "a5"}};
        for (const auto& [key, id] : moves) {
            QTest::keyClick(grid, key);
            QCOMPARE(currentId(page), id);
            for (DocumentCard* card : grid->visibleCards())
                QCOMPARE(card->hasFocusFrame(), card->model().id == id);
        }
        // Leaving the grid hides the frame; coming back shows it on the same card.
        page->toolbar()->searchField()->setFocus();
        QTRY_VERIFY(!page->cardFor("a5")->hasFocusFrame());
        grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(page->cardFor("a5")->hasFocusFrame());

        // a5 is on this computer: Enter opens it, and it is recorded as opened.
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(_stack->routeNames(), (QStringList{"/documentList", "/pdf"}));
        QVERIFY(page->openedAt().contains("a5"));
        QTRY_VERIFY(RecentlyOpened::load(RecentlyOpened::path()).contains("a5"));
        _stack->pop();
        QTRY_COMPARE(_stack->routeNames(), QStringList{"/documentList"});

        // a4 is not: Enter downloads it.
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(currentId(page), QString("a4"));
        QTest::keyClick(grid, Qt::Key_Enter);
        QTRY_VERIFY(QFileInfo::exists(_folder + "/" + _expectedFileName("a4", kUpdated)));
        QTRY_COMPARE(page->cardFor("a4")->actionButton()->label(), QString("Open"));
        QCOMPARE(currentId(page), QString("a4"));
    }

    // Opened documents come first under "Recently opened", the latest first;
    // an update downloaded leaves "Updates available".
    void recentlyOpenedAndUpdates() {
        QVERIFY(RecentlyOpened::save(RecentlyOpened::path(), {{"a2", 1000}, {"a7", 2000}}));
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        chooseSort(page, LibraryQuery::Sort::RecentlyOpened);
        QTRY_COMPARE(shown(page), (QStringList{"a7", "a2", "a8", "a6", "a5", "a4", "a1", "a3"}));
        page->_openDocument(page->state()._documents.at(page->view()[2])); // a8
        _stack->pop();
        QTRY_COMPARE(shown(page).mid(0, 3), (QStringList{"a8", "a7", "a2"}));

        page->toolbar()->showButton(LibraryQuery::Show::UpdatesAvailable)->click();
        QTRY_COMPARE(shown(page), (QStringList{"a7", "a1"}));
        page->grid()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(currentId(page), QString("a7"));
        QTest::keyClick(page->grid(), Qt::Key_Space);
        QTRY_COMPARE(shown(page), QStringList{"a1"});
        QCOMPARE(countText(page), QString("1 of 8"));
    }

    // Every control of the library screen has a name a screen reader can say;
    // the cards are list items named by title and state; the grid's focused
    // child is the current card.
    void accessibilityTree() {
        DocumentListPage* page = openLibrary();
        QTRY_COMPARE(page->bodyState(), QString("grid"));
        QTest::keyClicks(page->toolbar()->searchField(), "w"); // the field's clear button shows
        QTRY_COMPARE(countText(page), QString("3 of 8"));
        QCOMPARE(vl::test::unnamedInteractiveElements(page), QStringList());

        QStringList cards;
        for (const auto& e : vl::test::accessibleElements(page))
            if (e.role == QAccessible::ListItem) cards << e.name;
        cards.sort(); // the tree lists the card widgets as made, not as placed
        QCOMPARE(cards, (QStringList{"Women's Blouse, update available", "Wrap Dress, on this computer",
                                     "wrap skirt, not downloaded"}));

        page->grid()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->grid(), Qt::Key_Right);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(page->grid());
        QCOMPARE(grid->role(), QAccessible::List);
        QCOMPARE(grid->text(QAccessible::Name), QString("Patterns"));
        QAccessibleInterface* focused = grid->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), QString("Wrap Dress, on this computer"));
        QVERIFY(focused->state().focused);

        // Nothing found: the screen's other controls.
        QTest::keyClicks(page->toolbar()->searchField(), "zzz");
        QTRY_VERIFY(page->showsNoMatch());
        QCOMPARE(vl::test::unnamedInteractiveElements(page), QStringList());
    }

    // The walker itself: a control without a name is reported with its path;
    // a hidden one or a named one is not.
    void walkerReportsUnnamedControls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("unnamed icon button") << "" << false << QStringList{"Button at box/iconOnly"};
        QTest::newRow("named") << "Print" << false << QStringList{};
        QTest::newRow("unnamed but hidden") << "" << true << QStringList{};
    }
    void walkerReportsUnnamedControls() {
        QFETCH(QString, name);
        QFETCH(bool, hidden);
        QFETCH(QStringList, reported);
        QWidget box;
        box.setObjectName("box");
        auto* label = new QLabel("Just text", &box);
        label->move(0, 0);
        auto* button = new QPushButton(&box);
        button->setObjectName("iconOnly");
        button->setIcon(QIcon(QPixmap(16, 16)));
        button->setAccessibleName(name);
        button->move(0, 30);
        button->setHidden(hidden);
        box.show();
        QCOMPARE(vl::test::unnamedInteractiveElements(&box), reported);
    }
};

QTEST_MAIN(TestLibraryFind)
#include "test_library_find.moc"
