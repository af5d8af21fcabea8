/*
 * Builds a document's bookmark tree from its PDF outline and answers the outline view's questions
 * about it: which entry is active for a page, and at which visible row an entry sits.
 * OutlineReader walks the /First and /Next chains itself, with one set of visited objects shared
 * by the whole walk. It resolves each entry's destination to a 1-based page and a display point,
 * and logs unusable ones. extractBookmarks opens the file and turns errors into AppException. The
 * search and row functions then work only on the finished nodes, telling them apart by address.
 */
#include "core/models/bookmarks.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/pdf/page_geometry.h"
#include "core/pdf/pdf_file.h"


#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vl {
namespace {

// Walks the outline by hand rather than through QPDFOutlineDocumentHelper: the
// helper loops for ever on a child /Next chain that comes back on itself.
class OutlineReader {
public:
    // Maps each page object to its 0-based position once, so each destination lookup is a map
    // search instead of a scan of the pages.
    OutlineReader(QPDF& pdf, QStringList* log) : _pdf(pdf), _log(log) {
        const std::vector<QPDFObjectHandle>& pages = _pdf.getAllPages();
        for (size_t i = 0; i < pages.size(); ++i) _pageIndex.emplace(pages[i].getObjGen(), int(i));
    }

    BookmarkList level(QPDFObjectHandle item, int depth) {
        BookmarkList nodes;
        // The top level is called with depth 1, so levels 1 to kMaxBookmarkDepth are kept. A
        // deeper level becomes an empty child list.
        if (depth > kMaxBookmarkDepth) return nodes;
        while (item.isDictionary()) {
            // Only indirect objects can be reached twice; direct ones cannot form a loop.
            if (item.isIndirect() && !_seen.insert(item.getObjGen()).second) break;
            auto node = std::make_shared<BookmarkNode>();
            node->title = titleOf(item);
            node->page = pageOf(item, node->title, &node->point);
            // Children are read before moving on to /Next, so _seen fills in depth-first order. An
            // item reachable from two places appears only where it is met first.
            node->children = level(item.getKey("/First"), depth + 1);
            nodes.append(std::move(node));
            item = item.getKey("/Next");
        }
        return nodes;
    }

private:
    static QString titleOf(QPDFObjectHandle item) {
        QPDFObjectHandle title = item.getKey("/Title");
        if (!title.isString()) return {};
        return QString::fromStdString(title.getUTF8Value());
    }

    void logLine(const QString& line) {
        if (_log) _log->append(line);
        else consoleLine(line);
    }

    // /Dest is tried first, then a /GoTo action's /D. Other action kinds leave dest null and
    // return without a log line. A damaged object, or a destination that yields no page, ends in
    // the single log line below.
    std::optional<int> pageOf(QPDFObjectHandle item, const QString& title, std::optional<QPointF>* point) {
        QPDFObjectHandle dest;
        try {
            dest = item.getKey("/Dest");
            if (dest.isNull()) {
                QPDFObjectHandle action = item.getKey("/A");
                if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) dest = action.getKey("/D");
            }
            // No destination at all (or a link to the web): no page, nothing to report.
            if (dest.isNull()) return std::nullopt;
            if (dest.isName() || dest.isString()) dest = resolveName(dest);
            if (std::optional<int> page = pageOfDestination(dest)) {
                try {
                    // Page 0 is a target outside the document, so no point is computed for it.
                    // Errors from the point are caught here so they cannot cost the page.
                    if (*page > 0) *point = pointOfDestination(dest);
                } catch (const std::exception&) {
                    // A page without a usable box: the bookmark still goes to its page.
                }
                return page;
            }
        } catch (const std::exception&) {
            // A damaged object: reported below like any other unusable destination.
        }
        logLine(QStringLiteral("Destination or Named destination invalid for: ") + title);
        return std::nullopt;
    }

