// Building the bookmark tree from real PDF outlines: every destination form,
// unusable destinations, damaged (looping, absurdly deep) outlines, and a
// LaTeX-made manual checked against another reader.
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/models/bookmarks.h"
#include "support/bookmark_tree_text.h"
#include "support/test_pdf_builder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <qpdf/QPDFWriter.hh>

#include <functional>

using namespace vl;
using namespace vl::test;

namespace {

// One row of destinations(): build edits the outline of a fresh five-page document, and the parsed
// result must print exactly as tree, with exactly the lines in log.
struct OutlineCase {
    const char* name;
    std::function<void(TestPdfBuilder&)> build; // on a 5-page document
    QString tree;                               // expected, in bookmark_tree_text form
    QStringList log;                            // expected diagnostic lines, in order
    // Passed on to TestPdfBuilder::write, so that the written file lays its name tree out in kids
    // for the row that needs this.
    bool splitNameTree = false;
};

// The diagnostic expected for an item whose destination cannot be resolved. Whole lines are
// compared, so the wording must match exactly.
QString invalid(const QString& title) { return QStringLiteral("Destination or Named destination invalid for: ") + title; }

// Wraps a destination as << /D dest >>, the dictionary form a named destination may take instead
// of a bare array.
QPDFObjectHandle wrapD(QPDFObjectHandle dest) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/D", dest);
    return dict;
}

// Builds a GoTo action whose /D is either an explicit destination array or a name string, as the
// callers pass.
QPDFObjectHandle goTo(QPDFObjectHandle d) {
    QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /GoTo >>");
    action.replaceKey("/D", d);
    return action;
}

