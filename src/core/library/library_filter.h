#pragma once
#include "core/models/document.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <string>
#include <vector>

namespace vl {

// Finding and ordering the library's documents: the search text, the sort and
// the filter chosen above the grid, applied to the list the screen holds.
//
// The expensive part is prepared once per list, on the worker that scans it
// (`LibraryIndex::build`); each keystroke then costs one pass over a single
// buffer of folded titles and one walk of a prepared order (`filterLibrary`).

// A text as the search compares it: compatibility-decomposed, accents and
// other combining marks removed, a few letters without a decomposition spelt
// out (ß, æ, œ, ø, ł, đ), case-folded. "Robe Été" and "robe ete" fold alike.
QString foldForSearch(QStringView text);

// Compares two folded titles: runs of digits by their value ("pattern 9"
// before "pattern 10"), everything else by UTF-16 code unit. <0, 0 or >0.
int compareTitles(QStringView a, QStringView b);

// The title a card shows: backslashes removed; the id when the title is empty.
QString libraryDisplayTitle(const Document& document);

struct LibraryIndex {
    // Every document's folded display title, each followed by a U+0000 so that
    // no search word can run from one title into the next.
    std::u16string folded;
    std::vector<quint32> start; // where document i's title starts; one more entry at the end
    std::vector<int> listed; // document indices in the order the server listed them
    std::vector<int> byTitle; // document indices, title A–Z (folded, numbers by value), ties as listed

    int size() const { return int(listed.size()); }
    QStringView foldedTitle(int i) const;

    // `listedAt[i]` is where document i stood in the server's list (empty: the
    // list's own order). Positions that repeat or are missing are tolerated:
    // ties keep the list's order.
    static LibraryIndex build(const QList<Document>& documents, const std::vector<int>& listedAt = {});
};

// Per-document facts the filter and two of the sorts need, by index in the list.
struct LibraryMarks {
    enum : quint8 { OnThisComputer = 1, UpdateAvailable = 2 };
    std::vector<quint8> flags; // one per document (missing: none)
    std::vector<std::pair<qint64, int>> opened; // (when last opened, ms since the epoch; document index)

    // From the library state: a document whose current file is on this computer,
    // or only an older one (an update is available), is on this computer.
    // `openedAt` is when each id was last opened here.
    static LibraryMarks fromState(int count, const QHash<QString, int>& indexById, const QHash<QString, bool>& downloaded,
                                  const QHash<QString, bool>& updateAvailable, const QHash<QString, qint64>& openedAt);
};

struct LibraryQuery {
    enum class Sort { Listed, Title, RecentlyOpened, UpdatesFirst };
    enum class Show { All, OnThisComputer, UpdatesAvailable };
    QString text; // every word must occur in the title, in any order
    Sort sort = Sort::Title;
    Show show = Show::All;

    // Whether the query can hide documents (a word to find, or a filter).
    bool narrows() const;
    // Whether the result depends on the documents' state (on this computer, updates).
    bool usesState() const { return show != Show::All || sort == Sort::UpdatesFirst; }
    bool operator==(const LibraryQuery&) const = default;

    // Names shown to the customer, and the keys kept in the preferences.
    static QString sortName(Sort sort);
    static QString showName(Show show);
    static QString sortKey(Sort sort);
    static QString showKey(Show show);
    // Unknown or missing keys give the defaults (title A–Z, all).
    static Sort sortFromKey(const QString& key);
    static Show showFromKey(const QString& key);
    static const QList<Sort>& sorts();
    static const QList<Show>& shows();
};

// Document indices to show, in order. Recently opened: the documents opened
// here, the latest first, then the others title A–Z. Updates first: the
// documents with an update, then the others, each part title A–Z.
std::vector<int> filterLibrary(const LibraryIndex& index, const LibraryMarks& marks, const LibraryQuery& query);

// "128 patterns" (the whole library) or "3 of 128" (a search or filter narrows it).
QString libraryCountText(qsizetype shown, qsizetype total, bool narrowed);

} // namespace vl
