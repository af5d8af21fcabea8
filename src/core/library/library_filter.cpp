/*
 * Folds titles for searching, compares titles with digit runs ordered by value, and turns a
 * document list plus its state into the indices the grid shows. `LibraryIndex::build` runs once
 * per list: it folds every display title into one NUL-separated buffer with start offsets and
 * prepares the listed and title orders. `LibraryMarks::fromState` turns id-keyed state into
 * per-index flags and open times. `filterLibrary` then finds each search word across the buffer,
 * applies the Show filter, and walks the order the chosen Sort selects. The name and key functions
 * map the enums to shown text and to preference keys, and the fromKey functions fall back to
 * defaults.
 */
#include "core/library/library_filter.h"
#include "core/common/number_format.h"

#include <QCoreApplication>

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace vl {
namespace {

// ASCII digits only; other scripts' digits compare as ordinary code units.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Letters that have no canonical decomposition but that a customer types
// without their stroke or ligature.
const char16_t* spelledOut(char16_t c) {
    // Applied after decomposition, so it only sees characters that NFKD left whole. The capitals
    // map to lowercase text, which the final case fold would produce anyway.
    switch (c) {
    case u'ß': return u"ss";
    case u'æ': case u'Æ': return u"ae";
    case u'œ': case u'Œ': return u"oe";
    case u'ø': case u'Ø': return u"o";
    case u'ł': case u'Ł': return u"l";
    case u'đ': case u'Đ': return u"d";
    case u'ı': return u"i";
    case u'\u2019': case u'\u2018': return u"'"; // typographic apostrophes read as the plain one
    default: return nullptr;
    }
}

} // namespace

QString foldForSearch(QStringView text) {
    // Any code unit of 0x80 or above takes the full path. For pure ASCII, toLower gives the same
    // result as case folding.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return text.toString().toLower(); // most titles: no decomposition needed
    // NFKD splits "É" into "E" plus a combining acute, and compatibility forms such as ligatures
    // into plain letters. Dropping the marks then turns "Été" into "Ete", which folds to "ete".
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        if (const char16_t* spelled = spelledOut(c.unicode())) out += QString::fromUtf16(spelled);
        else out += c;
    }
    // Folding comes last, so both the kept letters and the spelled-out ones are folded.
    return out.toCaseFolded();
}

