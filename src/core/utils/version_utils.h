#pragma once
#include <QString>

namespace vl {

// Compares two application versions ("1.2.3") part by part, numerically:
// -1 when a is older than b, 1 when newer, 0 when equal. Only the first three
// parts count; a part that is not a plain decimal number ("3-beta", "") counts
// as 0, a missing part as 0. An empty text on either side compares equal, so
// an unknown version never triggers an update prompt.
int compareVersions(const QString& a, const QString& b);

} // namespace vl
