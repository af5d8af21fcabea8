// Which bookmark is active for the page shown, and where its row sits among the
// visible rows of a partly expanded tree.
#include "core/models/bookmarks.h"
#include "support/bookmark_tree_text.h"

#include <QtTest>

using namespace vl;
using namespace vl::test;

// Trees are written as text: Title=page, - for no page, braces around children. bookmarksFromText
// turns the text into real BookmarkNode lists.
class TestBookmarksNavigation : public QObject {
    Q_OBJECT

private slots:
    void activeBookmark_data() {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path"); // titles from the top level down to the active node; "" = none

        // With A=1,B=5,C=9, the active bookmark is the last one whose page is at or before the
        // shown page: page 7 gives B, page 9 gives C, and page 40 still gives C.
        const QString spread = QStringLiteral("A=1,B=5,C=9");
        QTest::newRow("between two bookmarks") << spread << 7 << "B";
        QTest::newRow("exactly on the last") << spread << 9 << "C";
        QTest::newRow("after the first only") << spread << 4 << "A";
        QTest::newRow("past the end") << spread << 40 << "C";
        // No bookmark starts on or before page 1 or 2 here, so nothing is active and the path is
        // empty.
        QTest::newRow("before the first (page 1)") << "A=3,B=6" << 1 << "";
        QTest::newRow("before the first (page 2)") << "A=3,B=6" << 2 << "";
        QTest::newRow("parent and first child on one page") << "P=4{K=4,L=7},Q=9" << 4 << "P/K";
        // Ties go to the node later in document order: A=2,B=2 on page 3 gives B. A child on its
        // parent's page wins too, since it comes after the parent.
        QTest::newRow("two siblings on one page: the second") << "A=2,B=2,C=5" << 3 << "B";
        QTest::newRow("later sibling beats an earlier deeper one") << "A=2{X=3},B=3" << 3 << "B";
        // A=3 and X=3 both qualify on page 4; X comes later in document order, so the path goes
        // down through B to X.
        QTest::newRow("deeper one after an equal sibling") << "A=3,B=2{X=3}" << 4 << "B/X";
        // A page-0 bookmark is chosen only when no bookmark with a real page qualifies; with A=1
        // present, page 2 gives A.
        QTest::newRow("page 0 when nothing else qualifies") << "Lost=0,A=5" << 2 << "Lost";
        QTest::newRow("page 0 loses to a real page") << "Lost=0,A=1" << 2 << "A";
        QTest::newRow("no page is never active") << "A=-,B=-{C=-}" << 3 << "";
        // A parent without a page is never active itself, but the search still looks inside it and
        // returns the path through it.
        QTest::newRow("parent without page, child active") << "Part=-{One=1,Two=6}" << 7 << "Part/Two";
        QTest::newRow("searches inside a non-active parent") << "A=1{B=2{C=3}},D=9" << 5 << "A/B/C";
        QTest::newRow("empty tree") << "" << 3 << "";
    }
    void activeBookmark() {
        QFETCH(QString, tree);
        QFETCH(int, page);
        QFETCH(QString, path);
        const BookmarkList nodes = bookmarksFromText(tree);
        QStringList titles;
        // The path runs from the top-level ancestor down to the active node, so joining the titles
        // gives the compared string.
        for (const BookmarkNode* n : findActiveBookmarkPath(nodes, page)) titles.append(n->title);
        QCOMPARE(titles.join(u'/'), path);
    }

    // Identity, not content: of two equal-looking siblings the second is the active one.
    void activeBookmarkIsTheNodeNotItsContent() {
        const BookmarkList nodes = bookmarksFromText(QStringLiteral("Same=2,Same=2"));
        const BookmarkPath path = findActiveBookmarkPath(nodes, 2);
        QCOMPARE(path.size(), 1);
        QCOMPARE(path.last(), nodes[1].get());
    }

