/*
 * Converts bookmark trees to and from a compact text of titles, pages, braces and commas, and
 * gives depth-first lookups over them for tests. Parsing is recursive descent over one shared
 * position index, and each nesting level returns when it meets its closing brace. Printing walks
 * the same grammar in reverse, so a printed tree can be parsed back into the same shape.
 */
#include "support/bookmark_tree_text.h"

namespace vl::test {
namespace {

// Reads siblings from pos until a '}' or the end of the text, and leaves pos on that '}' so the
// caller can step past it. A title runs up to the next '=' and a page runs up to ',', '{' or '}',
// both trimmed. A page of "-" leaves page unset; any other page goes through toInt, so a
// non-numeric page becomes 0.
BookmarkList parseLevel(const QString& text, int& pos) {
    BookmarkList nodes;
    while (pos < text.size() && text[pos] != u'}') {
        auto node = std::make_shared<BookmarkNode>();
        const int eq = text.indexOf(u'=', pos);
        node->title = text.mid(pos, eq - pos).trimmed();
        pos = eq + 1;
        int end = pos;
        while (end < text.size() && text[end] != u',' && text[end] != u'{' && text[end] != u'}') ++end;
        const QString page = text.mid(pos, end - pos).trimmed();
        if (page != u"-") node->page = page.toInt();
        pos = end;
        if (pos < text.size() && text[pos] == u'{') {
            ++pos;
            // The nested call stops on the matching '}', which the next line then skips.
            node->children = parseLevel(text, pos);
            ++pos; // '}'
        }
        nodes.append(node);
        if (pos < text.size() && text[pos] == u',') ++pos;
    }
    return nodes;
}

} // namespace

BookmarkList bookmarksFromText(const QString& text) {
    int pos = 0;
    return parseLevel(text, pos);
}

QString bookmarksToText(const BookmarkList& nodes) {
    QStringList parts;
    for (const BookmarkNodePtr& n : nodes) {
        // Example: title A on page 1 with children B on page 4 and C with no page prints as
        // "A=1{B=4,C=-}".
        QString part = n->title + u'=' + (n->page ? QString::number(*n->page) : QStringLiteral("-"));
        if (!n->children.isEmpty()) part += u'{' + bookmarksToText(n->children) + u'}';
        parts.append(part);
    }
    return parts.join(u',');
}

const BookmarkNode* findBookmarkByTitle(const BookmarkList& nodes, const QString& title) {
    for (const BookmarkNodePtr& n : nodes) {
        if (n->title == title) return n.get();
        if (const BookmarkNode* found = findBookmarkByTitle(n->children, title)) return found;
    }
    return nullptr;
}

int countBookmarks(const BookmarkList& nodes) {
    int count = 0;
    // Each node counts itself plus its whole subtree, so "A=1{B=4,C=-},D=0" gives 4.
    for (const BookmarkNodePtr& n : nodes) count += 1 + countBookmarks(n->children);
    return count;
}

} // namespace vl::test