// A function-local static, so the _data slot and the test body index the same list. Builder page
// indices are zero-based while the expected trees are one-based: itemToPage("A", 0) prints as A=1.
const QList<OutlineCase>& outlineCases() {
    static const QList<OutlineCase> cases = {
        {"explicit destination", [](TestPdfBuilder& b) { b.setOutline({b.itemToPage("A", 0), b.itemToPage("B", 3)}); },
         "A=1,B=4", {}},
        {"name tree, array",
         [](TestPdfBuilder& b) {
             auto it = b.item("N");
             it.replaceKey("/Dest", QPDFObjectHandle::newString("sec.2"));
             // The outline item holds only the string key; the page must be found through the
             // document's name tree.
             b.addTreeDest("sec.2", b.explicitDest(1));
             b.setOutline({it});
         },
         "N=2", {}},
        {"name tree, << /D [...] >>",
         [](TestPdfBuilder& b) {
             auto it = b.item("N");
             it.replaceKey("/Dest", QPDFObjectHandle::newString("chapter.3"));
             b.addTreeDest("chapter.3", b.pdf().makeIndirectObject(wrapD(b.explicitDest(2))));
             b.setOutline({it});
         },
         "N=3", {}},
        {"name tree split into kids",
         [](TestPdfBuilder& b) {
             QList<QPDFObjectHandle> items;
             for (int i = 0; i < 5; ++i) {
                 const QString key = QStringLiteral("d%1").arg(i);
                 // Key d0 points to the last page and d4 to the first, so a lookup that ignored
                 // the key, or read the split tree in the wrong order, would show wrong pages.
                 b.addTreeDest(key, b.explicitDest(4 - i));
                 auto it = b.item(key);
                 it.replaceKey("/Dest", QPDFObjectHandle::newString(key.toStdString()));
                 items.append(it);
             }
             b.setOutline(items);
         },
         "d0=5,d1=4,d2=3,d3=2,d4=1", {}, true},
        {"catalog /Dests, array",
         [](TestPdfBuilder& b) {
             auto it = b.item("C");
             // A name object, not a string, is looked up in the catalog's /Dests dictionary rather
             // than the name tree.
             it.replaceKey("/Dest", QPDFObjectHandle::newName("/Intro"));
             b.addCatalogDest("Intro", b.explicitDest(4));
             b.setOutline({it});
         },
         "C=5", {}},
        {"catalog /Dests, << /D [...] >>",
         [](TestPdfBuilder& b) {
             auto it = b.item("C");
             it.replaceKey("/Dest", QPDFObjectHandle::newName("/Intro"));
             b.addCatalogDest("Intro", wrapD(b.explicitDest(1)));
             b.setOutline({it});
         },
         "C=2", {}},
        {"GoTo action, explicit",
         [](TestPdfBuilder& b) {
             auto it = b.item("G");
             it.replaceKey("/A", goTo(b.explicitDest(2)));
             b.setOutline({it});
         },
         "G=3", {}},
        {"GoTo action, named",
         [](TestPdfBuilder& b) {
             auto it = b.item("G");
             it.replaceKey("/A", goTo(QPDFObjectHandle::newString("target")));
             b.addTreeDest("target", b.explicitDest(3));
             b.setOutline({it});
         },
         "G=4", {}},
        {"explicit wins over the action",
         [](TestPdfBuilder& b) {
             auto it = b.itemToPage("E", 1);
             // The item has both a /Dest to index 1 and a GoTo to index 4; the expected E=2 shows
             // that /Dest is the one taken.
             it.replaceKey("/A", goTo(b.explicitDest(4)));
             b.setOutline({it});
         },
         "E=2", {}},
        {"page not in the document gives 0",
         [](TestPdfBuilder& b) {
             // A page object that is never placed in the page tree. Its destination resolves to
             // page 0 with no log line, and the next sibling still resolves normally.
             auto stray = b.pdf().makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 10 10] >>"));
             auto it = b.item("Stray");
             it.replaceKey("/Dest", b.explicitDest(stray));
             b.setOutline({it, b.itemToPage("After", 0)});
         },
         "Stray=0,After=1", {}},
        {"no destination: none, silent", [](TestPdfBuilder& b) { b.setOutline({b.item("Plain"), b.itemToPage("X", 1)}); },
         "Plain=-,X=2", {}},
        {"link to the web: none, silent",
         [](TestPdfBuilder& b) {
             auto it = b.item("Web");
             // A URI action has no destination, so the item gets no page and logs nothing.
             it.replaceKey("/A", QPDFObjectHandle::parse("<< /S /URI /URI (https://example.com/) >>"));
             b.setOutline({it});
         },
         "Web=-", {}},
        {"unresolvable name",
         [](TestPdfBuilder& b) {
             auto it = b.item("Ghost");
             it.replaceKey("/Dest", QPDFObjectHandle::newString("nowhere"));
             // A name tree exists but lacks this key. That logs one invalid line, and the
             // following item still resolves.
             b.addTreeDest("elsewhere", b.explicitDest(0));
             b.setOutline({it, b.itemToPage("Next", 2)});
         },
         "Ghost=-,Next=3", {invalid("Ghost")}},
        {"name with no tree at all",
         [](TestPdfBuilder& b) {
             auto it = b.item("Ghost");
             it.replaceKey("/Dest", QPDFObjectHandle::newName("/Missing"));
             b.setOutline({it});
         },
         "Ghost=-", {invalid("Ghost")}},
        {"page number instead of a page",
         [](TestPdfBuilder& b) {
             auto it = b.item("Num");
             // An integer stands where a page object belongs; it is reported invalid rather than
             // read as a page number.
             it.replaceKey("/Dest", QPDFObjectHandle::parse("[3 /Fit]"));
             b.setOutline({it});
         },
         "Num=-", {invalid("Num")}},
        {"empty destination array",
         [](TestPdfBuilder& b) {
             auto it = b.item("Empty");
             it.replaceKey("/Dest", QPDFObjectHandle::newArray());
             b.setOutline({it});
         },
         "Empty=-", {invalid("Empty")}},
        {"failure keeps parsing children and siblings",
         [](TestPdfBuilder& b) {
             auto bad = b.item("Bad");
             bad.replaceKey("/Dest", QPDFObjectHandle::newString("nope"));
             // The unresolved parent keeps its child, and its next sibling is still read.
             b.setChildren(bad, {b.itemToPage("Kid", 4)});
             b.setOutline({bad, b.itemToPage("Sib", 0)});
         },
         "Bad=-{Kid=5},Sib=1", {invalid("Bad")}},
        {"no title",
         [](TestPdfBuilder& b) {
             auto it = b.itemToPage("x", 1);
             // Without /Title the node's title is empty, which prints as =2.
             it.removeKey("/Title");
             b.setOutline({it});
         },
         "=2", {}},
        {"non-ASCII title", [](TestPdfBuilder& b) { b.setOutline({b.itemToPage(QStringLiteral("Größentabelle – Ärmel"), 0)}); },
         QStringLiteral("Größentabelle – Ärmel=1"), {}},
        {"nested levels in order",
         [](TestPdfBuilder& b) {
             auto a = b.itemToPage("A", 0), a1 = b.itemToPage("A1", 1), a2 = b.itemToPage("A2", 2);
             auto a21 = b.itemToPage("A21", 2), bb = b.itemToPage("B", 4);
             b.setChildren(a2, {a21});
             b.setChildren(a, {a1, a2});
             b.setOutline({a, bb});
         },
         "A=1{A1=2,A2=3{A21=3}},B=5", {}},
        {"outline without items", [](TestPdfBuilder& b) { b.setOutline({}); b.pdf().getRoot().replaceKey("/Outlines", b.outlines()); },
         "", {}},
    };
    return cases;
}