    // A destination is [page /XYZ ...] or, as LaTeX writes named ones, << /D [page ...] >>.
    std::optional<int> pageOfDestination(QPDFObjectHandle dest) const {
        if (dest.isDictionary()) dest = dest.getKey("/D");
        if (!dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
        QPDFObjectHandle page = dest.getArrayItem(0);
        // A page number instead of a page object belongs to remote destinations only.
        if (!page.isDictionary()) return std::nullopt;
        // A direct page dictionary cannot be in the page index, so it counts as a page outside the
        // document.
        if (!page.isIndirect()) return 0;
        auto it = _pageIndex.find(page.getObjGen());
        // The stored position is 0-based; the third page object yields page 3.
        return it == _pageIndex.end() ? 0 : it->second + 1;
    }

    // The point an /XYZ, /FitH, /FitV or /FitR destination names, in the page's
    // shown points; axes left open (null) are the visible box's middle.
    static std::optional<QPointF> pointOfDestination(QPDFObjectHandle dest) {
        if (dest.isDictionary()) dest = dest.getKey("/D");
        const int n = dest.getArrayNItems();
        if (n < 2 || !dest.getArrayItem(1).isName()) return std::nullopt;
        const std::string kind = dest.getArrayItem(1).getName();
        auto number = [&](int i) -> std::optional<double> {
            // A missing, non-numeric or non-finite entry counts as an axis left open.
            if (i >= n || !dest.getArrayItem(i).isNumber()) return std::nullopt;
            const double v = dest.getArrayItem(i).getNumericValue();
            return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
        };
        std::optional<double> x, y;
        if (kind == "/XYZ") x = number(2), y = number(3);
        else if (kind == "/FitH" || kind == "/FitBH") y = number(2);
        else if (kind == "/FitV" || kind == "/FitBV") x = number(2);
        else if (kind == "/FitR") {
            const std::optional<double> l = number(2), b = number(3), r = number(4), t = number(5);
            // The rectangle's centre is taken: left 100 and right 300 give x 200.
            if (l && r) x = (*l + *r) / 2;
            if (b && t) y = (*b + *t) / 2;
        }
        // /Fit, /FitB, unknown kinds, and destinations whose axes are all open give no point.
        if (!x && !y) return std::nullopt;
        const PageGeometry g = pageGeometry(QPDFPageObjectHelper(dest.getArrayItem(0)));
        double px = 0, py = 0;
        // Open axes take the visible box's middle in PDF space before the transform. A box from
        // lly 0 to ury 792 gives y 396 before conversion.
        g.toDisplay().apply(x.value_or((g.visible.llx + g.visible.urx) / 2), y.value_or((g.visible.lly + g.visible.ury) / 2),
                            px, py);
        // Clamped so a destination beyond the page points at its edge.
        return QPointF(std::clamp(px, 0.0, g.widthPoints()), std::clamp(py, 0.0, g.heightPoints()));
    }

    // Names live in the /Names /Dests tree (strings) or the catalog's /Dests
    // (names). Producers mix the two up, so both are tried for either form.
    QPDFObjectHandle resolveName(QPDFObjectHandle name) {
        // A name's text carries a leading slash, which is dropped so both forms give the same key.
        const std::string key = name.isName() ? name.getName().substr(1) : name.getStringValue();
        QPDFObjectHandle root = _pdf.getRoot();
        QPDFObjectHandle names = root.getKey("/Names");
        if (names.isDictionary()) {
            QPDFObjectHandle tree = names.getKey("/Dests");
            if (tree.isDictionary()) {
                // The tree helper is built on the first name lookup and reused for every later
                // one.
                if (!_nameTree) _nameTree = std::make_unique<QPDFNameTreeObjectHelper>(tree, _pdf, false);
                QPDFObjectHandle found;
                if (_nameTree->findObject(key, found)) return found;
            }
        }
        QPDFObjectHandle dests = root.getKey("/Dests");
        // The catalog's /Dests keys are names, so the slash is put back.
        if (dests.isDictionary() && dests.hasKey("/" + key)) return dests.getKey("/" + key);
        return QPDFObjectHandle::newNull();
    }

    QPDF& _pdf;
    QStringList* _log;
    std::map<QPDFObjGen, int> _pageIndex;
    std::set<QPDFObjGen> _seen;
    std::unique_ptr<QPDFNameTreeObjectHelper> _nameTree;
};

// Visits nodes depth-first, a parent before its children. It takes any node whose page is at most
// `page` and not below the best so far, so the >= lets a later equal page win. With a parent and
// its child both at page 3, page 5 picks the child. Page 0 nodes qualify but lose to any real
// page.
void search(const BookmarkList& nodes, int page, BookmarkPath& ancestors, int& bestPage, BookmarkPath& path) {
    for (const BookmarkNodePtr& node : nodes) {
        if (node->page && *node->page <= page && *node->page >= bestPage) {
            bestPage = *node->page;
            // The path is copied from the ancestor stack, so it stays valid after the stack
            // unwinds.
            path = ancestors;
            path.append(node.get());
        }
        if (!node->children.isEmpty()) {
            ancestors.append(node.get());
            search(node->children, page, ancestors, bestPage, path);
            ancestors.removeLast();
        }
    }
}

bool isExpanded(const ExpandedNodes& expanded, const BookmarkNode* node) { return expanded.value(node, false); }

} // namespace

