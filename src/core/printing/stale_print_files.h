#pragma once
// Working files of the multiple-pages print screen that a run left behind.

#include <QString>

namespace vl {

// Selected-pages documents are named "selected_pages_<ms>.pdf" in the documents folder.
inline constexpr const char* kSelectedPagesPrefix = "selected_pages_";

// Removes selected-pages documents that an earlier run left in `folder` (one
// was being made when the application quit, or the application ended without
// closing its screen). Files modified within `quietSeconds` are kept: another
// running instance may be showing them. Returns how many were removed.
int removeStaleSelectedPages(const QString& folder, int quietSeconds = 3600);

} // namespace vl