int compareTitles(QStringView a, QStringView b) {
    // Two cursors, because digit runs of different lengths advance each side by different amounts.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char16_t ca = a[i].unicode(), cb = b[j].unicode();
        if (isDigit(ca) && isDigit(cb)) {
            // Compare the numbers' values: leading zeros skipped, then length, then digits.
            qsizetype si = i, sj = j;
            while (si < a.size() && a[si] == u'0') ++si;
            while (sj < b.size() && b[sj] == u'0') ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < a.size() && isDigit(a[ei].unicode())) ++ei;
            while (ej < b.size() && isDigit(b[ej].unicode())) ++ej;
            // Once leading zeros are skipped, the longer run is the larger number. Example:
            // "pattern 9" against "pattern 10" compares run lengths 1 and 2 and returns -1. A run
            // of only zeros has length 0 here.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            // Same value: fewer leading zeros first, so the order stays total.
            if (si - i != sj - j) return si - i < sj - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one title is a prefix of the other, the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

QString libraryDisplayTitle(const Document& document) {
    if (document.title.isEmpty()) return document.id;
    QString title = document.title;
    // Removes every backslash, not only the first.
    title.remove(QLatin1Char('\\'));
    return title;
}

QStringView LibraryIndex::foldedTitle(int i) const {
    // The length excludes the NUL that ends each title; i must be in [0, size()).
    return QStringView(folded.data() + start[size_t(i)], qsizetype(start[size_t(i) + 1] - start[size_t(i)] - 1));
}

LibraryIndex LibraryIndex::build(const QList<Document>& documents, const std::vector<int>& listedAt) {
    LibraryIndex index;
    const int n = int(documents.size());
    index.start.reserve(size_t(n) + 1);
    for (const Document& document : documents) {
        index.start.push_back(quint32(index.folded.size()));
        const QString folded = foldForSearch(libraryDisplayTitle(document));
        index.folded.append(reinterpret_cast<const char16_t*>(folded.utf16()), size_t(folded.size()));
        index.folded.push_back(u'\0');
    }
    // The closing offset gives `start` n+1 entries. foldedTitle needs start[i+1], and
    // filterLibrary's upper_bound needs an entry past the last title.
    index.start.push_back(quint32(index.folded.size()));
    index.folded.shrink_to_fit();

    index.listed.resize(size_t(n));
    for (int i = 0; i < n; ++i) index.listed[size_t(i)] = i;
    // Used only when it has one position per document. The stable sort keeps list order among
    // repeated positions.
    if (listedAt.size() == size_t(n)) {
        std::stable_sort(index.listed.begin(), index.listed.end(),
                         [&listedAt](int a, int b) { return listedAt[size_t(a)] < listedAt[size_t(b)]; });
    }
    // Starts from the listed order, so the stable title sort leaves equal titles as the server
    // listed them.
    index.byTitle = index.listed;
    std::stable_sort(index.byTitle.begin(), index.byTitle.end(), [&index](int a, int b) {
        return compareTitles(index.foldedTitle(a), index.foldedTitle(b)) < 0;
    });
    return index;
}

LibraryMarks LibraryMarks::fromState(int count, const QHash<QString, int>& indexById,
                                     const QHash<QString, bool>& downloaded,
                                     const QHash<QString, bool>& updateAvailable,
                                     const QHash<QString, qint64>& openedAt) {
    LibraryMarks marks;
    // A negative count gives no flags.
    marks.flags.assign(size_t(std::max(0, count)), 0);
    const auto mark = [&](const QString& id, quint8 flag) {
        const int i = indexById.value(id, -1);
        // Ids that are missing from indexById or whose index is out of range are ignored.
        if (i >= 0 && i < count) marks.flags[size_t(i)] |= flag;
    };
    for (auto it = downloaded.cbegin(); it != downloaded.cend(); ++it)
        if (it.value()) mark(it.key(), OnThisComputer);
    for (auto it = updateAvailable.cbegin(); it != updateAvailable.cend(); ++it)
        if (it.value() && !downloaded.value(it.key())) mark(it.key(), OnThisComputer | UpdateAvailable);
    for (auto it = openedAt.cbegin(); it != openedAt.cend(); ++it) {
        const int i = indexById.value(it.key(), -1);
        // Open times for unknown ids are dropped; the order is left to filterLibrary.
        if (i >= 0 && i < count) marks.opened.emplace_back(it.value(), i);
    }
    return marks;
}

bool LibraryQuery::narrows() const {
    // Text that folds to only spaces does not narrow.
    return show != Show::All || !foldForSearch(text).simplified().isEmpty();
}

QString LibraryQuery::sortName(Sort sort) {
    switch (sort) {
    case Sort::Listed: return QCoreApplication::translate("vl::LibraryQuery", "As listed by the shop");
    case Sort::Title: return QCoreApplication::translate("vl::LibraryQuery", "Title A\u2013Z");
    case Sort::RecentlyOpened: return QCoreApplication::translate("vl::LibraryQuery", "Recently opened");
    case Sort::UpdatesFirst: return QCoreApplication::translate("vl::LibraryQuery", "Updates first");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString LibraryQuery::showName(Show show) {
    switch (show) {
    case Show::All: return QCoreApplication::translate("vl::LibraryQuery", "All");
    case Show::OnThisComputer: return QCoreApplication::translate("vl::LibraryQuery", "On this computer");
    case Show::UpdatesAvailable: return QCoreApplication::translate("vl::LibraryQuery", "Updates available");
    }
    return {};
}

QString LibraryQuery::sortKey(Sort sort) {
    switch (sort) {
    case Sort::Listed: return QStringLiteral("listed");
    case Sort::Title: return QStringLiteral("title");
    case Sort::RecentlyOpened: return QStringLiteral("recent");
    case Sort::UpdatesFirst: return QStringLiteral("updates");
    }
    return {};
}

QString LibraryQuery::showKey(Show show) {
    switch (show) {
    case Show::All: return QStringLiteral("all");
    case Show::OnThisComputer: return QStringLiteral("local");
    case Show::UpdatesAvailable: return QStringLiteral("updates");
    }
    return {};
}

LibraryQuery::Sort LibraryQuery::sortFromKey(const QString& key) {
    // A linear search over the four sorts; an unknown or empty key gives Title, the same as the
    // field's default.
    for (Sort s : sorts())
        if (sortKey(s) == key) return s;
    return Sort::Title;
}

LibraryQuery::Show LibraryQuery::showFromKey(const QString& key) {
    for (Show s : shows())
        if (showKey(s) == key) return s;
    return Show::All;
}

const QList<LibraryQuery::Sort>& LibraryQuery::sorts() {
    static const QList<Sort> all{Sort::Listed, Sort::Title, Sort::RecentlyOpened, Sort::UpdatesFirst};
    return all;
}

const QList<LibraryQuery::Show>& LibraryQuery::shows() {
    static const QList<Show> all{Show::All, Show::OnThisComputer, Show::UpdatesAvailable};
    return all;
}

std::vector<int> filterLibrary(const LibraryIndex& index, const LibraryMarks& marks, const LibraryQuery& query) {
    const int n = index.size();
    // 1. Which titles hold every word: one search through the whole buffer per
    // word; a hit is mapped to its title and the search goes on after that title.
    QStringList words = foldForSearch(query.text).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The cap keeps the word count, and so every count, within a quint16.
    if (words.size() > 1000) words.resize(1000); // no title holds that many; keeps the counts small
    std::vector<quint16> found; // how many of the words, in order, each title holds
    // With no words, `found` stays empty and the text places no constraint on which documents are
    // shown.
    if (!words.isEmpty()) {
        found.assign(size_t(n), 0);
        const QStringView all(index.folded.data(), qsizetype(index.folded.size()));
        for (qsizetype w = 0; w < words.size(); ++w) {
            const QStringView word(words.at(w));
            // A title is credited with word w only if it already holds all earlier words, so a
            // count equal to the number of words means every word is present. Example: with words
            // "robe" and "ete", a title holding only "ete" stays at 0.
            const quint16 before = quint16(w);
            qsizetype from = 0;
            for (;;) {
                const qsizetype at = all.indexOf(word, from);
                if (at < 0) break;
                // The first start greater than the hit lies just past the hit's title. Example:
                // starts {0,5,12}, a hit at 7 gives next at 12, so the document is 1.
                const auto next = std::upper_bound(index.start.begin(), index.start.end(), quint32(at));
                const int doc = int(next - index.start.begin()) - 1;
                if (found[size_t(doc)] == before) found[size_t(doc)] = quint16(w + 1);
                // One hit per title is enough, so the search resumes at the next title's start.
                from = qsizetype(*next);
            }
        }
    }
    const quint16 allWords = quint16(words.size());
    // Marks shorter than the index give no flags to the documents beyond them.
    const auto flagsOf = [&marks](int i) { return size_t(i) < marks.flags.size() ? marks.flags[size_t(i)] : quint8(0); };
    const auto shown = [&](int i) {
        if (!found.empty() && found[size_t(i)] != allWords) return false;
        switch (query.show) {
        case LibraryQuery::Show::All: return true;
        case LibraryQuery::Show::OnThisComputer: return (flagsOf(i) & LibraryMarks::OnThisComputer) != 0;
        case LibraryQuery::Show::UpdatesAvailable: return (flagsOf(i) & LibraryMarks::UpdateAvailable) != 0;
        }
        return true;
    };

    // 2. Walk the chosen order, keeping what is shown.
    std::vector<int> out;
    const auto keep = [&out, &shown](int i) {
        if (shown(i)) out.push_back(i);
    };
    switch (query.sort) {
    case LibraryQuery::Sort::Listed:
        for (int i : index.listed) keep(i);
        break;
    case LibraryQuery::Sort::Title:
        for (int i : index.byTitle) keep(i);
        break;
    // Two passes over the title order, so each group stays A–Z.
    case LibraryQuery::Sort::UpdatesFirst:
        for (int i : index.byTitle)
            if (flagsOf(i) & LibraryMarks::UpdateAvailable) keep(i);
        for (int i : index.byTitle)
            if (!(flagsOf(i) & LibraryMarks::UpdateAvailable)) keep(i);
        break;
    case LibraryQuery::Sort::RecentlyOpened: {
        // A copy, because marks is const and sorting changes the order.
        std::vector<std::pair<qint64, int>> opened = marks.opened;
        // The latest first; the same moment: title A–Z is not known here, so as listed.
        std::stable_sort(opened.begin(), opened.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // `taken` skips repeated indices and keeps the later title pass from showing opened
        // documents a second time.
        std::vector<quint8> taken(size_t(n), 0);
        for (const auto& [when, i] : opened) {
            if (i < 0 || i >= n || taken[size_t(i)]) continue;
            taken[size_t(i)] = 1;
            keep(i);
        }
        for (int i : index.byTitle)
            if (!taken[size_t(i)]) keep(i);
        break;
    }
    }
    return out;
}

QString libraryCountText(qsizetype shown, qsizetype total, bool narrowed) {
    // Counts grouped as the language writes them ("160,000", "160.000"); English
    // until a language is chosen.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    if (narrowed)
        return QCoreApplication::translate("vl::LibraryQuery", "%1 of %2")
            .arg(locale.toString(qlonglong(shown)), locale.toString(qlonglong(total)));
    // Without narrowing, only the total is shown, with a singular or plural form picked by
    // countedText.
    return countedText("vl::LibraryQuery", QT_TRANSLATE_N_NOOP("vl::LibraryQuery", "%1 patterns"), "%1 pattern", total,
                       locale);
}

} // namespace vl
