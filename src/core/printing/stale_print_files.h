#pragma once
// Working files of the print screens that a run left behind.

#include <QString>

namespace vl {

// Selected-pages documents are named "selected_pages_<ms>.pdf" in the documents folder.
inline constexpr const char* kSelectedPagesPrefix = "selected_pages_";
// The tiled print's sheets are written to "tiles_<ms>.pdf" there and deleted after the job.
inline constexpr const char* kTilesPrefix = "tiles_";
// The scale check sheet goes to the printer from "scale_check_<ms>.pdf" there.
inline constexpr const char* kScaleCheckPrefix = "scale_check_";

// Removes the print screens' working files that an earlier run left in
// `folder` (one was being made or printed when the application quit, or the
// application ended without closing its screen): "selected_pages_<ms>.pdf",
// "tiles_<ms>.pdf" and "scale_check_<ms>.pdf", and a save file's temporary beside one. Files modified
// within `quietSeconds` are kept: another running instance may be using them.
// Returns how many were removed.
int removeStalePrintFiles(const QString& folder, int quietSeconds = 3600);

} // namespace vl
