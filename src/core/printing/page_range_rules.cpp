/*
 * Checks the From and To fields of the multiple-pages screen: a clamped starting page, a test for
 * each typed field, and a whole-range check that returns the first failing rule's translated
 * message. A documentPageCount of 0 stands for a count not yet known and turns off the checks
 * against the document's end.
 */
#include "core/printing/page_range_rules.h"
#include "core/printing/print_area_selection.h"

#include <QCoreApplication>

#include <algorithm>

namespace vl {

// For example, 0 becomes 1 and 1234567 becomes 999999, so the fields never open outside the
// accepted range.
int initialRangePage(int initialPage) { return std::clamp(initialPage, 1, kMaxPageNumber); }

std::optional<int> acceptedPageNumber(const QString& text, int documentPageCount) {
    const auto n = parseWholeNumberText(text);
    if (!n || *n <= 0) return std::nullopt;
    // With a count of 0 any positive n passes; with 12 pages, "13" gives none.
    if (documentPageCount != 0 && *n > documentPageCount) return std::nullopt;
    return n;
}

std::optional<QString> pageRangeError(int fromPage, int toPage, int documentPageCount) {
    if (fromPage < 1 || toPage < 1) return QCoreApplication::translate("vl::PageRange", "Page numbers must be 1 or greater.");
    if (toPage < fromPage) return QCoreApplication::translate("vl::PageRange", "The starting page must be before or the same as the ending page.");
    if (documentPageCount > 0 && toPage > documentPageCount)
        return QCoreApplication::translate("vl::PageRange", "Ending page exceeds document length (%1 pages).").arg(documentPageCount);
    // The count is inclusive: From 3 to 12 is 10 pages and passes, while 3 to 13 is 11 pages and
    // fails.
    if (qint64(toPage) - fromPage + 1 > kMaxPagesPerPrint) return QCoreApplication::translate("vl::PageRange", "Please select 10 pages at a time.");
    return std::nullopt;
}

} // namespace vl
