#pragma once
#include "core/models/bookmarks.h"

#include <QString>

namespace vl::test {

// Compact text form of a bookmark tree, used both to describe trees in test
// tables and to print parsed ones:  "A=1{B=4,C=-},D=0"  — title '=' page
// ('-' for none), children in braces, siblings separated by commas.
BookmarkList bookmarksFromText(const QString& text);
QString bookmarksToText(const BookmarkList& nodes);

// First node with this title in depth-first order, or nullptr.
const BookmarkNode* findBookmarkByTitle(const BookmarkList& nodes, const QString& title);

// Number of nodes in the whole tree.
int countBookmarks(const BookmarkList& nodes);

} // namespace vl::test
