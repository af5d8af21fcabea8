#pragma once
// Rules of the page range (From, To) of the multiple-pages print screen.

#include <QString>
#include <optional>

namespace vl {

inline constexpr int kMaxPagesPerPrint = 10;
inline constexpr int kMaxPageNumber = 999999;

// The first range when the screen opens: the viewer's page clamped to
// [1, 999999].
int initialRangePage(int initialPage);

// A From or To text the range may take: a whole number n > 0, and, once the
// page count is known (non-zero), n <= the page count. Anything else gives none
// and the range keeps its last accepted value.
std::optional<int> acceptedPageNumber(const QString& text, int documentPageCount);

// The first failed check for a range, in this order: numbers below 1, From
// after To, To past the document's end (only once the count is known), more
// than ten pages. None when the range may be printed.
std::optional<QString> pageRangeError(int fromPage, int toPage, int documentPageCount);

} // namespace vl