BookmarkList parseBookmarks(QPDF& document, QStringList* log) {
    QPDFObjectHandle outlines = document.getRoot().getKey("/Outlines");
    // A missing or non-dictionary /Outlines gives an empty tree.
    if (!outlines.isDictionary()) return {};
    // One reader per call: its visited set and name-tree helper belong to this document alone.
    OutlineReader reader(document, log);
    return reader.level(outlines.getKey("/First"), 1);
}

BookmarkExtraction extractBookmarks(const QString& path) {
    std::shared_ptr<KeptPdf> kept;
    try {
        kept = KeptPdf::open(path);
    } catch (const PdfOpenError& e) {
        if (e.kind == PdfOpenError::Kind::Read)
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Cannot read the document file: %1"), {e.reason}});
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The file is not a readable PDF document (%1)"), {e.reason}});
    }
    BookmarkExtraction result;
    try {
        // The returned pointer keeps the bytes the document reads from alive.
        result.document = std::shared_ptr<QPDF>(kept, &kept->pdf());
        result.bookmarks = parseBookmarks(*result.document, &result.logLines);
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The file is not a readable PDF document (%1)"), {QString::fromUtf8(e.what())}});
    }
    return result;
}

BookmarkPath findActiveBookmarkPath(const BookmarkList& nodes, int page) {
    // -1 is below every page, including 0, so the first qualifying node is always taken. If none
    // qualifies, the path stays empty.
    int bestPage = -1;
    BookmarkPath path;
    BookmarkPath ancestors;
    search(nodes, page, ancestors, bestPage, path);
    return path;
}

// Walks the rows in display order. Each node takes `index`; an expanded branch is then searched
// and, when the node is not in it, skipped by counting its visible rows. A node inside a collapsed
// branch is never reached and gives -1.
int findBookmarkIndexInTree(const BookmarkList& nodes, const BookmarkNode* node, const ExpandedNodes& expanded,
                            int currentIndex) {
    int index = currentIndex;
    for (const BookmarkNodePtr& n : nodes) {
        if (n.get() == node) return index;
        ++index;
        if (!n->children.isEmpty() && isExpanded(expanded, n.get())) {
            const int found = findBookmarkIndexInTree(n->children, node, expanded, index);
            if (found != -1) return found;
            // Resumes past the branch's rows: a node at row 2 with two visible leaf children puts
            // its next sibling at row 5.
            index = countVisibleNodes(n->children, expanded, index);
        }
    }
    return -1;
}

int countVisibleNodes(const BookmarkList& nodes, const ExpandedNodes& expanded, int index) {
    for (const BookmarkNodePtr& n : nodes) {
        ++index;
        // A node with no children adds one row whatever its expansion entry says.
        if (!n->children.isEmpty() && isExpanded(expanded, n.get())) index = countVisibleNodes(n->children, expanded, index);
    }
    return index;
}

} // namespace vl