// Captures console lines for one scope.
class ConsoleCapture {
public:
    // Keeps the previous sink so the destructor can put it back, even when a failing QCOMPARE
    // returns from the slot early.
    ConsoleCapture() {
        _previous = setConsoleSink([this](const QString& line) { lines.append(line); });
    }
    ~ConsoleCapture() { setConsoleSink(_previous); }
    QStringList lines;

private:
    ConsoleSink _previous;
};

} // namespace

class TestBookmarksOutline : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole test object; each slot writes into it under its own file
    // names.
    QTemporaryDir _dir;

    QString path(const QString& name) const { return _dir.filePath(name); }

    // Parses a written file, as the viewer does.
    BookmarkExtraction extract(TestPdfBuilder& b, const QString& name, bool split = false) {
        // Writing to disk and reading back makes the parse go through the same path as opening a
        // real file.
        return extractBookmarks(b.write(path(name), split));
    }

private slots:
    void destinations_data() {
        QTest::addColumn<int>("caseIndex");
        // Row names come from the case names, so a failure names its case.
        for (int i = 0; i < outlineCases().size(); ++i) QTest::newRow(outlineCases()[i].name) << i;
    }
    void destinations() {
        QFETCH(int, caseIndex);
        const OutlineCase& c = outlineCases()[caseIndex];
        TestPdfBuilder b(5);
        c.build(b);
        const BookmarkExtraction result = extract(b, QStringLiteral("case%1.pdf").arg(caseIndex), c.splitNameTree);
        // A document handle must come back even when items fail, and the diagnostics must be
        // gathered in the result.
        QVERIFY(result.document);
        QCOMPARE(bookmarksToText(result.bookmarks), c.tree);
        QCOMPARE(result.logLines, c.log);
    }

    // The point a destination names, in the page's shown points (top-left
    // origin, y down): open axes are the page's middle, a turned page turns it,
    // a whole-page destination names none.
    void destinationPoints_data() {
        QTest::addColumn<QString>("dest"); // after the page object
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QPointF>("point"); // (-1, -1): none
        // The page is 612 x 792 points.
        QTest::newRow("XYZ") << "/XYZ 100 700 0" << 0 << QPointF(100, 92);
        // Points go from PDF space (origin bottom-left, y up) on a 612 x 792 page to shown points:
        // XYZ 100 700 gives (100, 792-700=92). An open left becomes the middle, 612/2=306.
        QTest::newRow("XYZ, left open") << "/XYZ null 700 null" << 0 << QPointF(306, 92);
        QTest::newRow("FitH") << "/FitH 500" << 0 << QPointF(306, 292);
        // FitV names only x, so y is the middle, 792/2=396. FitR names its rectangle's centre:
        // x=(100+300)/2=200 and y=792-(100+200)/2=642.
        QTest::newRow("FitV") << "/FitV 50" << 0 << QPointF(50, 396);
        QTest::newRow("FitR") << "/FitR 100 100 300 200" << 0 << QPointF(200, 642);
        // On a page turned 90 degrees the shown page is 792 wide, and the PDF point (100, 700) is
        // shown at (700, 100).
        QTest::newRow("XYZ on a page turned 90") << "/XYZ 100 700 0" << 90 << QPointF(700, 100);
        // x -50 is held to 0, and y 2000 lies above the top edge, which is shown as y 0.
        QTest::newRow("off the page, held to its edge") << "/XYZ -50 2000 0" << 0 << QPointF(0, 0);
        QTest::newRow("Fit") << "/Fit" << 0 << QPointF(-1, -1);
        QTest::newRow("XYZ all open") << "/XYZ null null null" << 0 << QPointF(-1, -1);
    }
    void destinationPoints() {
        QFETCH(QString, dest);
        QFETCH(int, rotate);
        QFETCH(QPointF, point);
        TestPdfBuilder b(2);
        if (rotate) b.setRotation(1, rotate);
        // The destination is parsed without its page, and the second page object is inserted at
        // the front, because a page object cannot be written into the parsed text.
        QPDFObjectHandle d = QPDFObjectHandle::parse("[" + dest.toStdString() + "]");
        d.insertItem(0, b.pdf().getAllPages()[1]);
        auto it = b.item("P");
        it.replaceKey("/Dest", d);
        b.setOutline({it});
        const BookmarkExtraction result = extract(b, QStringLiteral("point.pdf"));
        QCOMPARE(result.bookmarks.size(), 1);
        // Page numbers are one-based: the second page prints as 2.
        QCOMPARE(result.bookmarks[0]->page, std::optional<int>(2));
        const std::optional<QPointF> seen = result.bookmarks[0]->point;
        if (point.x() < 0) {
            QVERIFY(!seen);
            return;
        }
        QVERIFY(seen);
        // Compared by distance with a tiny tolerance, since the conversion is done in floating
        // point.
        QVERIFY2(QLineF(*seen, point).length() < 1e-6,
                 qPrintable(QStringLiteral("at %1,%2").arg(seen->x()).arg(seen->y())));
    }

    // Without a log list the lines go to the console, in order.
    void diagnosticsGoToTheConsole() {
        TestPdfBuilder b(2);
        auto x = b.item("X"), y = b.item("Y");
        x.replaceKey("/Dest", QPDFObjectHandle::newString("a"));
        y.replaceKey("/Dest", QPDFObjectHandle::newString("b"));
        b.setOutline({x, y});
        ConsoleCapture console;
        // parseBookmarks works on the in-memory document and is given no log list, so its
        // diagnostics reach the console sink installed just above.
        const BookmarkList nodes = parseBookmarks(b.pdf());
        QCOMPARE(bookmarksToText(nodes), QStringLiteral("X=-,Y=-"));
        QCOMPARE(console.lines, QStringList({invalid("X"), invalid("Y")}));
    }

    void documentWithoutOutline() {
        TestPdfBuilder b(3);
        const BookmarkExtraction result = extract(b, QStringLiteral("plain.pdf"));
        QVERIFY(result.document);
        QVERIFY(result.bookmarks.isEmpty());
        QCOMPARE(result.document->getAllPages().size(), size_t(3));
    }

    void unreadableFiles_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty = file absent
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QByteArray() << "Exception: Cannot read the document file";
        QTest::newRow("not a PDF") << QByteArray("hello, this is text\n") << "Exception: The file is not a readable PDF";
        QTest::newRow("empty file") << QByteArray("\0", 0) << "Exception: The file is not a readable PDF";
    }
    void unreadableFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = path(QStringLiteral("bad-%1.pdf").arg(QTest::currentDataTag()));
        // Only the missing-file row leaves the path unwritten; the empty-file row writes zero
        // bytes, so that file exists.
        if (QByteArray(QTest::currentDataTag()) != "missing file") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        try {
            extractBookmarks(file);
            QFAIL("no failure reported");
        } catch (const AppException& e) {
            // Only the start of the text is fixed; anything after it may vary by case.
            QVERIFY2(e.text().startsWith(message), qPrintable(e.text()));
        }
    }

    // A file cut short (an interrupted copy) still opens through xref recovery.
    void truncatedFileStillOpens() {
        TestPdfBuilder b(4);
        b.setOutline({b.itemToPage("One", 0), b.itemToPage("Four", 3)});
        const QString file = b.write(path(QStringLiteral("full.pdf")));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // Drops everything from the last xref keyword on, removing the cross-reference table and
        // trailer, so the reader has to rebuild them.
        bytes.chop(bytes.size() - bytes.lastIndexOf("xref"));
        const QString cut = path(QStringLiteral("cut.pdf"));
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        QCOMPARE(bookmarksToText(extractBookmarks(cut).bookmarks), QStringLiteral("One=1,Four=4"));
    }

    // Damaged outlines: every kind of loop and a chain far deeper than any real
    // document. Each must end quickly with each item taken at most once.
    void damagedOutlines_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tree");
        QTest::newRow("top-level /Next back to the first") << "next-top" << "A=1,B=2,C=3";
        QTest::newRow("/Next to itself") << "next-self" << "P=1{K=2}";
        QTest::newRow("child /Next back to an earlier sibling") << "next-child" << "P=1{K1=2,K2=3}";
        QTest::newRow("/First back to the parent") << "first-parent" << "P=1{K=2}";
        QTest::newRow("/First back to the top") << "first-top" << "A=1{B=2{C=3}}";
        QTest::newRow("/First to itself") << "first-self" << "A=1";
        // Q's /First points at K, which is already P's child. K must appear once, under P, as
        // P=1{K=3},Q=2 shows.
        QTest::newRow("children shared by two parents") << "shared" << "P=1{K=3},Q=2";
        // An empty expected tree means the shape is not compared; only the time and node bounds,
        // and the checks further down, apply.
        QTest::newRow("doubling per level (2^40 paths)") << "doubling" << "";
        QTest::newRow("10000 levels deep") << "deep" << "";
    }
    void damagedOutlines() {
        QFETCH(QString, kind);
        QFETCH(QString, tree);
        TestPdfBuilder b(5);
        // The number of distinct outline items. Nodes may never exceed it, so no item can be taken
        // twice.
        int items = 0; // outline items in the file
        if (kind == u"next-top") {
            auto a = b.itemToPage("A", 0), bb = b.itemToPage("B", 1), c = b.itemToPage("C", 2);
            b.setOutline({a, bb, c});
            // The loop edge is written after setOutline, on top of the links it made, so the file
            // carries the cycle.
            c.replaceKey("/Next", a);
            items = 3;
        } else if (kind == u"next-self") {
            auto p = b.itemToPage("P", 0), k = b.itemToPage("K", 1);
            b.setChildren(p, {k});
            b.setOutline({p});
            k.replaceKey("/Next", k);
            items = 2;
        } else if (kind == u"next-child") {
            auto p = b.itemToPage("P", 0), k1 = b.itemToPage("K1", 1), k2 = b.itemToPage("K2", 2);
            b.setChildren(p, {k1, k2});
            b.setOutline({p});
            k2.replaceKey("/Next", k1);
            items = 3;
        } else if (kind == u"first-parent") {
            auto p = b.itemToPage("P", 0), k = b.itemToPage("K", 1);
            b.setChildren(p, {k});
            b.setOutline({p});
            k.replaceKey("/First", p);
            items = 2;
        } else if (kind == u"first-top") {
            auto a = b.itemToPage("A", 0), bb = b.itemToPage("B", 1), c = b.itemToPage("C", 2);
            b.setChildren(bb, {c});
            b.setChildren(a, {bb});
            b.setOutline({a});
            c.replaceKey("/First", a);
            items = 3;
        } else if (kind == u"first-self") {
            auto a = b.itemToPage("A", 0);
            b.setOutline({a});
            a.replaceKey("/First", a);
            items = 1;
        } else if (kind == u"shared") {
            auto p = b.itemToPage("P", 0), q = b.itemToPage("Q", 1), k = b.itemToPage("K", 2);
            b.setChildren(p, {k});
            b.setOutline({p, q});
            q.replaceKey("/First", k);
            items = 3;
        } else if (kind == u"doubling") {
            // Two items per level, both with /First on the next level's first item.
            QList<QPDFObjectHandle> level;
            // 40 levels of x and y items. Following every /First without remembering items visited
            // would walk 2^40 paths, while taking each item once gives 40*2=80 nodes, as checked
            // below.
            for (int depth = 0; depth < 40; ++depth) {
                auto x = b.itemToPage(QStringLiteral("x%1").arg(depth), depth % 5);
                auto y = b.itemToPage(QStringLiteral("y%1").arg(depth), depth % 5);
                x.replaceKey("/Next", y);
                if (!level.isEmpty()) {
                    level[0].replaceKey("/First", x);
                    level[1].replaceKey("/First", x);
                }
                // Only the first level is the top of the outline; deeper levels are reached only
                // through a /First.
                if (depth == 0) b.setOutline({x, y});
                level = {x, y};
                items += 2;
            }
        } else if (kind == u"deep") {
            auto top = b.itemToPage("L0", 0);
            b.setOutline({top});
            auto parent = top;
            // A chain of 10000 /First links, far below kMaxBookmarkDepth, so the walk must stop at
            // its limit instead of following every level.
            for (int depth = 1; depth < 10000; ++depth) {
                auto child = b.itemToPage(QStringLiteral("L%1").arg(depth), depth % 5);
                parent.replaceKey("/First", child);
                parent = child;
            }
            items = 10000;
        }

        QElapsedTimer timer;
        timer.start();
        const BookmarkExtraction result = extract(b, QStringLiteral("damaged-%1.pdf").arg(kind));
        const int nodes = countBookmarks(result.bookmarks);
        // 20 seconds is generous; a walk that took items again on the doubling outline would not
        // finish within it.
        QVERIFY2(timer.elapsed() < 20000, "the outline walk did not finish in reasonable time");
        // nodes <= items holds only if no outline item is turned into two nodes.
        QVERIFY2(nodes <= items, qPrintable(QStringLiteral("%1 nodes from %2 items").arg(nodes).arg(items)));
        if (!tree.isEmpty()) QCOMPARE(bookmarksToText(result.bookmarks), tree);

        if (kind == u"deep") {
            // Cut at the depth limit, the part above it intact.
            int depth = 0;
            // Walks down the single-child chain checking the titles L0, L1 and so on in order, so
            // the part kept must be the top of the chain.
            for (BookmarkList level = result.bookmarks; !level.isEmpty(); level = level.first()->children) {
                QCOMPARE(level.size(), 1);
                QCOMPARE(level.first()->title, QStringLiteral("L%1").arg(depth));
                ++depth;
            }
            // Exactly kMaxBookmarkDepth levels survive, L0 through L(kMaxBookmarkDepth-1).
            QCOMPARE(depth, kMaxBookmarkDepth);
        }
        if (kind == u"doubling") QCOMPARE(nodes, 80);
    }

    // A chain at the depth limit is kept whole.
    void depthLimitKeepsRealNesting() {
        TestPdfBuilder b(2);
        auto top = b.itemToPage("L1", 0);
        b.setOutline({top});
        auto parent = top;
        // Builds L1 through L(kMaxBookmarkDepth), exactly the limit, so every level must survive;
        // a result one short would mean the cut comes a level too early.
        for (int depth = 2; depth <= kMaxBookmarkDepth; ++depth) {
            auto child = b.itemToPage(QStringLiteral("L%1").arg(depth), 1);
            b.setChildren(parent, {child});
            parent = child;
        }
        QCOMPARE(countBookmarks(extract(b, QStringLiteral("limit.pdf")).bookmarks), kMaxBookmarkDepth);
    }

    // A LaTeX manual from a Debian documentation package, against the outline
    // that mutool reports (named destinations in the << /D [...] >> form).
    void latexManualMatchesMutool() {
        const QString manual = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
        if (!QFile::exists(manual)) QFAIL("libtasn1-doc is not installed (./run installs it)");
        QProcess mutool;
        mutool.start(QStringLiteral("mutool"), {QStringLiteral("show"), manual, QStringLiteral("outline")});
        QVERIFY2(mutool.waitForFinished(30000) && mutool.exitCode() == 0, "mutool show failed");
        // Lines look like: "|<TAB><TAB>"Title"<TAB>#page=7&zoom=..."
        const QRegularExpression line(QStringLiteral(R"re(^[|+-](\t+)"(.*)"\t#page=(\d+))re"));
        QStringList expected;
        // Empty lines are skipped, and every other line must match, so a change in mutool's format
        // fails loudly rather than shrinking the expected list.
        for (const QString& l : QString::fromUtf8(mutool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = line.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            expected.append(QStringLiteral("%1 %2 %3").arg(m.captured(1).size()).arg(m.captured(2), m.captured(3)));
        }
        QVERIFY(expected.size() > 10);

        const BookmarkExtraction result = extractBookmarks(manual);
        QStringList actual;
        std::function<void(const BookmarkList&, int)> flatten = [&](const BookmarkList& nodes, int depth) {
            for (const BookmarkNodePtr& n : nodes) {
                // A node without a page prints -1, which never matches a page number from mutool,
                // so such a node fails the comparison.
                actual.append(QStringLiteral("%1 %2 %3").arg(depth).arg(n->title).arg(n->page ? *n->page : -1));
                flatten(n->children, depth + 1);
            }
        };
        // Depth starts at 1 because mutool prints a top-level entry with one tab.
        flatten(result.bookmarks, 1);
        QCOMPARE(actual, expected);
        // A well-formed manual must produce no diagnostic lines.
        QVERIFY(result.logLines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBookmarksOutline)
#include "test_bookmarks_outline.moc"