    // The index counts visible rows in display order. A node's children count only when it and all
    // its ancestors are expanded. A node that is hidden or absent gives -1.
    void rowIndex_data() {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("index");

        const QString flat = QStringLiteral("R0=1,R1=2,R2=3,R3=4,R4=5,R5=6,R6=7,R7=8,R8=9,R9=10,R10=11");
        QTest::newRow("first row") << flat << QStringList{} << "R0" << 0;
        QTest::newRow("tenth visible row") << flat << QStringList{} << "R9" << 9;
        const QString nested = QStringLiteral("A=1{A1=1,A2=2{A21=2}},B=3{B1=3},C=4");
        QTest::newRow("all collapsed: top level only") << nested << QStringList{} << "C" << 2;
        QTest::newRow("inside a collapsed branch") << nested << QStringList{} << "A1" << -1;
        QTest::newRow("child of an expanded node") << nested << QStringList{"A"} << "A2" << 2;
        QTest::newRow("after an expanded branch") << nested << QStringList{"A"} << "B" << 3;
        // Trace with A and A2 open: A is row 0, A1 row 1, A2 row 2, A21 row 3, B row 4, C row 5.
        QTest::newRow("after two expanded levels") << nested << QStringList{"A", "A2"} << "C" << 5;
        QTest::newRow("grandchild") << nested << QStringList{"A", "A2", "B"} << "B1" << 5;
        // A2 is marked expanded, but its parent A is collapsed, so A21 stays hidden and B stays at
        // row 1.
        QTest::newRow("expanded child under collapsed parent stays hidden") << nested << QStringList{"A2"} << "A21"
                                                                           << -1;
        QTest::newRow("hidden expanded branch adds no rows") << nested << QStringList{"A2"} << "B" << 1;
        // Marking a leaf expanded adds no rows, so C stays at row 2.
        QTest::newRow("expanded leaf adds no rows") << nested << QStringList{"C", "A1"} << "C" << 2;
        QTest::newRow("not in the tree") << nested << QStringList{"A"} << "Z" << -1;
    }
    void rowIndex() {
        QFETCH(QString, tree);
        QFETCH(QStringList, expanded);
        QFETCH(QString, target);
        QFETCH(int, index);
        const BookmarkList nodes = bookmarksFromText(tree);
        ExpandedNodes state;
        // Titles are unique in these trees, so a lookup by title picks the node that the expanded
        // state is keyed on.
        for (const QString& title : expanded) state.insert(findBookmarkByTitle(nodes, title), true);
        // An entry set back to false counts as collapsed, like an absent one.
        if (!expanded.contains(QStringLiteral("B"))) state.insert(findBookmarkByTitle(nodes, QStringLiteral("B")), false);
        const BookmarkNode* node = findBookmarkByTitle(nodes, target);
        QCOMPARE(findBookmarkIndexInTree(nodes, node, state), index);
    }

    void visibleRowCount_data() {
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<int>("count");
        QTest::newRow("collapsed") << QStringList{} << 3;
        QTest::newRow("one branch") << QStringList{"A"} << 5;
        QTest::newRow("everything") << QStringList{"A", "A2", "B"} << 7;
    }
    void visibleRowCount() {
        QFETCH(QStringList, expanded);
        QFETCH(int, count);
        // Collapsed, A, B and C make 3 rows. Opening A adds A1 and A2 for 5. Also opening A2 and B
        // adds A21 and B1 for 7.
        const BookmarkList nodes = bookmarksFromText(QStringLiteral("A=1{A1=1,A2=2{A21=2}},B=3{B1=3},C=4"));
        ExpandedNodes state;
        for (const QString& title : expanded) state.insert(findBookmarkByTitle(nodes, title), true);
        // The third argument is a starting count that the result adds to, as the +10 check shows.
        QCOMPARE(countVisibleNodes(nodes, state, 0), count);
        QCOMPARE(countVisibleNodes(nodes, state, 10), count + 10);
    }
};

QTEST_GUILESS_MAIN(TestBookmarksNavigation)
#include "test_bookmarks_navigation.moc"
